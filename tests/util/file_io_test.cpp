/*
 * Tests the POSIX file helpers: bounded reads, reading only regular files, complete writes, reads
 * that survive EINTR, atomic replacement through a part file, folder creation with a mode, and
 * reporting a failed close. Error texts are the OS message with "(os error N)" appended. Some
 * helpers also hand back errno through an optional out-pointer. Pipe and open_read produce
 * UniqueFd descriptors for the cases.
 */
#include "util/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testing/testing.h"

namespace zorvane {
namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
  UniqueFd read;
  UniqueFd write;
};

UniqueFd open_read(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(FileIoTest, ReadUpToStopsAtTheEndOrTheLimit) {
  testing::TempDir dir;
  // Seven bytes past 200 KiB, so reading to the end takes several reads and the limits fall across
  // read boundaries.
  const std::string big(200 * 1024 + 7, 'x');  // more than one read's buffer
  testing::write_file(dir / "big", big);
  struct Case {
    size_t limit;
    size_t expected;
  };
  // Limits above the size (SIZE_MAX, size + 1) return the whole file, a limit equal to the size
  // returns it exactly, 100 cuts it to 100 bytes, and 0 returns an empty string without failing.
  for (const Case& c : {Case{SIZE_MAX, big.size()}, Case{big.size(), big.size()},
                        Case{big.size() + 1, big.size()}, Case{100, 100}, Case{0, 0}}) {
    SCOPED_TRACE(c.limit);
    UniqueFd fd = open_read(dir / "big");
    Result<std::string> bytes = read_up_to(fd.get(), c.limit);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    EXPECT_EQ(bytes->size(), c.expected);
  }

  int error_number = 0;
  // On failure errno goes to the out-pointer, and the message pairs the strerror text with its
  // number, here EBADF, 9.
  Result<std::string> bad = read_up_to(-1, 10, &error_number);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Bad file descriptor (os error 9)");
  EXPECT_EQ(error_number, EBADF);
}

// Only a regular file is read: a folder or a FIFO at the path is refused at once (a FIFO with no
// writer would otherwise hold the caller), with its errno for callers that tell causes apart.
TEST(FileIoTest, ReadFileReadsARegularFileAndRefusesTheRest) {
  testing::TempDir dir;
  testing::write_file(dir / "list.json", "0123456789");
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(read_file(dir / "list.json").value(), "0123456789");
  EXPECT_EQ(read_file(dir / "list.json", 4).value(), "0123");
  struct Case {
    const char* name;
    std::string message;
    int error_number;
  };
  // The FIFO is refused with a fixed text and EINVAL, while the missing file and the folder keep
  // the OS's own message and errno.
  for (const Case& c : {Case{"missing", "No such file or directory (os error 2)", ENOENT},
                        Case{"folder", "Is a directory (os error 21)", EISDIR},
                        Case{"fifo", "not a regular file", EINVAL}}) {
    SCOPED_TRACE(c.name);
    int error_number = 0;
    Result<std::string> bytes = read_file(dir / c.name, SIZE_MAX, &error_number);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message, c.message);
    EXPECT_EQ(error_number, c.error_number);
  }
}

// A pipe takes far less than the whole text at once, so the write goes in many pieces.
TEST(FileIoTest, WriteAllDeliversEveryByteThroughShortWrites) {
  Pipe pipe;
  std::string text;
  // 300000 bytes is far more than a Linux pipe's default 64 KiB buffer, so write_all blocks and
  // resumes as the reader drains the pipe.
  for (int i = 0; i < 300000; ++i) text += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    Result<std::string> all = read_up_to(pipe.read.get(), SIZE_MAX);
    if (all.ok()) received = *all;
  });
  Status written = write_all(pipe.write.get(), text);
  // Closing the write end gives the reader end of file. Without it, read_up_to with SIZE_MAX would
  // wait forever and join would hang.
  pipe.write.reset();
  reader.join();
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(received, text);
}

