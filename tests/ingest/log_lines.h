// Session-log lines for tests, in the real CLI's shape, and the task-activity payload.
#ifndef ZORVANE_TESTS_INGEST_LOG_LINES_H_
#define ZORVANE_TESTS_INGEST_LOG_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "ingest/import_progress.h"

namespace zorvane::ingest::testing {

// One event_msg line with `payload`, line feed included.
inline std::string event_line(std::string_view ts, std::string_view payload) {
  return std::string(R"({"timestamp":")") + std::string(ts) + R"(","type":"event_msg","payload":)" +
         std::string(payload) + "}\n";
}
inline std::string turn_event(std::string_view type, std::string_view id, std::string_view ts) {
  return event_line(ts, std::string(R"({"type":")") + std::string(type) + R"(","turn_id":")" +
                            std::string(id) + "\"}");
}
inline std::string started(std::string_view id, std::string_view ts = "2026-12-16T07:00:00Z") {
  return turn_event("task_started", id, ts);
}
inline std::string completed(std::string_view id, std::string_view ts = "2026-12-16T07:00:05Z") {
  return turn_event("task_complete", id, ts);
}
inline std::string aborted(std::string_view id, std::string_view ts = "2026-12-16T07:00:05Z") {
  return turn_event("turn_aborted", id, ts);
}
inline std::string turn(std::string_view id,
                        std::string_view completed_at = "2026-12-16T07:00:05Z") {
  return started(id) + completed(id, completed_at);
}

// A large line the parser does not act on, `size` bytes with its line feed.
inline std::string filler(size_t size) {
  const std::string head =
      R"({"timestamp":"2026-12-16T07:00:01Z","type":"response_item","payload":{"t":")";
  const std::string tail = "\"}}\n";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

inline std::string activity(uint64_t count, bool started, bool aborted) {
  std::string out;
  serialize_task_activity(TaskActivity{count, started, aborted}, out);
  return out;
}

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_LOG_LINES_H_
