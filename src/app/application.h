// The application as the commands see it: the desktop (windows, events, exit), the shared
// asynchronous runtime, the services, the managed AppState (registered once by start-up) and
// the one live-quota query that concurrent dashboards share.
//
// Thread-safe. The desktop and the runtime are borrowed through the Application and must
// outlive every task started on them.
#ifndef ZORVANE_APP_APPLICATION_H_
#define ZORVANE_APP_APPLICATION_H_

#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "app/app_state.h"
#include "app/services.h"
#include "pricing/pricing_state.h"
#include "records/usage_snapshot.h"
#include "refresh/price_refresh.h"
#include "shell/desktop.h"
#include "util/result.h"
#include "util/runtime.h"

namespace zorvane::app {

// One query at a time: a caller that arrives while a query runs waits for that query and gets
// its answer; nothing is kept once it has ended (the next caller starts a fresh one).
class SharedQuery {
 public:
  using Query = std::function<Result<records::UsageSnapshot>()>;
  explicit SharedQuery(Query query) : query_(std::move(query)) {}
  Result<records::UsageSnapshot> run();

 private:
  using Answer = std::shared_future<Result<records::UsageSnapshot>>;
  const Query query_;
  std::mutex mu_;
  std::optional<Answer> in_flight_;  // guarded by mu_
};

class Application {
 public:
  // `runtime` is borrowed and must outlive the application.
  Application(std::shared_ptr<shell::Desktop> desktop, Runtime& runtime, Services services);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  shell::Desktop& desktop() const { return *desktop_; }
  const std::shared_ptr<shell::Desktop>& desktop_handle() const { return desktop_; }
  Runtime& runtime() const { return runtime_; }
  const Services& services() const { return services_; }
  SharedQuery& live_quota() { return live_quota_; }

  // Registers the state; later calls are ignored (the state is never replaced).
  void manage(std::shared_ptr<AppState> state);
  // The managed state, or null before start-up registered it.
  std::shared_ptr<AppState> state() const;

  // Starts the background price refresh (at once, then every six hours) for the life of the
  // application; later calls do nothing.
  void start_price_refresh(const pricing::PricingStore& store);

  // Held by open_workspace from its look-up to its creation, so two calls make one window.
  std::mutex& workspace_mutex() { return workspace_mu_; }

 private:
  const std::shared_ptr<shell::Desktop> desktop_;
  Runtime& runtime_;
  const Services services_;
  SharedQuery live_quota_;
  std::mutex workspace_mu_;
  mutable std::mutex mu_;
  std::shared_ptr<AppState> state_;                           // guarded by mu_
  std::unique_ptr<refresh::PriceRefreshLoop> price_refresh_;  // guarded by mu_
};

}  // namespace zorvane::app

#endif  // ZORVANE_APP_APPLICATION_H_
