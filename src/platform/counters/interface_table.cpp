/*
 * Builds the interface rows by parsing {proc}/net/dev line by line. Each line with a colon is
 * split into a name and sixteen counters; the first receive and first transmit columns become the
 * byte totals. Each row is then completed from the interface's {sys}/class/net folder, and both
 * trees are read through the same CounterFiles when one is given.
 */
#include "platform/counters/interface_table.h"

#include "platform/counters/counter_file_internal.h"

namespace zorvane::platform::counters {
namespace {

void describe_from_sysfs(const Roots& roots, InterfaceRow& row, CounterFiles* files) {
  std::filesystem::path dir = roots.sys / "class" / "net" / row.name;
  std::error_code ec;
  row.hardware = std::filesystem::exists(dir / "device", ec);
  row.tunnel = std::filesystem::exists(dir / "tun_flags", ec);
  if (auto index = read_attribute(dir / "ifindex", files))
    row.index = parse_u64(*index).value_or(0);
  if (auto type = read_attribute(dir / "type", files)) {
    row.type = static_cast<uint32_t>(parse_u64(*type).value_or(0));
  }
  std::optional<std::string> state = read_attribute(dir / "operstate", files);
  // A missing operstate compares unequal to both strings, so oper_up stays false, as it does for
  // any other state.
  if (state == "up") {
    row.oper_up = true;
  } else if (state == "unknown") {
    row.oper_up = read_attribute(dir / "carrier", files) == "1";
  }
}

}  // namespace

Result<std::optional<std::vector<InterfaceRow>>> read_interface_table(const Roots& roots,
                                                                      CounterFiles* files) {
  std::filesystem::path path = roots.proc / "net" / "dev";
  ZV_ASSIGN_OR_RETURN(std::string text, read_counter_file(path, nullptr, files));
  if (text.empty()) return std::optional<std::vector<InterfaceRow>>();
  std::vector<InterfaceRow> rows;
  rows.reserve(4);
  std::string_view rest = text;
  std::string_view line;
  while (next_line(rest, line)) {
    size_t colon = line.find(':');
    // The two heading lines hold "|" and no colon.
    if (colon == std::string_view::npos) continue;
    std::string_view name_part = line.substr(0, colon);
    // next_word drops the spaces that pad the name before the colon.
    std::string_view name = next_word(name_part);
    if (name.empty()) return unrecognised_layout(path);
    InterfaceRow row;
    row.name = std::string(name);
    std::string_view numbers = line.substr(colon + 1);
    uint64_t value[16];
    // Exactly sixteen numbers are required, and any words after them are not looked at.
    for (uint64_t& v : value) {
      std::optional<uint64_t> n = parse_u64(next_word(numbers));
      if (!n) return unrecognised_layout(path);
      v = *n;
    }
    row.received_bytes = value[0];
    // The eight receive columns come first, so value[8] is the first transmit column, its byte
    // count.
    row.sent_bytes = value[8];
    describe_from_sysfs(roots, row, files);
    rows.push_back(std::move(row));
  }
  return std::optional<std::vector<InterfaceRow>>(std::move(rows));
}

}  // namespace zorvane::platform::counters
