/*
 * Answers a page call once: every path goes through send(), whose atomic exchange lets only the
 * first answer reach the sink.
 */
#include "shell/reply.h"

#include "util/json_write.h"

namespace zorvane::shell {

Reply::~Reply() {
  if (!answered_.load()) reject(kDroppedText);
}

void Reply::resolve(std::string json_value) { send(true, std::move(json_value)); }

void Reply::reject(std::string_view text) {
  std::string json;
  json::append_string(json, text);
  send(false, std::move(json));
}

void Reply::send(bool ok, std::string json) {
  if (answered_.exchange(true)) return;
  if (sink_) sink_(ok, std::move(json));
}

}  // namespace zorvane::shell
