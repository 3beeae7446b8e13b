// The price-list refresh: `fetch_cloud_price_list` downloads the vendor's list and hands it to
// the pricing state, recording a failure there; `refresh_pricing` is the command's body;
// `PriceRefreshLoop` runs the refresh at start and then six hours after each attempt ended.
// Every attempt, successful or not, ends with the event "pricing-updated" (payload null).
//
// Thread-safe: attempts may overlap (the loop and the command); they meet only under the
// pricing state's write lock.
#ifndef ZORVANE_REFRESH_PRICE_REFRESH_H_
#define ZORVANE_REFRESH_PRICE_REFRESH_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/endpoints.h"
#include "pricing/pricing_state.h"
#include "records/page_events.h"
#include "shell/event_sink.h"
#include "util/result.h"
#include "util/runtime.h"

namespace zorvane::refresh {

inline constexpr std::string_view kPriceListPath = "/pricing.json";
inline constexpr std::chrono::seconds kPriceListTimeout{20};
inline constexpr uint64_t kPriceListCap = 1048576;
inline constexpr std::chrono::seconds kRefreshInterval{21600};

inline constexpr std::string_view kUnreachable = "无法连接官网价格服务";
inline constexpr std::string_view kBadStatus = "官网价格服务返回 HTTP {}";
inline constexpr std::string_view kNotJson = "官网价格服务未返回 JSON";
inline constexpr std::string_view kTooLarge = "价格清单超过 1 MB";
inline constexpr std::string_view kInterrupted = "价格清单下载中断";

// Downloads "/pricing.json" from `service` and applies it to `store`. On failure the text is
// also recorded as the state's error (unless its lock is poisoned). `timeout` bounds the
// whole exchange.
Status fetch_cloud_price_list(const pricing::PricingStore& store, const net::Service& service,
                              std::chrono::seconds timeout = kPriceListTimeout);
inline Status fetch_cloud_price_list(const pricing::PricingStore& store) {
  return fetch_cloud_price_list(store, net::pricing_service());
}

// The `refresh_pricing` command: one attempt, then "pricing-updated" whatever the outcome.
// `events` must outlive the call.
Status refresh_pricing(const pricing::PricingStore& store, shell::EventSink& events,
                       const net::Service& service);
inline Status refresh_pricing(const pricing::PricingStore& store, shell::EventSink& events) {
  return refresh_pricing(store, events, net::pricing_service());
}

// The background refresh: the first attempt as soon as `start` runs, each next one `interval`
// after the previous attempt ended, for as long as the loop lives. No retry, no back-off.
// `runtime` and `events` must outlive the loop; destroying it stops the timer and waits for
// nothing but a running attempt's end.
class PriceRefreshLoop {
 public:
  PriceRefreshLoop(Runtime& runtime, shell::EventSink& events, pricing::PricingStore store,
                   net::Service service = net::pricing_service(),
                   std::chrono::steady_clock::duration interval = kRefreshInterval);
  ~PriceRefreshLoop();
  PriceRefreshLoop(const PriceRefreshLoop&) = delete;
  PriceRefreshLoop& operator=(const PriceRefreshLoop&) = delete;

  // Starts the first attempt; later calls do nothing.
  void start();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zorvane::refresh

#endif  // ZORVANE_REFRESH_PRICE_REFRESH_H_
