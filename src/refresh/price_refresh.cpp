/*
 * Downloads the price list over HTTPS and hands it to the pricing state, either once on request or
 * again and again on a timer. PriceListBody checks the response head and caps the body as chunks
 * arrive. attempt turns each kind of request failure into a fixed text, and fetch_cloud_price_list
 * records any failure in the store. refresh_pricing always emits the update event afterwards. The
 * loop keeps its state in a shared object that each timer callback holds, so a callback still
 * queued after the loop is gone finds it stopped and does nothing.
 */
#include "refresh/price_refresh.h"

#include <condition_variable>

#include "net/https_client.h"
#include "net/status_reason.h"
#include "util/text.h"

namespace zorvane::refresh {
namespace {

// Reads the price list into one buffer, refusing it at the first sign of trouble.
class PriceListBody : public net::ResponseHandler {
 public:
  // Rejects the response before any body is read when the status is not 200, the media type is not
  // JSON, or the declared length is over the cap.
  Status on_head(const net::ResponseHead& head) override {
    if (head.status != 200) {
      return make_error(text::format(kBadStatus, {net::status_text(head.status)}));
    }
    if (net::media_type(head.content_type) != "application/json") {
      return make_error(std::string(kNotJson));
    }
    if (head.content_length && *head.content_length > kPriceListCap) {
      return make_error(std::string(kTooLarge));
    }
    return {};
  }
  Status on_chunk(std::string_view bytes) override {
    // Checks the cap again for each chunk because the declared length may be missing; a body of
    // exactly kPriceListCap bytes is kept and one more byte is refused.
    if (body_.size() + bytes.size() > kPriceListCap) return make_error(std::string(kTooLarge));
    body_.append(bytes);
    return {};
  }
  const std::string& body() const { return body_; }

 private:
  std::string body_;
};

Status attempt(const pricing::PricingStore& store, const net::Service& service,
               std::chrono::seconds timeout) {
  net::ClientOptions options;
  options.total_timeout = timeout;
  options.ca_bundle = service.ca_bundle;
  ZV_ASSIGN_OR_RETURN(net::HttpsClient client, net::HttpsClient::create(std::move(options)));
  Result<std::string> address = net::service_address(service, kPriceListPath);
  if (!address.ok()) return make_error(std::string(kUnreachable));

  PriceListBody handler;
  if (std::optional<net::RequestFailure> failure =
          client.get(*address, {"Cache-Control: no-cache"}, handler)) {
    // A refused request passes its own message on, while no response and a broken body get fixed
    // texts.
    switch (failure->kind) {
      case net::RequestFailure::Kind::kNoResponse:
        return make_error(std::string(kUnreachable));
      case net::RequestFailure::Kind::kBody:
        return make_error(std::string(kInterrupted));
      case net::RequestFailure::Kind::kRefused:
        return make_error(std::move(failure->message));
    }
  }
  // Only a complete body reaches the catalog, and the catalog's own result is what the caller
  // gets.
  return pricing::apply_cloud_catalog(store, handler.body());
}

}  // namespace

Status fetch_cloud_price_list(const pricing::PricingStore& store, const net::Service& service,
                              std::chrono::seconds timeout) {
  Status result = attempt(store, service, timeout);
  // Only a failed attempt is recorded here.
  if (!result.ok()) pricing::record_refresh_error(store, result.error().message);
  return result;
}

Status refresh_pricing(const pricing::PricingStore& store, shell::EventSink& events,
                       const net::Service& service) {
  Status result = fetch_cloud_price_list(store, service);
  events.emit(kPricingUpdatedEvent, "null");
  return result;
}

struct PriceRefreshLoop::Shared : std::enable_shared_from_this<Shared> {
  Shared(Runtime& runtime, shell::EventSink& events, pricing::PricingStore store,
         net::Service service, std::chrono::steady_clock::duration interval)
      : runtime(runtime),
        events(events),
        store(std::move(store)),
        service(std::move(service)),
        interval(interval) {}

  void schedule(std::chrono::steady_clock::duration delay) {
    std::lock_guard lock(mu);
    if (stopped) return;
    // Replacing the handle from inside its own run is fine: cancelling never waits.
    timer = runtime.after(delay, [self = shared_from_this()] { self->run_once(); });
  }

  // The lock is released during the refresh so stop can take it, cancel the timer and wait on
  // idle. The next attempt is scheduled only after this one ends, so the loop's own attempts never
  // overlap.
  void run_once() {
    {
      std::lock_guard lock(mu);
      if (stopped) return;
      running = true;
    }
    // The outcome is already in the pricing state; the loop goes on whatever it was.
    (void)refresh_pricing(store, events, service);
    {
      std::lock_guard lock(mu);
      running = false;
    }
    idle.notify_all();
    // schedule checks stopped again, so after stop this schedules nothing.
    schedule(interval);
  }

  void stop() {
    std::unique_lock lock(mu);
    stopped = true;
    if (timer) timer->cancel();
    // The wait releases mu so a running attempt can clear running and notify; once it returns, no
    // attempt of this loop is in progress.
    idle.wait(lock, [&] { return !running; });
    timer.reset();
  }

  Runtime& runtime;
  shell::EventSink& events;
  const pricing::PricingStore store;
  const net::Service service;
  const std::chrono::steady_clock::duration interval;

  std::mutex mu;
  std::condition_variable idle;
  bool started = false;                   // guarded by mu
  bool stopped = false;                   // guarded by mu
  bool running = false;                   // guarded by mu
  std::unique_ptr<Runtime::Timer> timer;  // guarded by mu
};

PriceRefreshLoop::PriceRefreshLoop(Runtime& runtime, shell::EventSink& events,
                                   pricing::PricingStore store, net::Service service,
                                   std::chrono::steady_clock::duration interval)
    : shared_(std::make_shared<Shared>(runtime, events, std::move(store), std::move(service),
                                       interval)) {}

PriceRefreshLoop::~PriceRefreshLoop() { shared_->stop(); }

void PriceRefreshLoop::start() {
  {
    std::lock_guard lock(shared_->mu);
    // Only the first call schedules; the zero delay has the runtime run the first attempt at once.
    if (shared_->started) return;
    shared_->started = true;
  }
  shared_->schedule(std::chrono::steady_clock::duration::zero());
}

}  // namespace zorvane::refresh
