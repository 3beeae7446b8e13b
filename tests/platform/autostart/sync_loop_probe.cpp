// Enables start at logon for the program and folder it is given, ROUNDS times in a row, and
// prints "ok" or the first failure: the test runs several at once to see that writers in
// different processes never get in each other's way.
#include <cstdlib>
#include <iostream>

#include "platform/autostart/autostart.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const zorvane::platform::autostart::Location location{argv[1], argv[2]};
  const int rounds = std::atoi(argv[3]);
  for (int i = 0; i < rounds; ++i) {
    zorvane::Status status = zorvane::platform::autostart::sync_autostart(true, location);
    if (!status.ok()) {
      std::cout << status.error().message << std::endl;
      return 1;
    }
  }
  std::cout << "ok" << std::endl;
  return 0;
}