void on_signal(int) {}

// A signal handler installed without SA_RESTART makes a blocked read fail with EINTR; the
// reader must go on waiting for the data instead.
TEST(FileIoTest, AnInterruptedReadGoesOnWaiting) {
  // sa_flags stays zero, so SA_RESTART is off and each SIGUSR1 interrupts the blocked read with
  // EINTR.
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  Pipe pipe;
  // -2 means read_some has not returned yet. A -1 here would mean the interruption was passed up
  // as an error.
  std::atomic<ssize_t> got{-2};
  char byte = 0;
  std::thread reader([&] { got = read_some(pipe.read.get(), &byte, 1); });
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(reader.native_handle(), SIGUSR1);
  }
  EXPECT_EQ(got.load(), -2);  // still waiting
  ASSERT_TRUE(write_all(pipe.write.get(), "z").ok());
  reader.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(byte, 'z');
  // Restoring the old handler keeps the empty one from outliving this test.
  sigaction(SIGUSR1, &old, nullptr);
}

TEST(FileIoTest, WriteAtomicallyReplacesTheWholeFileOrNothing) {
  testing::TempDir dir;
  const auto path = dir / "list.json";
  const auto part = dir / "list.json.part";
  testing::write_file(path, "old");

  // The part file must not remain after a successful replace, and the target gets the new content
  // in full.
  ASSERT_TRUE(write_atomically(path, part, "new and longer").ok());
  EXPECT_EQ(testing::read_file(path), "new and longer");
  EXPECT_FALSE(std::filesystem::exists(part));

  // The part file cannot be made: the old content stays.
  Status failed = write_atomically(path, dir / "missing" / "list.json.part", "lost");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(testing::read_file(path), "new and longer");
}

// A link planted at the part file's name is replaced, never written through.
TEST(FileIoTest, WriteAtomicallyNeverWritesThroughAPlantedLink) {
  testing::TempDir dir;
  const auto path = dir / "list.json";
  const auto part = dir / "list.json.part";
  const auto victim = dir / "victim";
  testing::write_file(victim, "precious");
  // The part name is a symlink to victim, so opening it by following the link would overwrite
  // victim's content.
  std::filesystem::create_symlink(victim, part);

  ASSERT_TRUE(write_atomically(path, part, "new").ok());
  EXPECT_EQ(testing::read_file(path), "new");
  EXPECT_EQ(testing::read_file(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part)));
}

TEST(FileIoTest, CreateFoldersMakesTheMissingOnesOnly) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "kept");
  // Mode 0750 on the existing folder shows that create_folders leaves folders that already exist
  // untouched and gives 0700 only to those it makes.
  std::filesystem::permissions(dir / "kept", std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec);
  ASSERT_TRUE(create_folders(dir / "kept" / "new" / "deeper", 0700).ok());
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(dir / "kept"), 0750u);
  EXPECT_EQ(mode(dir / "kept" / "new"), 0700u);
  EXPECT_EQ(mode(dir / "kept" / "new" / "deeper"), 0700u);
  EXPECT_TRUE(create_folders(dir / "kept" / "new", 0700).ok());  // all there already

  testing::write_file(dir / "file", "x");
  // A regular file in the path fails with ENOTDIR (20) rather than being replaced.
  Status blocked = create_folders(dir / "file" / "sub", 0700);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "Not a directory (os error 20)");
}

TEST(FileIoTest, CloseReportsAFailedClose) {
  UniqueFd fd = open_read("/dev/null");
  ASSERT_TRUE(fd.valid());
  const int raw = fd.get();
  EXPECT_TRUE(fd.close().ok());
  EXPECT_FALSE(fd.valid());
  // Wrapping the number again after it was closed makes close fail with EBADF, which close() must
  // report rather than swallow.
  UniqueFd stale(raw);  // already closed
  EXPECT_EQ(stale.close().error().message, "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zorvane
