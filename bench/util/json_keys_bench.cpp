// How long reading one object with N distinct keys takes when the last of repeated keys wins
// (what the quota reader asks for), against the floor of reading it with repeats kept (no key
// is compared with another). Prints best-of-runs milliseconds for both.
//
//   zorvane-bench-json-keys [--keys N] [--runs R]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/json_read.h"

namespace {

double best_ms(const std::string& text, zorvane::json::ParseOptions options, int runs) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    zorvane::json::ParseResult parsed = zorvane::json::parse(text, options);
    const auto stop = std::chrono::steady_clock::now();
    if (!parsed.ok()) {
      std::fprintf(stderr, "parse failed: %s\n", parsed.error.text().c_str());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  long keys = 1'000'000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--keys") == 0) keys = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  std::string text = "{";
  for (long k = 0; k < keys; ++k) {
    if (k > 0) text += ',';
    text += "\"key" + std::to_string(k) + "\":" + std::to_string(k);
  }
  text += '}';
  zorvane::json::ParseOptions kept;
  zorvane::json::ParseOptions last_wins;
  last_wins.keep_last_duplicate = true;
  const double floor = best_ms(text, kept, runs);
  const double measured = best_ms(text, last_wins, runs);
  std::printf("%ld keys, %.1f MB: repeats kept (floor) %.1f ms, last repeat wins %.1f ms (%.2fx)\n",
              keys, text.size() / 1e6, floor, measured, measured / floor);
  return 0;
}
