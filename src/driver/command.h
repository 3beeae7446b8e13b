// Subcommands of zorvane-driver, the headless executable through which tests and benchmarks
// drive the real core without windows. Each module adds its own command file and registers
// its subcommands with ZORVANE_DRIVER_COMMAND; main() looks them up by name.
//
// Conventions every subcommand keeps: events go to stdout as one JSON line each
// (`{"event":NAME,"payload":VALUE}`); an answer is one JSON line on stdout; an error is its
// text on stderr with exit status 1.
//
// The table of subcommands is filled before main() runs and only read after: thread-safe to read.
#ifndef ZORVANE_DRIVER_COMMAND_H_
#define ZORVANE_DRIVER_COMMAND_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zorvane::driver {

// The arguments after the subcommand name.
struct Args {
  std::vector<std::string> positional;
  std::multimap<std::string, std::string> options;  // "--name value" or "--flag" (value "")

  std::optional<std::string> get(std::string_view name) const;
  bool has(std::string_view name) const;
  // `--name N`, a decimal number from `min` to 4294967295; `fallback` when the option is
  // absent. Errors: "--{name} N is required" (absent, no fallback), "invalid --{name} {text}:
  // expected {min} to 4294967295".
  Result<uint32_t> number(std::string_view name, std::optional<uint32_t> fallback,
                          uint32_t min = 0) const;
};
// Splits argv into options and positionals. `flags` lists the options that take no value.
Args parse_args(int argc, char** argv, std::initializer_list<std::string_view> flags = {});

// A subcommand answers its exit status.
using CommandFn = int (*)(int argc, char** argv);

struct CommandInfo {
  std::string name;
  // The arguments after the name ("--data DIR [--days N]"), empty for a command that takes none.
  std::string usage;
  CommandFn run;
};

bool register_command(CommandInfo info);
const std::map<std::string, CommandInfo>& commands();

// Prints `text` and a line feed to stdout, flushed.
void print_line(std::string_view text);
// Prints the error on stderr and answers exit status 1.
int fail(std::string_view message);
// Reads all of stdin.
std::string read_stdin();

// The usual end of a subcommand: prints the record a successful `result` holds, as
// `serialize(record, out)` writes it, and answers 0; or fails with the result's error.
template <typename T, typename Serialize>
int answer(const Result<T>& result, Serialize&& serialize) {
  if (!result.ok()) return fail(result.error().message);
  std::string out;
  serialize(*result, out);
  print_line(out);
  return 0;
}

}  // namespace zorvane::driver

#define ZORVANE_DRIVER_COMMAND(name, usage, fn)                                 \
  static const bool ZV_CONCAT_(zv_driver_command_, __LINE__) [[maybe_unused]] = \
      ::zorvane::driver::register_command({name, usage, fn})

#endif  // ZORVANE_DRIVER_COMMAND_H_
