/*
 * Implements the live-quota query that concurrent callers share, and the Application's one-time
 * registrations. SharedQuery::run lets the first caller run the query while any caller arriving
 * meanwhile waits on a shared future of that caller's promise. Application keeps its AppState and
 * price-refresh loop behind one mutex, so each is set at most once.
 */
#include "app/application.h"

namespace zorvane::app {

Result<records::UsageSnapshot> SharedQuery::run() {
  std::promise<Result<records::UsageSnapshot>> promise;
  std::optional<Answer> joined;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (in_flight_) {
      joined = *in_flight_;
    } else {
      // The future is taken from this caller's promise before the lock is released, so a joiner
      // always finds something to wait on; this caller now owns the query.
      in_flight_ = promise.get_future().share();
    }
  }
  if (joined) return joined->get();
  Result<records::UsageSnapshot> answer = query_();
  {
    // Forgotten before it is answered: a caller arriving from now on starts its own query.
    std::lock_guard<std::mutex> lock(mu_);
    in_flight_.reset();
  }
  // Joiners that copied the shared future before the reset still get this answer.
  promise.set_value(answer);
  return answer;
}

Application::Application(std::shared_ptr<shell::Desktop> desktop, Runtime& runtime,
                         Services services)
    : desktop_(std::move(desktop)),
      runtime_(runtime),
      services_(std::move(services)),
      live_quota_(services_.query_live_rate_limits) {}

Application::~Application() = default;

void Application::start_price_refresh(const pricing::PricingStore& store) {
  std::lock_guard<std::mutex> lock(mu_);
  if (price_refresh_ != nullptr) return;
  // The loop borrows the runtime and the desktop, which is why both must outlive the application.
  price_refresh_ = std::make_unique<refresh::PriceRefreshLoop>(runtime_, *desktop_, store);
  price_refresh_->start();
}

void Application::manage(std::shared_ptr<AppState> state) {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == nullptr) state_ = std::move(state);
}

std::shared_ptr<AppState> Application::state() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_;
}

}  // namespace zorvane::app
