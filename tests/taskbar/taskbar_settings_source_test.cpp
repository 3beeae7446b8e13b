// Whether the panel's icons count as centred, fed from a settings source of the test's own:
// the two alignment values, the build-number default and the strict number parsing.
#include "taskbar/taskbar_settings_source.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace zorvane::taskbar {
namespace {

// MapSource compares key strings exactly as given, so the test reads only at these paths; any
// other spelling of a path reads as missing.
constexpr std::string_view kAdvanced =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr std::string_view kAlignment =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\TaskbarAl";
constexpr std::string_view kVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Values live in a map keyed by scope, key and name, so a case holds only what it lists and every
// other read answers nullopt.
class MapSource : public TaskbarSettingsSource {
 public:
  using Key = std::tuple<SettingsScope, std::string, std::string>;
  void put(SettingsScope scope, std::string_view key, std::string_view name, StoredValue v) {
    values_[{scope, std::string(key), std::string(name)}] = std::move(v);
  }
  std::optional<StoredValue> read(SettingsScope scope, std::string_view key,
                                  std::string_view name) const override {
    auto it = values_.find({scope, std::string(key), std::string(name)});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  // Stored strings read as they are, and a number reads as its raw bytes taken as characters, so
  // StoredNumber{{'0'}} reads as "0".
  std::optional<std::string> read_text(SettingsScope scope, std::string_view key,
                                       std::string_view name) const override {
    std::optional<StoredValue> v = read(scope, key, name);
    if (!v) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*v)) return *text;
    // Raw bytes of another type read back as their text.
    const auto& bytes = std::get<StoredNumber>(*v).bytes;
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::map<Key, StoredValue> values_;
};

// Packs v into four bytes, least significant first unless big_endian: dword(1) is 01 00 00 00 and
// dword(1, true) is 00 00 00 01.
StoredNumber dword(uint32_t v, bool big_endian = false) {
  StoredNumber n{{}, big_endian};
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 8 * (3 - i) : 8 * i;
    n.bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  return n;
}

// Only digits are accepted, with at most one leading plus and a value up to 2^32 - 1. Whitespace,
// a minus, hex, a lone plus, the empty string and 4294967296 all give nullopt.
TEST(ParseSettingsNumber, UnsignedDecimalWithOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0u},
      {"1", 1u},
      {"+1", 1u},
      {"22000", 22000u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_settings_number(c.text), c.value) << c.text;
}

// A TaskbarAl of 0 or 1 decides by itself, whatever the build. Any other value, or one that does
// not parse, passes on to the second source and then to the build. Builds 22000 and 22621 mean
// centred and 19045 does not, while an unreadable build or nothing stored at all means centred.
TEST(TaskbarIconsCentered, AlignmentValuesAndTheBuildDefault) {
  using S = SettingsScope;
  struct Case {
    const char* name;
    std::optional<StoredValue> al;      // TaskbarAl under Advanced
    std::optional<std::string> second;  // SystemSettings_DesktopTaskbar_Al
    std::optional<std::string> build;   // CurrentBuildNumber
    bool centered;
  } cases[] = {
      {"nothing stored (this platform)", {}, {}, {}, true},
      {"dword 0", dword(0), {}, {}, false},
      {"dword 1", dword(1), {}, "19045", true},
      {"big-endian dword 0", dword(0, true), {}, {}, false},
      {"big-endian dword 1", dword(1, true), {}, "19045", true},
      {"text 1", std::string("1"), {}, "19045", true},
      {"text 0", std::string("0"), {}, {}, false},
      {"text 2 falls back to the build", std::string("2"), {}, "19045", false},
      {"dword 2 falls back to the build", dword(2), {}, "22621", true},
      {"bytes of another length read as text", StoredNumber{{'0'}, false}, {}, {}, false},
      {"second source when the first is missing", {}, "0", {}, false},
      {"second source when the first does not parse", std::string("x"), "0", {}, false},
      {"build 22000 without alignment", {}, {}, "22000", true},
      {"build 19045 without alignment", {}, {}, "19045", false},
      {"unreadable build", {}, {}, "22000a", true},
  };
  // A fresh source for each case, so no value carries over to the next. The build is stored in
  // machine scope and both alignment values in user scope.
  for (const Case& c : cases) {
    MapSource source;
    if (c.al) source.put(S::kUser, kAdvanced, "TaskbarAl", *c.al);
    if (c.second) source.put(S::kUser, kAlignment, "SystemSettings_DesktopTaskbar_Al", *c.second);
    if (c.build) source.put(S::kMachine, kVersion, "CurrentBuildNumber", *c.build);
    EXPECT_EQ(taskbar_icons_centered(source), c.centered) << c.name;
  }
  // no_taskbar_settings() must answer centred, like a MapSource with nothing stored.
  EXPECT_TRUE(taskbar_icons_centered(no_taskbar_settings()));
}

}  // namespace
}  // namespace zorvane::taskbar
