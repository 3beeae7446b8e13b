// zorvane-driver refresh-pricing --data DIR: one price-list refresh as the command runs it,
// with the pricing state of the ledger folder DIR (its pricing-cache.json). Prints the
// "pricing-updated" event line, then null; a failure is its text on stderr.
#include <cstdio>

#include "driver/command.h"
#include "refresh/price_refresh.h"
#include "shell/headless_desktop.h"

namespace zorvane::refresh {
namespace {

int refresh_pricing_command(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  std::optional<std::string> data = args.get("data");
  if (!data) return driver::fail("usage: refresh-pricing --data DIR");
  Result<pricing::PricingStore> store =
      pricing::load_pricing_state(std::filesystem::path(*data) / pricing::kCacheFileName);
  if (!store.ok()) return driver::fail(store.error().message);
  shell::HeadlessDesktop desktop(stdout);
  Status result = refresh_pricing(*store, desktop);
  if (!result.ok()) return driver::fail(result.error().message);
  driver::print_line("null");
  return 0;
}

}  // namespace

ZORVANE_DRIVER_COMMAND("refresh-pricing", "--data DIR", refresh_pricing_command);

}  // namespace zorvane::refresh
