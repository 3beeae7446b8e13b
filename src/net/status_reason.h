// The standard reason phrases of HTTP status codes, for the texts that name a status the way
// the user sees it ("404 Not Found", "599 <unknown status code>"). Thread-safe (pure).
#ifndef ZORVANE_NET_STATUS_REASON_H_
#define ZORVANE_NET_STATUS_REASON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::net {

// The registered reason phrase of `code`, or none for a code without one.
std::optional<std::string_view> reason_phrase(uint16_t code);
// The code, a blank and its reason phrase, or "<unknown status code>" in place of the phrase.
std::string status_text(uint16_t code);

}  // namespace zorvane::net

#endif  // ZORVANE_NET_STATUS_REASON_H_
