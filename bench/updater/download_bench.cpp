// Times the two large transfers of the program against a loopback HTTPS server: the download
// of an installer of N MiB (verified and written to the private folder) and the refresh of a
// price list near its 1 MiB cap, and reports the process's peak resident memory.
//
//   zorvane-bench-updater [--mib N] [--runs R]
//
// Prints one line per transfer with the minimum and median wall time over R runs in
// milliseconds, then the peak resident set in MiB (the installer is held whole in memory, so
// the peak should stay near the served copy plus one downloaded copy above the baseline).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "net/tls_test_server.h"
#include "pricing/pricing_state.h"
#include "refresh/price_refresh.h"
#include "testing/testing.h"
#include "updater/download.h"
#include "updater/update_test_support.h"

namespace {

using namespace zorvane;
using Clock = std::chrono::steady_clock;

// The built-in list padded with blanks to just under the 1 MiB cap.
std::string large_price_list() {
  std::string list = testing::read_file(std::filesystem::path(ZORVANE_BENCH_SOURCE_DIR) /
                                        "resources/pricing/bundled-pricing.json");
  if (list.size() < refresh::kPriceListCap)
    list.append(refresh::kPriceListCap - list.size() - 1, ' ');
  return list;
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s min %8.1f ms  median %8.1f ms  (%zu runs)\n", name, ms.front(),
              ms[ms.size() / 2], ms.size());
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  long mib = 128;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  testing::TempDir dir;
  std::string installer = "#!/bin/sh\n";
  installer.resize(static_cast<size_t>(mib) * 1024 * 1024, 'x');
  const std::string manifest = updater::test::manifest_json(installer);
  const std::string price_list = large_price_list();
  const long baseline = peak_rss_mib();

  testing::TlsTestServer server(
      dir.path(), [&](const testing::HttpRequest& r, testing::ServerConnection& c) {
        if (r.target == "/release.json") {
          c.send(testing::http_response(200, "OK", {"Content-Type: application/json"}, manifest));
        } else if (r.target == "/pricing.json") {
          c.send(testing::http_response(200, "OK", {"Content-Type: application/json"}, price_list));
        } else {
          c.send(testing::http_response(200, "OK", {}, installer));
        }
      });
  const net::Service service{server.origin(), server.ca_file()};

  std::vector<double> download_ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    Result<updater::DownloadResult> r =
        updater::download_update("0.2.26", service, dir.path() / "update");
    download_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!r.ok()) {
      std::fprintf(stderr, "download failed: %s\n", r.error().message.c_str());
      return 1;
    }
  }
  const long after_download = peak_rss_mib();

  Result<pricing::PricingStore> store =
      pricing::load_pricing_state(dir.path() / "pricing-cache.json");
  if (!store.ok()) return 1;
  std::vector<double> refresh_ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    Status s = refresh::fetch_cloud_price_list(*store, service);
    refresh_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!s.ok()) {
      std::fprintf(stderr, "refresh failed: %s\n", s.error().message.c_str());
      return 1;
    }
  }

  char name[64];
  std::snprintf(name, sizeof name, "download_update %ld MiB", mib);
  report(name, download_ms);
  report("price-list refresh ~1 MiB", refresh_ms);
  std::printf("peak RSS: %ld MiB before the server, %ld MiB after the downloads, %ld MiB at end\n",
              baseline, after_download, peak_rss_mib());
  return 0;
}
