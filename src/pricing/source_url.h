// Which addresses a price list may name as its source pages. The address itself is read by the
// program's one URL parser (util/url.h); this file holds only the rule applied to its parts.
//
// Pure functions; thread-safe.
#ifndef ZORVANE_PRICING_SOURCE_URL_H_
#define ZORVANE_PRICING_SOURCE_URL_H_

#include <string_view>

#include "util/url.h"

namespace zorvane::pricing {

// Scheme "https", a host, an empty user name and no password. Port, path, query and fragment
// are free.
bool is_allowed_source_url(const Url& url);

// True when `input` parses as an absolute address (parse_url) that is allowed.
bool is_allowed_source_url_text(std::string_view input);

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_SOURCE_URL_H_
