// Semantic versions (Semantic Versioning 2.0.0), read strictly, printed back unchanged, and
// ordered: major, minor, patch, then the pre-release by the standard's precedence, and only
// where all of that is equal the build metadata, so that two versions are the same version
// only when all five parts are. Thread-safe (pure functions over values).
#ifndef ZORVANE_UPDATER_SEMVER_H_
#define ZORVANE_UPDATER_SEMVER_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers, empty when none
  std::vector<std::string> build;        // identifiers, empty when none

  // MAJOR.MINOR.PATCH[-PRE][+BUILD]
  std::string to_string() const;
};

// None unless `text` is exactly one semantic version: no leading "v", no blanks, no leading
// zeros in the numbers or in numeric pre-release identifiers, each number within 64 bits.
std::optional<SemVer> parse_semver(std::string_view text);

// The total order of the program's versions (see the opening comment). Numeric build
// identifiers compare by value, and at equal value the one with fewer leading zeros first.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

inline bool same_version(const SemVer& a, const SemVer& b) {
  return compare_semver(a, b) == std::strong_ordering::equal;
}

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_SEMVER_H_
