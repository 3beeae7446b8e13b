/*
 * Handles the quota query's side of the app-server exchange. initialize_request builds the first
 * request line, LineReader cuts the child's output into bounded lines, and
 * read_app_server_response parses each line as JSON until one answers the rate-limit request. JSON
 * lines that are not that answer are skipped. The end of the stream, a read error, an overlong
 * line, invalid UTF-8 or invalid JSON each end the search with a failure.
 */
#include "quota/app_server_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quota/quota_messages.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/text.h"

namespace zorvane::quota {

std::string initialize_request() {
  return "{\"id\":0,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"zorvane\","
         "\"title\":\"" ZORVANE_PRODUCT_NAME "\",\"version\":\"" +
         std::string(product::version()) + "\"}}}\n";
}

namespace {

using namespace messages;

// Nesting deeper than this many levels of arrays and objects fails the line.
constexpr uint32_t kMaxNesting = 127;

// Only an object whose id is a non-negative JSON integer equal to 6 matches; a string "6", a
// missing id or a non-object line is taken as unrelated output and skipped.
bool is_rate_limits_answer(const json::Value& value) {
  if (!value.is_object()) return false;
  const json::Value* id = value.find("id");
  return id != nullptr && id->is_integer() && !id->is_negative() &&
         id->as_uint64_raw() == static_cast<uint64_t>(kRateLimitsRequestId);
}

// An error member decides the outcome even when a result is also present. Its message is used only
// when error is an object with a string message; otherwise the generic unknown-error text is used.
Result<json::Value> outcome_of(json::Value& answer) {
  if (const json::Value* error = answer.find("error")) {
    const json::Value* message = error->is_object() ? error->find("message") : nullptr;
    if (message != nullptr && message->is_string()) {
      return failure(kQueryFailed, message->as_string());
    }
    return failure(kQueryFailed, kUnknownError);
  }
  for (json::Value::Member& member : answer.members()) {
    if (member.first == "result") return std::move(member.second);
  }
  return failure(kMissingResult);
}

}  // namespace

LineReader::Status LineReader::next(std::string& line, int& error_number) {
  line.clear();
  bool any = false;
  for (;;) {
    // The bytes from begin_ to end_ are the unread part of the buffer, and the descriptor is read
    // again only once they are used up.
    if (begin_ == end_) {
      const ssize_t n = read_some(fd_, buffer_, sizeof buffer_);
      if (n < 0) {
        error_number = errno;
        return Status::kError;
      }
      // any becomes true once a chunk has been taken for this line, so a last line without a line
      // feed is still returned, and kEnd comes on the following call.
      if (n == 0) return any ? Status::kLine : Status::kEnd;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    any = true;
    const char* start = buffer_ + begin_;
    const void* lf = std::memchr(start, '\n', end_ - begin_);
    const size_t length =
        lf == nullptr ? end_ - begin_ : static_cast<size_t>(static_cast<const char*>(lf) - start);
    // A carriage return before the line feed is not part of the line.
    const size_t limit = kMaxLineBytes + (lf != nullptr && length > 0 && start[length - 1] == '\r');
    if (line.size() + length > limit) return Status::kTooLong;
    line.append(start, length);
    if (lf == nullptr) {
      begin_ = end_;
      continue;
    }
    begin_ += length + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Status::kLine;
  }
}

Result<json::Value> read_app_server_response(LineReader& reader) {
  json::ParseOptions options;
  options.keep_last_duplicate = true;
  options.max_depth = kMaxNesting;
  std::string line;
  for (;;) {
    int error_number = 0;
    switch (reader.next(line, error_number)) {
      case LineReader::Status::kEnd:
        return failure(kNoAnswer);
      case LineReader::Status::kError:
        return failure(kReadFailed, os_error_text(error_number));
      case LineReader::Status::kTooLong:
        return failure(kInvalidJson, text::format("line longer than {} bytes",
                                                  {std::to_string(LineReader::kMaxLineBytes)}));
      case LineReader::Status::kLine:
        break;
    }
    // Invalid UTF-8 is reported as a read failure, not as invalid JSON, and it ends the search
    // like any other failure.
    if (!text::is_valid_utf8(line)) return failure(kReadFailed, kNotUtf8);
    json::ParseResult parsed = json::parse(line, options);
    if (!parsed.ok()) return failure(kInvalidJson, parsed.error.text());
    if (is_rate_limits_answer(*parsed.value)) return outcome_of(*parsed.value);
  }
}

}  // namespace zorvane::quota
