// zorvane-driver SUBCOMMAND [ARGS...]: runs one piece of the core without windows.
#include <csignal>
#include <cstdio>
#include <string>

#include "driver/command.h"

int main(int argc, char** argv) {
  // A write to a child that has gone must be an error value, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  const auto& table = zorvane::driver::commands();
  if (argc < 2 || table.find(argv[1]) == table.end()) {
    std::fprintf(stderr, "usage: zorvane-driver SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
    for (const auto& [name, info] : table) {
      std::fprintf(stderr, "  %s%s%s\n", name.c_str(), info.usage.empty() ? "" : " ",
                   info.usage.c_str());
    }
    return argc < 2 ? 2 : 1;
  }
  return table.at(argv[1]).run(argc - 2, argv + 2);
}
