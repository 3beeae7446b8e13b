// The live watcher on a thread of the test, with waits on what it has sent and read.
#ifndef ZORVANE_TESTS_INGEST_RUNNING_WATCHER_H_
#define ZORVANE_TESTS_INGEST_RUNNING_WATCHER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ingest/live_watcher.h"
#include "ingest_testing.h"
#include "testing/testing.h"

namespace zorvane::ingest::testing {

// How long a wait for the watcher may take before the test fails.
constexpr std::chrono::seconds kWait{20};

// Runs the watcher on its own thread for the life of the object.
class RunningWatcher {
 public:
  explicit RunningWatcher(IngestEnv& env)
      : env_(env), stop_(std::make_shared<std::atomic<bool>>(false)) {
    thread_ = std::thread(run_session_log_watcher, env.ingestor(), stop_,
                          ChangeHandled([this](const std::vector<std::filesystem::path>& paths) {
                            std::lock_guard<std::mutex> lock(mu_);
                            handled_.insert(paths.begin(), paths.end());
                            passes_.push_back(paths);
                            handled_changed_.notify_all();
                          }));
  }
  ~RunningWatcher() {
    stop_->store(true);
    thread_.join();
  }
  // Waits until `count` events named `name` were sent.
  bool wait_for(std::string_view name, size_t count) {
    return env_.desktop().wait_for(
        [&](const std::vector<shell::RecordedEvent>& events) {
          size_t n = 0;
          for (const auto& e : events) n += e.name == name;
          return n >= count;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
  }
  // Waits until the watcher has handled every change made before this call: the notifier
  // keeps their order, so a marker file made now in the watched `folder` is handled after
  // them. (The marker is no log: the watcher passes over it.)
  bool wait_until_read(const std::filesystem::path& folder) {
    const auto marker = folder / ("read-marker-" + std::to_string(++markers_));
    zorvane::testing::write_file(marker, "");
    std::unique_lock<std::mutex> lock(mu_);
    return handled_changed_.wait_for(lock, kWait, [&] { return handled_.count(marker) > 0; });
  }
  // The paths the watcher told of after each of its passes so far, pass after pass.
  std::vector<std::vector<std::filesystem::path>> passes() {
    std::lock_guard<std::mutex> lock(mu_);
    return passes_;
  }

 private:
  IngestEnv& env_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::mutex mu_;
  std::condition_variable handled_changed_;
  std::set<std::filesystem::path> handled_;                 // guarded by mu_
  std::vector<std::vector<std::filesystem::path>> passes_;  // guarded by mu_
  int markers_ = 0;
  std::thread thread_;
};

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_RUNNING_WATCHER_H_
