// Deletes its own file, then enables start at logon and prints the answer: the test runs a
// copy of it to see how a program file deleted since the start is treated.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "platform/autostart/autostart.h"

int main() {
  if (unlink(std::filesystem::read_symlink("/proc/self/exe").c_str()) != 0) return 2;
  zorvane::Status status = zorvane::platform::autostart::sync_autostart(true);
  std::cout << (status.ok() ? "ok" : status.error().message) << std::endl;
  return 0;
}
