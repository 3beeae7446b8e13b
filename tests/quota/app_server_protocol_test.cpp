/*
 * Tests the line reader and the request and response helpers of the app-server protocol by sending
 * bytes through a real pipe. ChunkedPipe writes each chunk from a second thread with a short pause
 * in between, so chunks tend to arrive as separate reads and one line can span several reads or
 * fills of the reader's buffer. The reader is driven through next() until it stops returning a
 * line. read_app_server_response is then checked for how it reports a read failure and how deep
 * nesting it still accepts.
 */
#include "quota/app_server_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace zorvane::quota {
namespace {

// Writes `chunks` one by one into a pipe from another thread, then closes it.
class ChunkedPipe {
 public:
  explicit ChunkedPipe(std::vector<std::string> chunks) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_fd_ = fds[0];
    // The writer thread owns the write end and closes it after the last chunk, which is what lets
    // the reader see end of input. The destructor joins the thread before closing the read end, so
    // no write is still pending when the read end goes away.
    writer_ = std::thread([fd = fds[1], chunks = std::move(chunks)] {
      for (const std::string& c : chunks) {
        EXPECT_EQ(write(fd, c.data(), c.size()), static_cast<ssize_t>(c.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      close(fd);
    });
  }
  ~ChunkedPipe() {
    writer_.join();
    close(read_fd_);
  }
  int fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
  std::thread writer_;
};

TEST(LineReader, LinesSplitAcrossReadsAndTheBuffer) {
  // Twice the buffer size plus 17 bytes makes one line span more than two buffer fills, and its
  // first 100 bytes arrive in a chunk of their own.
  std::string long_line(LineReader::kBufferSize * 2 + 17, 'x');
  ChunkedPipe pipe({"fir", "st\r", "\nsec\rond\n", long_line.substr(0, 100),
                    long_line.substr(100) + "\n\r\n", "last"});
  LineReader reader(pipe.fd());
  std::string line;
  int error_number = 0;
  std::vector<std::string> lines;
  while (reader.next(line, error_number) == LineReader::Status::kLine) lines.push_back(line);
  // Only a CR directly before a LF is dropped: "st\r" followed by "\n" gives "first". A lone CR
  // stays inside "sec\rond", "\r\n" on its own gives an empty line, and a last line without a LF
  // is still returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "sec\rond", long_line, "", "last"}));
  EXPECT_EQ(reader.next(line, error_number), LineReader::Status::kEnd);
}

TEST(LineReader, ReadFailureIsTheSystemText) {
  // Descriptor -1 makes the read fail with EBADF, and the response reader puts that error's system
  // text and "os error 9" after its fixed prefix.
  LineReader reader(-1);
  std::string line;
  int error_number = 0;
  EXPECT_EQ(reader.next(line, error_number), LineReader::Status::kError);
  EXPECT_EQ(error_number, EBADF);
  Result<json::Value> outcome = read_app_server_response(reader);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message,
            "读取 Codex App Server 响应失败：Bad file descriptor (os error 9)");
}

TEST(AppServerProtocol, RequestLinesAreCompactAndEndInALineFeed) {
  EXPECT_EQ(initialize_request() + std::string(kInitializedNotification) +
                std::string(kRateLimitsRequest),
            "{\"id\":0,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":"
            "\"zorvane\",\"title\":\"Zorvane\",\"version\":\"0.2.25\"}}}\n"
            "{\"method\":\"initialized\",\"params\":{}}\n"
            "{\"id\":6,\"method\":\"account/rateLimits/read\"}\n");
}

TEST(AppServerProtocol, NestingUpTo127LevelsIsStillJson) {
  // 127 open brackets is the deepest nesting that is still accepted; the rate-limit query test
  // shows that 128 fails.
  std::string ok = std::string(127, '[') + std::string(127, ']') + "\n";
  ChunkedPipe pipe({ok, "{\"id\":6,\"result\":[1]}\n"});
  LineReader reader(pipe.fd());
  Result<json::Value> outcome = read_app_server_response(reader);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_TRUE(outcome->is_array());
}

}  // namespace
}  // namespace zorvane::quota
