/*
 * Parses URLs with the URL standard's state machine, resolving relative references against an
 * optional base, and serializes the result through Url::href. preprocess strips the input first.
 * AddressParser then walks it one character at a time, collecting text in buffer_ and stepping the
 * cursor back whenever a state hands a character on. append_encoded percent-encodes each component
 * with its own set. Host text goes through parse_host, and a port equal to the scheme's
 * default_port is dropped.
 */
#include "util/url.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/text.h"
#include "util/url_internal.h"

namespace zorvane {

namespace internal {
namespace {

// Control bytes and bytes above 0x7E are always encoded, and each set adds printable characters of
// its own. The sets nest: kPath extends kQuery and kUserinfo extends kPath, while kC0 encodes
// nothing printable.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
  switch (set) {
    case EncodeSet::kC0:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return query;
    case EncodeSet::kSpecialQuery:
      return query || c == '\'';
    case EncodeSet::kPath:
      return path;
    case EncodeSet::kUserinfo:
      // The range '[' to '^' covers [, \, ] and ^.
      return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

}  // namespace

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!needs_encoding(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  // Hex digits are uppercase; for example, a space gives %20 and byte 0xE9 gives %E9.
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

std::string percent_decode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Only a % followed by two hex digits is decoded, and i + 2 < in.size() makes sure both digit
    // positions exist. Any other % is copied as it is, so "%41" gives "A" while "%4" stays "%4".
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

}  // namespace internal

namespace {

using namespace internal;

// Dot segments also count when percent-encoded in either case, so "%2E" is "." and ".%2E" is "..".
bool is_single_dot(std::string_view s) {
  return s == "." || text::equals_ignore_ascii_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || text::equals_ignore_ascii_case(s, ".%2e") ||
         text::equals_ignore_ascii_case(s, "%2e.") || text::equals_ignore_ascii_case(s, "%2e%2e");
}

// A scheme is special when it has a default port, or when it is file.
bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme).has_value() || scheme == "file";
}

// Leading and trailing C0 controls and spaces go, and every tab and line break inside.
std::string preprocess(std::string_view input) {
  // Bytes up to 0x20 are the C0 controls and the space.
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
  }
  return out;
}

void copy_authority(Url& url, const Url& base) {
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;
}

void shorten_path(Url& url) {
  // Removing from an empty path does nothing, so ".." at the root stays at the root.
  if (!url.path.empty()) url.path.pop_back();
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The standard's state machine: one character at a time, each state a member function that
// reads it, fills in the address and picks the next state. A state may move the cursor back
// so that a character (or a whole buffer) is read again.
class AddressParser {
 public:
  // The base is only borrowed through a pointer, so the Url passed in must outlive run().
  AddressParser(std::string_view raw, const Url* base) : input_(preprocess(raw)), base_(base) {}

  Result<Url> run() {
    for (;; ++p_) {
      const int c = at(p_);
      // Recomputed for each character, because the scheme is filled in as parsing goes and
      // relative parsing copies it from the base.
      const bool special = is_special_scheme(url_.scheme);
      const bool special_backslash = special && c == '\\';
      const Char ch{c, special, special_backslash,
                    c == kEof || c == '/' || c == '?' || c == '#' || special_backslash};
      ZV_RETURN_IF_ERROR(step(ch));
      // Each state gets a step with c == kEof at the end. The loop stops only when that step
      // leaves p_ at or past the end, so a state that reconsumes at the end receives another kEof
      // step.
      if (c == kEof && p_ >= static_cast<ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  // The character under the cursor and what it means, taken before the state reads it.
  struct Char {
    int c;
    bool special;            // the scheme read so far is a special one
    bool special_backslash;  // a "\" that a special scheme reads as "/"
    bool delimiter;          // ends the authority's parts and a path segment
  };

  int at(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i])
                                                            : kEof;
  }
  // The current character is read again by the next state.
  void reconsume(State next) {
    state_ = next;
    // Together with the loop's ++p_, this makes the same index come up again.
    --p_;
  }
  void enter_query() {
    // The query becomes present but empty, so "a?" keeps its "?" in href, while a URL that never
    // entered this state prints none.
    url_.query = "";
    state_ = State::kQuery;
  }
  void enter_fragment() {
    url_.fragment = "";
    state_ = State::kFragment;
  }

  Status step(const Char& ch) {
    switch (state_) {
      case State::kSchemeStart:
        return scheme_start(ch);
      case State::kScheme:
        return scheme(ch);
      case State::kNoScheme:
        return no_scheme(ch);
      case State::kSpecialRelativeOrAuthority:
        return special_relative_or_authority(ch);
      case State::kPathOrAuthority:
        return path_or_authority(ch);
      case State::kRelative:
        return relative(ch);
      case State::kRelativeSlash:
        return relative_slash(ch);
      case State::kSpecialAuthoritySlashes:
        return special_authority_slashes(ch);
      case State::kSpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes(ch);
      case State::kAuthority:
        return authority(ch);
      case State::kHost:
        return host(ch);
      case State::kPort:
        return port(ch);
      case State::kFile:
        return file(ch);
      case State::kFileHost:
        return file_host(ch);
      case State::kPathStart:
        return path_start(ch);
      case State::kPath:
        return path(ch);
      case State::kOpaquePath:
        return opaque_path(ch);
      case State::kQuery:
        return query(ch);
      case State::kFragment:
        return fragment(ch);
    }
    return {};
  }

  Status scheme_start(const Char& ch) {
    if (is_alpha(ch.c)) {
      buffer_ += to_lower(static_cast<char>(ch.c));
      state_ = State::kScheme;
    } else {
      reconsume(State::kNoScheme);
    }
    return {};
  }

  Status scheme(const Char& ch) {
    const int c = ch.c;
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_ += to_lower(static_cast<char>(c));
      return {};
    }
    if (c != ':') {
      // No scheme after all: start again from the first character as a relative reference.
      buffer_.clear();
      url_.scheme.clear();
      state_ = State::kNoScheme;
      // With p_ at -1, the loop's ++p_ restarts at index 0 in kNoScheme. For example, "foo/bar"
      // reads f, o, o, meets '/', and starts over as a relative reference.
      p_ = -1;
      return {};
    }
    url_.scheme = buffer_;
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::kFile;
    } else if (is_special_scheme(url_.scheme) && base_ && base_->scheme == url_.scheme) {
      state_ = State::kSpecialRelativeOrAuthority;
    } else if (is_special_scheme(url_.scheme)) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (at(p_ + 1) == '/') {
      state_ = State::kPathOrAuthority;
      // Skips the first slash, so path_or_authority decides on the second one.
      ++p_;
    } else {
      // No slash after the colon gives an opaque path, as in "mailto:x".
      url_.opaque_path = "";
      state_ = State::kOpaquePath;
    }
    return {};
  }

  Status no_scheme(const Char& ch) {
    // Without a base, or with an opaque-path base and anything other than a fragment, the
    // reference cannot be resolved.
    if (!base_ || (base_->opaque_path && ch.c != '#')) {
      return make_error("relative URL without a base");
    }
    if (base_->opaque_path) {
      url_.scheme = base_->scheme;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      enter_fragment();
    } else {
      reconsume(base_->scheme == "file" ? State::kFile : State::kRelative);
    }
    return {};
  }

  Status special_relative_or_authority(const Char& ch) {
    // Only "//" starts an authority here; anything else resolves against the base.
    if (ch.c == '/' && at(p_ + 1) == '/') {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      ++p_;
    } else {
      reconsume(State::kRelative);
    }
    return {};
  }

  Status path_or_authority(const Char& ch) {
    if (ch.c == '/') {
      state_ = State::kAuthority;
    } else {
      reconsume(State::kPath);
    }
    return {};
  }

  Status relative(const Char& ch) {
    const int c = ch.c;
    url_.scheme = base_->scheme;
    if (c == '/' || (is_special_scheme(url_.scheme) && c == '\\')) {
      state_ = State::kRelativeSlash;
      return {};
    }
    // Starts from the base's authority, path and query, then replaces whatever the input supplies.
    // "?q" keeps the path and "#f" keeps the path and query. Anything else drops the last segment
    // and is parsed as a path, so "c" against /a/b gives /a/c.
    copy_authority(url_, *base_);
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      enter_query();
    } else if (c == '#') {
      enter_fragment();
    } else if (c != kEof) {
      url_.query.reset();
      shorten_path(url_);
      reconsume(State::kPath);
    }
    return {};
  }

