/*
 * Reads a child app-server's output stream line by line and returns the answer to the rate-limits
 * request. LineReader keeps a fixed buffer between calls and hands out one line at a time with its
 * line feed and any trailing carriage return removed. read_app_server_response checks each line
 * for UTF-8 and JSON, skips lines whose id is not kRateLimitsRequestId, and turns the matching
 * line's error or result into the outcome. Any unreadable or unparsable line ends the read with an
 * error, even one that comes before the answer.
 */
#include "monitor/app_server_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/os_error.h"
#include "util/text.h"

namespace zorvane::monitor {
namespace {

constexpr std::string_view kNoAnswer = "Codex App Server 未返回实时额度";
constexpr std::string_view kReadFailed = "读取 Codex App Server 响应失败：";
constexpr std::string_view kInvalidJson = "Codex App Server 返回了无效 JSON：";
constexpr std::string_view kQueryFailed = "Codex 实时额度查询失败：";
constexpr std::string_view kUnknownError = "未知错误";
constexpr std::string_view kMissingResult = "Codex 实时额度响应缺少 result";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
// Nesting deeper than this many levels of arrays and objects fails the line.
constexpr uint32_t kMaxNesting = 127;

Error with_cause(std::string_view prefix, std::string_view cause) {
  std::string text(prefix);
  text += cause;
  return make_error(std::move(text));
}

bool is_rate_limits_answer(const json::Value& value) {
  if (!value.is_object()) return false;
  const json::Value* id = value.find("id");
  // The sign is checked first, so an id of -1 cannot match through its unsigned bit pattern.
  return id != nullptr && id->is_integer() && !id->is_negative() &&
         id->as_uint64_raw() == static_cast<uint64_t>(kRateLimitsRequestId);
}

Result<json::Value> outcome_of(json::Value& answer) {
  // An "error" member wins whenever it is present, even next to a result. Its message text is used
  // only when the error is an object with a string "message".
  if (const json::Value* error = answer.find("error")) {
    const json::Value* message = error->is_object() ? error->find("message") : nullptr;
    if (message != nullptr && message->is_string()) {
      return with_cause(kQueryFailed, message->as_string());
    }
    return with_cause(kQueryFailed, kUnknownError);
  }
  // Moves the result out, which leaves `answer` holding a moved-from value.
  for (json::Value::Member& member : answer.members()) {
    if (member.first == "result") return std::move(member.second);
  }
  return make_error(std::string(kMissingResult));
}

}  // namespace

LineReader::Status LineReader::next(std::string& line, int& error_number) {
  line.clear();
  bool any = false;
  for (;;) {
    // The buffer is refilled only once it is drained. Bytes after a line feed stay in begin_..end_
    // for the next call.
    if (begin_ == end_) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_number = errno;
        return Status::kError;
      }
      // A last line with no line feed is still returned. The following call then reads 0 bytes
      // with `any` false and reports the end.
      if (n == 0) return any ? Status::kLine : Status::kEnd;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    any = true;
    const char* start = buffer_ + begin_;
    const void* lf = std::memchr(start, '\n', end_ - begin_);
    if (lf == nullptr) {
      line.append(start, end_ - begin_);
      begin_ = end_;
      continue;
    }
    size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
    line.append(start, length);
    begin_ += length + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Status::kLine;
  }
}

Result<json::Value> read_app_server_response(LineReader& reader) {
  json::ParseOptions options;
  // Per the option's name, a repeated key keeps its last value.
  options.keep_last_duplicate = true;
  options.max_depth = kMaxNesting;
  std::string line;
  for (;;) {
    int error_number = 0;
    switch (reader.next(line, error_number)) {
      case LineReader::Status::kEnd:
        return make_error(std::string(kNoAnswer));
      case LineReader::Status::kError:
        return with_cause(kReadFailed, os_error_text(error_number));
      case LineReader::Status::kLine:
        break;
    }
    // Checked before parsing, so bad bytes are reported as a read failure rather than as invalid
    // JSON.
    if (!text::is_valid_utf8(line)) return with_cause(kReadFailed, kNotUtf8);
    json::ParseResult parsed = json::parse(line, options);
    if (!parsed.ok()) return with_cause(kInvalidJson, parsed.error.text());
    // Notifications and answers to other ids are passed over; the loop reads on until the answer,
    // the end or an error.
    if (is_rate_limits_answer(*parsed.value)) return outcome_of(*parsed.value);
  }
}

}  // namespace zorvane::monitor
