// Times the pricing work of one dashboard query: equivalent_cost over N receipts with the
// model names and time stamps the Codex CLI writes, priced by the built-in list; and the
// reading of the built-in list itself. Prints the best and median of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pricing/bundled_catalog.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"

namespace {

using namespace zorvane;
using Clock = std::chrono::steady_clock;

// The inputs equivalent_cost takes for one receipt; a receipt with no model keeps `model` empty.
struct Receipt {
  std::optional<std::string> model;
  records::TokenUsage usage;
  std::string completed_at;
};

// Builds the receipts the same way on every run: models cycle through the twelve names, and every
// index divisible by 97 (including 0) gets no model.
std::vector<Receipt> make_receipts(size_t count) {
  const char* models[] = {"gpt-5",         "gpt-5.2-codex", "gpt-5-mini",    "gpt-5.6",
                          "gpt-5.2-codex", "gpt-5",         "deepseek-chat", "openai/GPT-5",
                          "glm-4.7",       "unknown-model", "gpt-5.3-codex", "claude-sonnet-5-5"};
  std::vector<Receipt> receipts;
  receipts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    Receipt r;
    if (i % 97 != 0) r.model = models[i % (sizeof models / sizeof *models)];
    int64_t input = 1'000 + static_cast<int64_t>(i % 50'000);
    int64_t cached = input / 3;
    int64_t output = 200 + static_cast<int64_t>(i % 3'000);
    // For i = 1 this gives 1001, 333, 0, 201, 50, 1202.
    r.usage = {input, cached, 0, output, output / 4, input + output};
    char at[40];
    // Month 1 + i % 12 and day 1 + i % 28 always form a real date. For i = 13 this gives
    // "2026-02-14T13:13:31.013Z".
    std::snprintf(at, sizeof at, "2026-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(1 + i % 12), static_cast<int>(1 + i % 28),
                  static_cast<int>(i % 24), static_cast<int>(i % 60),
                  static_cast<int>((i * 7) % 60), static_cast<int>(i % 1000));
    r.completed_at = at;
    receipts.push_back(std::move(r));
  }
  return receipts;
}

// Times `rounds` calls of `run` and sorts them: best is the first entry and median is entry size /
// 2. Callers pass 15 or 30, so the vector is never empty.
template <typename F>
void report(const char* what, int rounds, F&& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-48s best %8.3f ms  median %8.3f ms  (%d rounds)\n", what, ms.front(),
              ms[ms.size() / 2], rounds);
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 100'000;
  // Stops one short of argc, so a trailing --receipts with no value is ignored; a non-numeric
  // value parses as 0 receipts.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--receipts") == 0) count = std::strtoull(argv[i + 1], nullptr, 10);
  }
  auto bundled = pricing::load_bundled_catalog();
  if (!bundled.ok()) {
    std::fprintf(stderr, "%s\n", bundled.error().message.c_str());
    return 1;
  }
  const pricing::Catalog& catalog = **bundled;
  std::vector<Receipt> receipts = make_receipts(count);

  // `sink` collects every result so the work is observed, and it is printed as the checksum.
  // `priced` counts across all 15 rounds, hence the division by 15 below.
  double sink = 0;
  size_t priced = 0;
  std::string label = "equivalent_cost x " + std::to_string(count);
  report(label.c_str(), 15, [&] {
    for (const Receipt& r : receipts) {
      pricing::EquivalentCost cost =
          pricing::equivalent_cost(catalog, r.model, r.usage, r.completed_at);
      if (cost.amount) {
        sink += *cost.amount;
        ++priced;
      }
    }
  });
  // Parses the raw built-in bytes on each round, apart from the catalog loaded once above.
  report("parse_catalog (built-in list)", 30, [&] {
    auto parsed = pricing::parse_catalog(pricing::bundled_catalog_bytes());
    sink += parsed.ok() ? 1 : 0;
  });
  std::printf("priced %zu of %zu per round (checksum %.6f)\n", priced / 15, count, sink);
  return 0;
}
