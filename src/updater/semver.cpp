/*
 * Parses semantic versions strictly and orders them. parse_semver splits off the build at the
 * first '+', then the pre-release at the first '-' of what remains, and reads the rest as three
 * dot-separated numbers. The identifier and number helpers reject empty parts, bad characters,
 * leading zeros and 64-bit overflow. compare_semver orders the numbers, then whether a pre-release
 * exists, then the pre-release lists, and last the build lists, identifier by identifier.
 */
#include "updater/semver.h"

namespace zorvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view s) {
  // An empty part is refused, so "1..2" or ".1.2" does not parse.
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}
bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<uint64_t> parse_number(std::string_view s) {
  // "0" is allowed, but "01" is refused.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // This holds exactly when value * 10 + digit stays within UINT64_MAX; "18446744073709551615"
    // is accepted, while "18446744073709551616" is refused at its last digit.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    // With npos as the count, substr takes everything to the end for the last identifier.
    std::string_view id = s.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!is_identifier(id)) return std::nullopt;
    // The leading-zero rule applies only to numeric pre-release identifiers; build "001" and
    // pre-release "0a" both pass.
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Two all-digit texts by value, leading zeros ignored.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
  while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
  // Once zeros are stripped, the longer digit text is the larger; at equal length byte order
  // equals numeric order.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    if (auto c = compare_numeric_text(a, b); c != 0) return c;
    // Equal value: fewer leading zeros (the shorter text) first; 0 < 00 < 1 < 01.
    return a.size() <=> b.size();
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other the shorter comes first: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Identifiers are joined with '.', the first prefixed by '-' or '+'.
  for (size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  for (size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // The build is split off first, so a '-' inside it is not taken as a pre-release: "1.0.0+b-1"
  // has build "b-1" and no pre-release.
  const size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // The first dash starts the pre-release, so "1.0.0-a-b" gets the single identifier "a-b".
  const size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  const size_t dot1 = rest.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const size_t dot2 = rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  auto major = parse_number(rest.substr(0, dot1));
  auto minor = parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1));
  auto patch = parse_number(rest.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // A release ranks above its own pre-releases: 1.0.0 > 1.0.0-rc.1.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_lists(a.pre_release, b.pre_release); c != 0) return c;
  return compare_lists(a.build, b.build);
}

}  // namespace zorvane::updater
