// The application on the headless desktop over a fresh ledger, for the command tests: a
// dispatcher with a scripted quota query, a headless tray whose entries can be read and
// chosen, and helpers to call a command and to wait for import jobs. Thread-compatible.
#ifndef ZORVANE_TESTS_APP_APP_TESTING_H_
#define ZORVANE_TESTS_APP_APP_TESTING_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "app/startup.h"
#include "db/database.h"
#include "db/settings_store.h"
#include "shell/headless_desktop.h"
#include "shell/headless_tray.h"
#include "testing/testing.h"
#include "util/json_read.h"
#include "util/runtime.h"

namespace zorvane::app::testing {

using zorvane::testing::TempDir;

// A snapshot as the app server's answer gives it, observed now.
inline records::UsageSnapshot live_snapshot(double remaining = 63, int64_t resets_at = 1797408181) {
  records::UsageSnapshot s;
  s.observed_at = rfc3339::format_utc_seconds_z(rfc3339::now());
  s.source = std::string(records::kAppServerSource);
  s.limit_id = "codex";
  s.plan_type = "plus";
  s.primary = records::UsageWindow{"primary", 100 - remaining, remaining, 300, resets_at};
  return s;
}

class AppHarness {
 public:
  // The quota query answers what set_quota() gave (at first the failure "no quota") unless
  // `scripted_quota` is false; the Codex home is an empty folder of the harness.
  explicit AppHarness(Services services = default_services(), bool scripted_quota = true)
      : desktop_(std::make_shared<shell::HeadlessDesktop>()),
        runtime_(Runtime::Options{2, 2}),
        codex_home_(dir_ / "codex") {
    std::filesystem::create_directories(codex_home_);
    if (scripted_quota) {
      services.query_live_rate_limits = [this] {
        std::function<Result<records::UsageSnapshot>()> quota;
        {
          std::lock_guard<std::mutex> lock(mu_);
          quota = quota_;
          ++quota_calls_;
        }
        return quota();
      };
    }
    services.build_tray =
        [this](shell::TrayOptions options) -> Result<std::shared_ptr<shell::Tray>> {
      auto tray = std::make_shared<shell::HeadlessTray>(std::move(options));
      std::lock_guard<std::mutex> lock(mu_);
      tray_ = tray;
      return std::shared_ptr<shell::Tray>(tray);
    };
    app_ = std::make_shared<Application>(desktop_, runtime_, std::move(services));
    dispatcher_ = std::make_shared<Dispatcher>(app_);
  }
  ~AppHarness() {
    // Jobs and tasks end before the ledger's folder goes. The application goes first: its
    // price refresh would otherwise schedule its next round after the runtime stopped its
    // timers, and the runtime would wait for that round.
    wait_until_idle();
    dispatcher_.reset();
    app_.reset();
    runtime_.shutdown();
  }

  void set_quota(std::function<Result<records::UsageSnapshot>()> quota) {
    std::lock_guard<std::mutex> lock(mu_);
    quota_ = std::move(quota);
  }
  int quota_calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return quota_calls_;
  }

  // Opens the ledger and registers the state the way the driver does (no threads started).
  std::shared_ptr<AppState> manage() {
    Result<db::Database> database = db::open_database(ledger_path());
    EXPECT_TRUE(database.ok()) << database.error().message;
    Result<std::shared_ptr<AppState>> state = make_app_state(
        *app_, *database, db::load_app_settings(*database).value_or(records::AppSettings{}),
        std::nullopt, codex_home_);
    EXPECT_TRUE(state.ok());
    app_->manage(*state);
    return *state;
  }

  Answer call(const std::string& command, const std::string& args_json = "{}") {
    json::ParseResult args = json::parse(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    return call_and_wait(*dispatcher_, command, std::move(*args.value));
  }

  // Waits until no import job runs.
  void wait_until_idle() {
    std::shared_ptr<AppState> state = app_->state();
    if (state == nullptr) return;
    for (int i = 0; i < 2000; ++i) {
      bool running = false;
      {
        PoisonMutex::Guard lock(state->ingestor_mu);
        running = state->ingestor && state->ingestor->import_running().load();
      }
      if (!running) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the import job did not end";
  }

  // The tray as built (null before start-up built it).
  std::shared_ptr<shell::HeadlessTray> tray() {
    std::lock_guard<std::mutex> lock(mu_);
    return tray_;
  }
  std::vector<shell::TrayItem> tray_items() {
    std::shared_ptr<shell::HeadlessTray> t = tray();
    return t ? t->snapshot().items : std::vector<shell::TrayItem>{};
  }

  std::filesystem::path ledger_path() const { return dir_ / "data" / db::kLedgerFileName; }
  const std::filesystem::path& codex_home() const { return codex_home_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  shell::HeadlessDesktop& desktop() { return *desktop_; }
  Application& app() { return *app_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  Runtime& runtime() { return runtime_; }

 private:
  TempDir dir_;
  std::shared_ptr<shell::HeadlessDesktop> desktop_;
  Runtime runtime_;
  std::filesystem::path codex_home_;
  std::shared_ptr<Application> app_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::mutex mu_;
  std::shared_ptr<shell::HeadlessTray> tray_;  // guarded by mu_
  std::function<Result<records::UsageSnapshot>()> quota_ = [] {
    return Result<records::UsageSnapshot>(make_error("no quota"));
  };                     // guarded by mu_
  int quota_calls_ = 0;  // guarded by mu_
};

// A parsed answer, for field checks.
inline json::Value parsed(const Answer& answer) {
  json::ParseResult r = json::parse(answer.json);
  EXPECT_TRUE(r.ok()) << answer.json;
  return r.ok() ? *r.value : json::Value();
}

}  // namespace zorvane::app::testing

#endif  // ZORVANE_TESTS_APP_APP_TESTING_H_
