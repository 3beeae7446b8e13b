/*
 * A command registry and argument helpers for the driver. register_command fills a function-local
 * static map during static initialization, and commands() reads that map afterwards. The map lives
 * inside a function so it exists before any registering initializer in another file runs. Args
 * answers option lookups and decimal parsing over what parse_args split from argv. The print and
 * fail helpers write whole flushed lines to stdout or stderr.
 */
#include "driver/command.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "util/text.h"

namespace zorvane::driver {

namespace {
std::map<std::string, CommandInfo>& registry() {
  static std::map<std::string, CommandInfo> table;
  return table;
}
}  // namespace

bool register_command(CommandInfo info) {
  // The name is copied out before info is moved into the map.
  std::string name = info.name;
  // A duplicate name keeps the first entry and answers false.
  return registry().emplace(std::move(name), std::move(info)).second;
}

const std::map<std::string, CommandInfo>& commands() { return registry(); }

std::optional<std::string> Args::get(std::string_view name) const {
  // options is a multimap, so for a repeated option find returns one of its values, not
  // necessarily the last.
  auto it = options.find(std::string(name));
  if (it == options.end()) return std::nullopt;
  return it->second;
}

bool Args::has(std::string_view name) const { return options.count(std::string(name)) > 0; }

Result<uint32_t> Args::number(std::string_view name, std::optional<uint32_t> fallback,
                              uint32_t min) const {
  std::optional<std::string> text = get(name);
  if (!text) {
    if (fallback) return *fallback;
    return make_error(text::format("--{} N is required", {name}));
  }
  uint32_t value = 0;
  // from_chars takes no sign or spaces and reports overflow above 4294967295. end must reach the
  // text's end, so "12x" fails. "0" with min 1 fails the range check.
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < min) {
    return make_error(text::format("invalid --{} {}: expected {} to 4294967295",
                                   {name, *text, std::to_string(min)}));
  }
  return value;
}

Args parse_args(int argc, char** argv, std::initializer_list<std::string_view> flags) {
  Args args;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    // Only text longer than "--" is an option; a bare "--" becomes positional. A non-flag option
    // takes the next argv entry as its value even if that entry starts with "--". As the last
    // entry it gets "".
    if (a.size() > 2 && a.substr(0, 2) == "--") {
      std::string name(a.substr(2));
      bool is_flag = false;
      for (auto f : flags) is_flag = is_flag || f == name;
      if (!is_flag && i + 1 < argc) {
        args.options.emplace(name, argv[++i]);
      } else {
        args.options.emplace(name, "");
      }
    } else {
      args.positional.emplace_back(a);
    }
  }
  return args;
}

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int fail(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return 1;
}

std::string read_stdin() {
  // Reads to end of input; istreambuf_iterator keeps every byte, whitespace included.
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

}  // namespace zorvane::driver
