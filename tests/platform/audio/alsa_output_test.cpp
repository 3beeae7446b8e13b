// Plays through ALSA's own "file" plugin, which writes every sample it is given to a file (or a
// pipe), so the test sees the bytes that reached ALSA.
#include "platform/audio/alsa_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/test_peer.h"
#include "testing/testing.h"

namespace zorvane::platform::audio {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// How long a test keeps a device from opening while it waits for the plays to answer: far above
// the 50 ms a play waits for its device, so only a play that waits on the device itself fails
// the test, never a slow machine.
constexpr auto kHeld = std::chrono::seconds(30);

std::string u32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A mono 16-bit image at 44,100 Hz whose samples count up from `first`.
std::string counting_image(size_t samples, uint16_t first) {
  std::string data;
  for (size_t i = 0; i < samples; ++i) {
    const uint16_t v = static_cast<uint16_t>(first + i);
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>(v >> 8);
  }
  std::string fmt = std::string("fmt ") + u32(16) + std::string("\x01\x00\x01\x00", 4) +
                    u32(44100) + u32(88200) + std::string("\x02\x00\x10\x00", 4);
  return "RIFF" + u32(36 + data.size()) + "WAVE" + fmt + "data" + u32(data.size()) + data;
}

class AlsaFileOutput : public ::testing::Test {
 protected:
  // Points ALSA's configuration at one that sends "default" to `sink` through the file plugin.
  // ALSA reads its configuration again when the path changes, so each one gets its own file.
  void route_default_to(const fs::path& sink) {
    config_ = dir_ / ("asound-" + std::to_string(++configs_) + ".conf");
    setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
    testing::write_file(config_,
                        "pcm.!default {\n"
                        "  type file\n"
                        "  slave.pcm { type null }\n"
                        "  file \"" +
                            sink.string() +
                            "\"\n"
                            "  format \"raw\"\n"
                            "}\n");
  }

  TempDir dir_;
  int configs_ = 0;
  fs::path config_ = dir_ / "asound.conf";
  ScopedEnv alsa_env_{"ALSA_CONFIG_PATH", config_.string()};
};

TEST_F(AlsaFileOutput, TheSamplesReachTheDeviceUnchanged) {
  route_default_to(dir_ / "out.raw");
  const std::string image = counting_image(28665, 7);
  AlsaOutput output;
  Status status = output.play(image);
  ASSERT_TRUE(status.ok()) << status.error().message;
  AlsaOutputTestPeer(output).wait_idle();
  EXPECT_EQ(testing::read_file(dir_ / "out.raw"), image.substr(44));
}

TEST_F(AlsaFileOutput, WithoutADeviceThePlayAnswersTheSystemsTextAndTheNextOneWorks) {
  testing::write_file(config_, "pcm.other { type null }\n");
  const std::string image = counting_image(100, 0);
  AlsaOutput output;
  Status status = output.play(image);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No such file or directory (os error 2)");

  route_default_to(dir_ / "out.raw");
  ASSERT_TRUE(output.play(image).ok());
  AlsaOutputTestPeer(output).wait_idle();
  EXPECT_EQ(testing::read_file(dir_ / "out.raw"), image.substr(44));
}

TEST_F(AlsaFileOutput, AnImageThatIsNoPcmWavIsRefused) {
  route_default_to(dir_ / "out.raw");
  AlsaOutput output;
  Status status = output.play("RIFF....WAVEjunk");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Invalid argument (os error 22)");
}

// The plugin writes into a pipe that the test drains slowly, so the first sound is still playing
// when the second one starts.
TEST_F(AlsaFileOutput, ANewSoundStopsTheOnePlaying) {
  const fs::path pipe = dir_ / "out.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  route_default_to(pipe);
  // A reader that never reads keeps the pipe open throughout, so no sound's open waits for the
  // draining reader to come back to the pipe (a play gives its device 50 ms to open).
  const int holder = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  std::string received;  // written by the reader until it is joined
  std::atomic<size_t> received_size{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Each sound opens the pipe anew; read every writer to its end, about 1 MB/s.
    while (!done) {
      const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      bool writer_seen = false;
      while (true) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
          writer_seen = true;
          received.append(buf, static_cast<size_t>(n));
          received_size = received.size();
        } else if (n == 0 && (writer_seen || done)) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
      close(fd);
    }
  });

  const std::string long_sound = counting_image(132300, 0);
  const std::string short_sound = counting_image(2000, 40000);
  AlsaOutput output;
  ASSERT_TRUE(output.play(long_sound).ok());
  // Once some of the long sound has come through, the short one replaces it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received_size < 8192 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(output.play(short_sound).ok());
  AlsaOutputTestPeer(output).wait_idle();
  done = true;  // the reader still drains what the pipe holds
  reader.join();
  close(holder);

  const std::string long_data = long_sound.substr(44);
  const std::string short_data = short_sound.substr(44);
  ASSERT_GT(received.size(), short_data.size());
  EXPECT_LT(received.size(), long_data.size());  // the long sound was cut short
  EXPECT_TRUE(received.ends_with(short_data));   // and the new one played whole
  const std::string cut = received.substr(0, received.size() - short_data.size());
  EXPECT_EQ(cut, long_data.substr(0, cut.size()));
}

// A device that never opens: the plugin's file is a pipe that nobody reads, and opening a pipe
// for writing waits for a reader. Every play answers that the device is busy while the device
// still cannot open; once it opens again, sounds play.
TEST_F(AlsaFileOutput, ADeviceThatDoesNotOpenFailsEachPlayAtOnce) {
  const fs::path pipe = dir_ / "unread.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  route_default_to(pipe);
  const std::string image = counting_image(2000, 0);
  AlsaOutput output;
  std::vector<std::string> answers;
  std::atomic<bool> finished{false};
  std::thread caller([&] {
    for (int i = 0; i < 5; ++i) {
      Status status = output.play(image);
      answers.push_back(status.ok() ? "ok" : status.error().message);
    }
    finished = true;
  });
  // Nobody reads the pipe yet, so a play that waited for the device would never answer.
  const bool answered = testing::eventually([&] { return finished.load(); }, kHeld);
  // A reader lets the waiting open end, so every thread can finish.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  caller.join();
  ASSERT_TRUE(answered) << "the plays did not answer while the device could not open";
  EXPECT_EQ(answers, std::vector<std::string>(5, "Device or resource busy (os error 16)"));
  AlsaOutputTestPeer(output).wait_idle();
  close(reader);

  route_default_to(dir_ / "out.raw");
  Status status = output.play(image);
  ASSERT_TRUE(status.ok()) << status.error().message;
  AlsaOutputTestPeer(output).wait_idle();
  EXPECT_EQ(testing::read_file(dir_ / "out.raw"), image.substr(44));
}

}  // namespace
}  // namespace zorvane::platform::audio
