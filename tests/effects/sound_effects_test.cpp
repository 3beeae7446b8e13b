#include "effects/sound_effects.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "effects/effect_table.h"
#include "platform/audio/alsa_output.h"
#include "platform/audio/test_peer.h"
#include "testing/testing.h"

namespace zorvane::effects {
namespace {

using std::chrono::milliseconds;

// The little-endian number in the `width` bytes at `at`; a read past the image throws, which
// fails the test instead of reading beyond it.
uint32_t little_endian_at(std::string_view s, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}
uint32_t u32_at(std::string_view s, size_t at) { return little_endian_at(s, at, 4); }
uint16_t u16_at(std::string_view s, size_t at) {
  return static_cast<uint16_t>(little_endian_at(s, at, 2));
}

std::vector<int16_t> samples_of(std::string_view image) {
  std::vector<int16_t> out;
  for (size_t at = 44; at + 1 < image.size(); at += 2) {
    out.push_back(static_cast<int16_t>(u16_at(image, at)));
  }
  return out;
}

// Cosine similarity of two sample runs (over the shorter one).
double similarity(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

TEST(EffectImages, ThirtyNamesInTheirSetOrder) {
  std::span<const std::string_view> names = effect_names();
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names[0], "task-start");
  EXPECT_EQ(names[9], "print-start");
  EXPECT_EQ(names[10], "modern-task-start");
  EXPECT_EQ(names[29], "liquid-print-start");
  for (std::string_view name : names) EXPECT_TRUE(effect_image(name).has_value()) << name;
  for (std::string_view name : {"Print-Start", "modern-", "", "retro-task-start", "task-start "}) {
    EXPECT_FALSE(effect_image(name).has_value()) << name;
  }
}

TEST(EffectImages, EveryImageIsACanonicalMonoWavOfItsLength) {
  for (size_t set = 0; set < kSetPrefixes.size(); ++set) {
    for (const BaseEffect& base : kBaseEffects) {
      const std::string name = std::string(kSetPrefixes[set]) + std::string(base.name);
      SCOPED_TRACE(name);
      const std::string_view image = *effect_image(name);
      const uint32_t data_bytes = 2 * base.samples;
      ASSERT_EQ(image.size(), 44 + data_bytes);
      EXPECT_EQ(image.substr(0, 4), "RIFF");
      EXPECT_EQ(u32_at(image, 4), image.size() - 8);
      EXPECT_EQ(image.substr(8, 8), "WAVEfmt ");
      EXPECT_EQ(u32_at(image, 16), 16u);
      EXPECT_EQ(u16_at(image, 20), 1u);  // PCM
      EXPECT_EQ(u16_at(image, 22), 1u);  // mono
      EXPECT_EQ(u32_at(image, 24), 44100u);
      EXPECT_EQ(u32_at(image, 28), 88200u);
      EXPECT_EQ(u16_at(image, 32), 2u);
      EXPECT_EQ(u16_at(image, 34), 16u);
      EXPECT_EQ(image.substr(36, 4), "data");
      EXPECT_EQ(u32_at(image, 40), data_bytes);
    }
  }
  // Spot checks against the table's image sizes.
  EXPECT_EQ(effect_image("task-start")->size(), 264644u);
  EXPECT_EQ(effect_image("modern-receipt-ready")->size(), 57374u);
  EXPECT_EQ(effect_image("liquid-print-start")->size(), 123524u);
}

TEST(EffectImages, SoundsAreAudibleUnclippedAndStartAndEndWithoutAClick) {
  for (std::string_view name : effect_names()) {
    SCOPED_TRACE(name);
    const std::vector<int16_t> s = samples_of(*effect_image(name));
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
    // The first and last millisecond only swell and fade: no edge at full loudness.
    for (size_t i = 0; i < 44; ++i) {
      EXPECT_LT(std::abs(int(s[i])), peak / 20) << "at " << i;
      EXPECT_LT(std::abs(int(s[s.size() - 1 - i])), peak / 20) << "at end - " << i;
    }
  }
}

TEST(EffectImages, TheThreeSetsSoundDifferent) {
  for (const BaseEffect& base : kBaseEffects) {
    SCOPED_TRACE(base.name);
    std::vector<std::vector<int16_t>> voices;
    for (std::string_view prefix : kSetPrefixes) {
      voices.push_back(samples_of(*effect_image(std::string(prefix) + std::string(base.name))));
    }
    for (size_t a = 0; a < 3; ++a) {
      for (size_t b = a + 1; b < 3; ++b) {
        EXPECT_LT(std::abs(similarity(voices[a], voices[b])), 0.5) << a << " vs " << b;
      }
    }
  }
}

// Records what would have been played.
class RecordingOutput : public platform::audio::SoundOutput {
 public:
  Status play(std::string_view image) override {
    if (throw_next) {
      throw_next = false;
      throw std::runtime_error("device vanished");
    }
    played.push_back(image);
    if (failure) return make_error(*failure);
    return {};
  }
  std::vector<std::string_view> played;
  std::optional<std::string> failure;
  bool throw_next = false;
};

class QuietPeriod : public ::testing::Test {
 protected:
  RecordingOutput output_;
  std::chrono::steady_clock::time_point now_{};
  SoundEffects effects_{output_, [this] { return now_; }};
};

TEST_F(QuietPeriod, RequestsTable) {
  struct Request {
    int at_ms;
    const char* effect;
    bool plays;
  };
  const Request requests[] = {
      {0, "receipt-ready", true},          // nothing quiet before the first print
      {100, "print-start", true},          // quiet until 1,500
      {300, "modern-task-start", false},   // dropped, not delayed
      {1100, "receipt-ready", false},      // 1.0 s after the print
      {1199, "liquid-paper-tear", false},  // 301 ms before the end
      {1200, "receipt-ready", true},       // within 300 ms of the end: plays, quiet over
      {1451, "page-open", true},
      {2000, "modern-print-start", true},  // every set's print-start quiets
      {2500, "liquid-print-start", true},  // a print during the quiet restarts it: until 3,900
      {3500, "settings-saved", false},     // would have played after the first one's end
      {3900, "paper-tear", true},          // at the end
      {5000, "page-close", true},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(std::to_string(r.at_ms) + " " + r.effect);
    now_ = std::chrono::steady_clock::time_point{} + milliseconds(r.at_ms);
    const size_t before = output_.played.size();
    ASSERT_TRUE(effects_.play_sound(r.effect).ok());
    ASSERT_EQ(output_.played.size(), before + (r.plays ? 1 : 0));
    if (r.plays) {
      EXPECT_EQ(output_.played.back().data(), effect_image(r.effect)->data());
    }
  }
}

// The page asks for print-start when a receipt comes to the front and for receipt-ready when
// its printer's 1,400 ms timer ends (the timer is set just before print-start is asked for).
// On a loaded machine print-start may reach the core late, the chime on time: it is still heard.
TEST_F(QuietPeriod, ThePrintsOwnChimeIsHeardWhenPrintStartArrivedLate) {
  for (int late_ms : {0, 20, 60, 120, 250}) {
    SCOPED_TRACE(late_ms);
    const auto shown = now_ + milliseconds(10000);
    now_ = shown + milliseconds(late_ms);
    ASSERT_TRUE(effects_.play_sound("modern-print-start").ok());
    now_ = shown + milliseconds(1400);
    const size_t before = output_.played.size();
    ASSERT_TRUE(effects_.play_sound("modern-receipt-ready").ok());
    EXPECT_EQ(output_.played.size(), before + 1);
  }
}

TEST_F(QuietPeriod, UnknownNamesAreRefusedWithTheNameUnchanged) {
  for (const char* name : {"Print-Start", "modern-", "", "task-start\n"}) {
    Status status = effects_.play_sound(name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, std::string("未知音效：") + name);
  }
  // Only the head of a huge one comes back.
  EXPECT_EQ(effects_.play_sound(std::string(5000, 'x')).error().message,
            "未知音效：" + std::string(64, 'x') + "… (5000 bytes)");
  EXPECT_TRUE(output_.played.empty());
}

TEST_F(QuietPeriod, AFailedPlayAnswersTheOutputsTextAndKeepsTheQuietPeriod) {
  output_.failure = "No such file or directory (os error 2)";
  Status status = effects_.play_sound("print-start");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No such file or directory (os error 2)");
  output_.failure.reset();
  now_ += milliseconds(500);
  ASSERT_TRUE(effects_.play_sound("receipt-ready").ok());
  EXPECT_EQ(output_.played.size(), 1u);  // only the failed print-start reached the output
}

TEST_F(QuietPeriod, AHolderThatFailedAbnormallyLeavesThePlayerUnavailableForGood) {
  output_.throw_next = true;
  EXPECT_THROW((void)effects_.play_sound("page-open"), std::runtime_error);
  for (int i = 0; i < 2; ++i) {
    Status status = effects_.play_sound("page-open");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "音效播放状态不可用");
  }
  // The name is checked before the lock.
  EXPECT_EQ(effects_.play_sound("nope").error().message, "未知音效：nope");
}

// The sound device never opens (ALSA's file plugin writing into a pipe that nobody reads, whose
// open waits for a reader): every call still answers while it cannot open, whatever came
// before it. The wait is far above the 50 ms a play waits for its device, so only a call that
// waits on the device itself fails the test, never a slow machine.
TEST(PlaySoundOnADeviceThatNeverOpens, EveryCallAnswersAtOnce) {
  testing::TempDir dir;
  const std::filesystem::path pipe = dir / "unread.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  testing::write_file(dir / "asound.conf",
                      "pcm.!default {\n  type file\n  slave.pcm { type null }\n"
                      "  file \"" +
                          pipe.string() + "\"\n  format \"raw\"\n}\n");
  testing::ScopedEnv alsa("ALSA_CONFIG_PATH", (dir / "asound.conf").string());
  platform::audio::AlsaOutput output;
  SoundEffects effects(output);
  const char* calls[] = {"page-open",         "print-start",       "receipt-ready",
                         "modern-page-close", "liquid-task-start", "settings-saved"};
  std::atomic<bool> finished{false};
  std::thread caller([&] {
    for (const char* effect : calls) (void)effects.play_sound(effect);
    finished = true;
  });
  const bool answered =
      testing::eventually([&] { return finished.load(); }, std::chrono::seconds(30));
  // Read the pipe until the calls are over, so every thread can finish.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  while (!finished) {
    char buf[65536];
    while (read(reader, buf, sizeof buf) > 0) {
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  caller.join();
  platform::audio::AlsaOutputTestPeer(output).wait_idle();
  close(reader);
  EXPECT_TRUE(answered) << "the calls did not answer while the device could not open";
}

}  // namespace
}  // namespace zorvane::effects
