/*
 * Applies the source-page address rule to a parsed URL, or to text after parsing it; text that
 * does not parse is refused.
 */
#include "pricing/source_url.h"

#include "util/result.h"

namespace zorvane::pricing {

bool is_allowed_source_url(const Url& url) {
  return url.scheme == "https" && url.host.has_value() && url.username.empty() &&
         url.password.empty();
}

bool is_allowed_source_url_text(std::string_view input) {
  Result<Url> url = parse_url(input);
  return url.ok() && is_allowed_source_url(*url);
}

}  // namespace zorvane::pricing
