// Where the taskbar strip learns whether the panel's icons are centred: a small read-only
// store of named values (the desktop's own settings), read in a fixed order with strict
// number parsing. On Linux nothing holds these values (no_taskbar_settings()), so the
// centred default applies; tests feed their own values.
//
// Pure functions over a borrowed source; thread-safe when the source is.
#ifndef ZORVANE_TASKBAR_TASKBAR_SETTINGS_SOURCE_H_
#define ZORVANE_TASKBAR_TASKBAR_SETTINGS_SOURCE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::taskbar {

// One stored value: a 32-bit number in either byte order (4 bytes), a text, or raw bytes of
// another type or length.
struct StoredNumber {
  std::vector<uint8_t> bytes;  // as stored
  bool big_endian = false;
};
using StoredValue = std::variant<StoredNumber, std::string>;

enum class SettingsScope { kUser, kMachine };

class TaskbarSettingsSource {
 public:
  virtual ~TaskbarSettingsSource() = default;
  // The value `name` under `key`, or none when the key or value is missing or unreadable.
  virtual std::optional<StoredValue> read(SettingsScope scope, std::string_view key,
                                          std::string_view name) const = 0;
  // The same value read as text (a number stored as text reads back as that text); none when
  // it is not a text.
  virtual std::optional<std::string> read_text(SettingsScope scope, std::string_view key,
                                               std::string_view name) const = 0;
};

// The source of this platform: it holds nothing.
const TaskbarSettingsSource& no_taskbar_settings();

// An unsigned 32-bit decimal number, an optional leading "+", nothing else.
std::optional<uint32_t> parse_settings_number(std::string_view text);

// Alignment 0: false; 1: true; anything else or nothing: the build-number default (true when
// the build cannot be read, else true from build 22000 on).
bool taskbar_icons_centered(const TaskbarSettingsSource& source);

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_TASKBAR_SETTINGS_SOURCE_H_
