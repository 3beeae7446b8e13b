/*
 * Decides whether the taskbar panel's icons are centred from a read-only settings source. The
 * alignment is read from the user scope in a fixed order: a 4-byte number under the Advanced key,
 * then the same value as text, then a text under a second key. Text is accepted only through the
 * strict parser. Alignment 0 or 1 decides the answer; anything else falls back to the machine's
 * build number. The empty source answers none to every read, so it always yields the centred
 * default.
 */
#include "taskbar/taskbar_settings_source.h"

#include <limits>

namespace zorvane::taskbar {

namespace {

constexpr std::string_view kAdvancedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr std::string_view kAlignmentKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\TaskbarAl";
constexpr std::string_view kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// From this build on the panel's icons are centred unless the user moved them.
constexpr uint32_t kCenteredFromBuild = 22000;

// Every read answers none, so taskbar_icons_centered falls through to the build default, which is
// true when the build cannot be read.
class EmptySource : public TaskbarSettingsSource {
 public:
  std::optional<StoredValue> read(SettingsScope, std::string_view,
                                  std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::string> read_text(SettingsScope, std::string_view,
                                       std::string_view) const override {
    return std::nullopt;
  }
};

// Exactly 4 bytes or none. Bytes {1,0,0,0} give 1 in little-endian order (the loop starts from
// bytes[3]) and 0x01000000 in big-endian order.
std::optional<uint32_t> stored_number(const StoredNumber& n) {
  if (n.bytes.size() != 4) return std::nullopt;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = n.big_endian ? n.bytes[i] : n.bytes[3 - i];
    v = (v << 8) | b;
  }
  return v;
}

std::optional<uint32_t> text_number(const TaskbarSettingsSource& source, SettingsScope scope,
                                    std::string_view key, std::string_view name) {
  std::optional<std::string> text = source.read_text(scope, key, name);
  if (!text) return std::nullopt;
  return parse_settings_number(*text);
}

// A stored number of the wrong length, or a non-number value, gets a second chance as text before
// the second key is tried.
std::optional<uint32_t> alignment(const TaskbarSettingsSource& source) {
  if (std::optional<StoredValue> v = source.read(SettingsScope::kUser, kAdvancedKey, "TaskbarAl")) {
    const auto* number = std::get_if<StoredNumber>(&*v);
    if (number != nullptr) {
      if (std::optional<uint32_t> n = stored_number(*number)) return n;
    }
    // Another type or length: read again as text.
    if (std::optional<uint32_t> n =
            text_number(source, SettingsScope::kUser, kAdvancedKey, "TaskbarAl")) {
      return n;
    }
  }
  // Reached when the first value is missing, or when neither reading of it gives a number.
  return text_number(source, SettingsScope::kUser, kAlignmentKey,
                     "SystemSettings_DesktopTaskbar_Al");
}

bool centered_by_default(const TaskbarSettingsSource& source) {
  std::optional<uint32_t> build =
      text_number(source, SettingsScope::kMachine, kVersionKey, "CurrentBuildNumber");
  // A missing or unparsable build counts as centred; 19045 gives false and 22000 gives true.
  return !build || *build >= kCenteredFromBuild;
}

}  // namespace

const TaskbarSettingsSource& no_taskbar_settings() {
  static const EmptySource source;
  return source;
}

// "+7" and "007" give 7; "", "+", "-1", " 1" and "4294967296" give none. The limit is checked
// after each digit, so the 64-bit value never exceeds 4294967295*10+9 and cannot wrap.
std::optional<uint32_t> parse_settings_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool taskbar_icons_centered(const TaskbarSettingsSource& source) {
  std::optional<uint32_t> al = alignment(source);
  // An empty optional compares unequal to both 0 and 1, so a missing alignment reaches the
  // default.
  if (al == 0u) return false;
  if (al == 1u) return true;
  return centered_by_default(source);
}

}  // namespace zorvane::taskbar
