// What the quota query says to the Codex app server and how it reads the answer: the three
// request lines, the line reader over the child's output, and the search for the answer to the
// rate-limit request among the output lines.
//
// The answer is the first line that is a JSON object whose `id` is the JSON integer 6; lines
// before it that are other JSON values (the answer to "initialize", notifications) are
// skipped, a line that is not JSON ends the search. Thread-compatible.
#ifndef ZORVANE_QUOTA_APP_SERVER_PROTOCOL_H_
#define ZORVANE_QUOTA_APP_SERVER_PROTOCOL_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json_read.h"
#include "util/product_info.h"
#include "util/result.h"

namespace zorvane::quota {

// The three requests, each one compact JSON line ended by a line feed. The first names the
// program and its version.
std::string initialize_request();
inline constexpr std::string_view kInitializedNotification =
    "{\"method\":\"initialized\",\"params\":{}}\n";
inline constexpr std::string_view kRateLimitsRequest =
    "{\"id\":6,\"method\":\"account/rateLimits/read\"}\n";
inline constexpr int64_t kRateLimitsRequestId = 6;

// Reads lines from a file descriptor through an 8,192-byte buffer; a line may be up to
// kMaxLineBytes long, so a server that writes without end cannot exhaust memory. Borrows `fd`,
// which must stay open while the reader is used.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 8192;
  static constexpr size_t kMaxLineBytes = 1 << 20;
  enum class Status { kLine, kEnd, kError, kTooLong };

  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line feed and without one carriage return before it. kEnd when
  // the stream ends before another byte; kError with `error_number` set on a read failure;
  // kTooLong once a line has grown past kMaxLineBytes (the reader is then done).
  // The last line may end without a line feed.
  Status next(std::string& line, int& error_number);

 private:
  int fd_;
  char buffer_[kBufferSize];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Reads lines until the answer to the rate-limit request and gives its `result` value, or one
// of the query's failure texts ("Codex App Server 未返回实时额度", "读取 Codex App Server
// 响应失败：{}", "Codex App Server 返回了无效 JSON：{}", "Codex 实时额度查询失败：{}",
// "Codex 实时额度响应缺少 result"; a line over LineReader::kMaxLineBytes is invalid JSON). A key
// given twice in a line counts with its last value.
Result<json::Value> read_app_server_response(LineReader& reader);

}  // namespace zorvane::quota

#endif  // ZORVANE_QUOTA_APP_SERVER_PROTOCOL_H_