  Status relative_slash(const Char& ch) {
    // "//" (or "\\" under a special scheme) begins a new authority, while "/x" keeps the base's
    // authority with a new absolute path.
    if (ch.special && (ch.c == '/' || ch.c == '\\')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (ch.c == '/') {
      state_ = State::kAuthority;
    } else {
      copy_authority(url_, *base_);
      reconsume(State::kPath);
    }
    return {};
  }

  Status special_authority_slashes(const Char& ch) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    // Consumes both slashes when they are present; otherwise p_ steps back so the next state reads
    // this character again.
    if (ch.c == '/' && at(p_ + 1) == '/') {
      ++p_;
    } else {
      --p_;
    }
    return {};
  }

  Status special_authority_ignore_slashes(const Char& ch) {
    if (ch.c != '/' && ch.c != '\\') reconsume(State::kAuthority);
    return {};
  }

  // Collects "user:password@" (the last "@" ends it); at the authority's end the cursor goes
  // back over what was collected, for the host state to read again.
  Status authority(const Char& ch) {
    if (ch.c == '@') {
      take_userinfo();
    } else if (ch.delimiter) {
      // An "@" with nothing after it before the delimiter leaves no host.
      if (at_sign_seen_ && buffer_.empty()) return make_error("empty host");
      p_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::kHost;
    } else {
      buffer_ += static_cast<char>(ch.c);
    }
    return {};
  }

