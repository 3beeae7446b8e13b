// A small URL parser after the WHATWG URL Standard: absolute addresses and relative references
// resolved against a base, with the standard's treatment of special schemes (http, https, ws,
// wss, ftp, file): "\" read as "/", "." and ".." segments (also written "%2e"), percent-encoding
// of the path, query and fragment, lower-case scheme and host, default ports dropped, IPv4 and
// IPv6 hosts normalised. Hosts are ASCII only: an internationalised domain name is refused
// rather than converted to punycode. Thread-safe (pure functions over values).
#ifndef ZORVANE_UTIL_URL_H_
#define ZORVANE_UTIL_URL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zorvane {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised ("example.com", "127.0.0.1", "[::1]")
  std::optional<uint16_t> port;     // none when absent or the scheme's default
  // Special schemes: the segments of the path ("/a/b" is {"a","b"}). Others may instead have
  // an opaque path (`opaque_path`), as in "mailto:x".
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const;
  // The explicit port, else the scheme's default port, else none.
  std::optional<uint16_t> port_or_default() const;
  // The serialised path without query and fragment ("/a/b").
  std::string path_text() const;
  // The whole serialised address.
  std::string href() const;
};

// Parses an absolute address. The errors are short English descriptions such as
// "relative URL without a base", "empty host", "invalid port number".
Result<Url> parse_url(std::string_view input);
// Parses `input` as a reference relative to `base` (an absolute address wins over the base).
Result<Url> parse_url(std::string_view input, const Url& base);

// The default port of a special scheme ("https" 443), or none.
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace zorvane

#endif  // ZORVANE_UTIL_URL_H_
