// Address checks for the catalog's source pages: a small URL parser that follows the WHATWG
// URL Standard's basic parser for absolute addresses as far as the catalog needs (scheme,
// host, user name, password, port), and the rule of which addresses are allowed.
//
// For the special schemes (http, https, ws, wss, ftp) the authority is parsed in full: tab and
// newline removal, C0-and-space trimming, slash and backslash handling, credentials split at
// the last '@', hosts (IPv6 in brackets, IPv4 in all its number forms, domains) and the port.
// Internationalised domain names are not mapped: a host that is not ASCII after percent
// decoding is refused. For any other scheme only the scheme is read.
//
// Pure functions; thread-safe.
#ifndef ZORVANE_PRICING_SOURCE_URL_H_
#define ZORVANE_PRICING_SOURCE_URL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::pricing {

struct ParsedUrl {
  std::string scheme;  // lower case
  bool special = false;
  // Authority parts; filled for the special schemes only.
  bool has_host = false;
  std::string host;      // serialised: lower-case domain, dotted IPv4, or [IPv6]
  std::string username;  // percent-encoded as the standard keeps it
  std::string password;
  std::optional<uint16_t> port;  // none when absent or the scheme's default
};

// Parses an absolute address; nullopt when the standard's parser would fail without a base.
std::optional<ParsedUrl> parse_absolute_url(std::string_view input);

// Scheme "https", a host, an empty user name and no password. Port, path, query and fragment
// are free.
bool is_allowed_source_url(const ParsedUrl& url);

// parse_absolute_url then is_allowed_source_url.
bool is_allowed_source_url_text(std::string_view input);

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_SOURCE_URL_H_