  void take_userinfo() {
    // A second "@" shows the earlier one was part of the userinfo, so it is kept as %40 before the
    // new text: "a@b@host" gives username "a%40b".
    if (at_sign_seen_) buffer_ = "%40" + buffer_;
    at_sign_seen_ = true;
    for (unsigned char b : buffer_) {
      // Only the first ':' splits user from password; later ones are encoded into the password.
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username, b, EncodeSet::kUserinfo);
    }
    buffer_.clear();
  }

  Status host(const Char& ch) {
    // A colon inside brackets belongs to an IPv6-style literal, not to a port.
    if (ch.c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return make_error("empty host");
      ZV_ASSIGN_OR_RETURN(url_.host, parse_host(buffer_, ch.special));
      buffer_.clear();
      state_ = State::kPort;
    } else if (ch.delimiter) {
      --p_;
      if (ch.special && buffer_.empty()) return make_error("empty host");
      if (buffer_.empty()) {
        url_.host = "";
      } else {
        ZV_ASSIGN_OR_RETURN(url_.host, parse_host(buffer_, ch.special));
      }
      buffer_.clear();
      state_ = State::kPathStart;
    } else {
      if (ch.c == '[') inside_brackets_ = true;
      if (ch.c == ']') inside_brackets_ = false;
      buffer_ += static_cast<char>(ch.c);
    }
    return {};
  }

  Status port(const Char& ch) {
    if (is_digit(ch.c)) {
      buffer_ += static_cast<char>(ch.c);
      return {};
    }
    // Any other character, such as a letter, makes the port invalid.
    if (!ch.delimiter) return make_error("invalid port number");
    if (!buffer_.empty()) {
      uint32_t port = 0;
      for (char d : buffer_) {
        // The check after each digit stops long digit runs from overflowing; "99999" fails at its
        // fifth digit.
        port = port * 10 + (d - '0');
        if (port > 65535) return make_error("invalid port number");
      }
      if (default_port(url_.scheme) == port) {
        url_.port.reset();
      } else {
        url_.port = static_cast<uint16_t>(port);
      }
      buffer_.clear();
    }
    reconsume(State::kPathStart);
    return {};
  }

  // Only the absolute forms "file:///path" and "file://host/path".
  Status file(const Char& ch) {
    url_.scheme = "file";
    // A file URL always has a host, which stays empty unless the input gives one.
    url_.host = "";
    if ((ch.c == '/' || ch.c == '\\') && (at(p_ + 1) == '/' || at(p_ + 1) == '\\')) {
      state_ = State::kFileHost;
      ++p_;
    } else {
      state_ = State::kPath;
      // A leading slash is consumed as the path's start; any other character is read again as the
      // first path character.
      if (ch.c != '/' && ch.c != '\\') --p_;
    }
    return {};
  }

  Status file_host(const Char& ch) {
    if (!ch.delimiter) {
      buffer_ += static_cast<char>(ch.c);
      return {};
    }
    --p_;
    if (!buffer_.empty()) {
      ZV_ASSIGN_OR_RETURN(std::string host, parse_host(buffer_, true));
      // The name "localhost" is stored as the empty host.
      url_.host = host == "localhost" ? "" : host;
    }
    buffer_.clear();
    state_ = State::kPathStart;
    return {};
  }

  Status path_start(const Char& ch) {
    const int c = ch.c;
    if (ch.special) {
      state_ = State::kPath;
      // Under a special scheme, one leading '/' or '\' is consumed and anything else is read again
      // as path text.
      if (c != '/' && c != '\\') --p_;
    } else if (c == '?') {
      enter_query();
    } else if (c == '#') {
      enter_fragment();
    } else if (c != kEof) {
      state_ = State::kPath;
      // In non-special URLs only '/' is consumed; a backslash here is ordinary path text.
      if (c != '/') --p_;
    }
    return {};
  }

  Status path(const Char& ch) {
    if (!ch.delimiter) {
      append_encoded(buffer_, static_cast<unsigned char>(ch.c), EncodeSet::kPath);
      return {};
    }
    const bool slash = ch.c == '/' || ch.special_backslash;
    // ".." drops the last segment, and "." adds nothing. When the dot segment does not end in a
    // slash, an empty segment keeps a trailing slash, so "/a/b/.." gives ["a", ""], which prints
    // "/a/".
    if (is_double_dot(buffer_)) {
      shorten_path(url_);
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_)) {
      if (!slash) url_.path.emplace_back();
    } else {
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (ch.c == '?') {
      enter_query();
    } else if (ch.c == '#') {
      enter_fragment();
    }
    return {};
  }

  Status opaque_path(const Char& ch) {
    if (ch.c == '?') {
      enter_query();
    } else if (ch.c == '#') {
      enter_fragment();
    } else if (ch.c != kEof) {
      // kC0 leaves every printable byte as written, so only controls and non-ASCII bytes are
      // encoded.
      append_encoded(*url_.opaque_path, static_cast<unsigned char>(ch.c), EncodeSet::kC0);
    }
    return {};
  }

  Status query(const Char& ch) {
    if (ch.c == '#') {
      enter_fragment();
    } else if (ch.c != kEof) {
      append_encoded(*url_.query, static_cast<unsigned char>(ch.c),
                     ch.special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
    }
    return {};
  }

  Status fragment(const Char& ch) {
    if (ch.c != kEof) {
      append_encoded(*url_.fragment, static_cast<unsigned char>(ch.c), EncodeSet::kFragment);
    }
    return {};
  }

  const std::string input_;
  const Url* base_;
  Url url_;
  std::string buffer_;
  State state_ = State::kSchemeStart;
  ptrdiff_t p_ = 0;  // the cursor into input_; may stand at -1 or past the end
  // Set by the first "@" in the authority; any later "@" makes the earlier text part of the
  // userinfo.
  bool at_sign_seen_ = false;
  // Tracks an open '[' so the host state can tell a port colon from one inside a literal.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<uint16_t> Url::port_or_default() const { return port ? port : default_port(scheme); }

std::string Url::path_text() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

// A host, even an empty one, brings "//". The userinfo and "@" appear only when the username or
// the password is non-empty.
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    out += "/.";
  }
  out += path_text();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input) { return AddressParser(input, nullptr).run(); }

Result<Url> parse_url(std::string_view input, const Url& base) {
  return AddressParser(input, &base).run();
}

}  // namespace zorvane
