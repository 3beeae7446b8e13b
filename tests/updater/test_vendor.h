// A loopback vendor for the updater's tests: the manifest at /release.json and one installer
// answer for every other path, both replaceable while it runs, and an installer answer that
// can be held back to keep a download waiting. Thread-safe.
#ifndef ZORVANE_TESTS_UPDATER_TEST_VENDOR_H_
#define ZORVANE_TESTS_UPDATER_TEST_VENDOR_H_

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "net/endpoints.h"
#include "net/tls_test_server.h"
#include "updater/update_test_support.h"

namespace zorvane::updater::test {

class Vendor {
 public:
  explicit Vendor(const std::filesystem::path& dir)
      : server_(dir, [this](const testing::HttpRequest& r, testing::ServerConnection& c) {
          serve(r, c);
        }) {
    set_release(test::installer_bytes());
  }

  // Publishes `installer` under the manifest's fields; the download answers with it.
  void set_release(const std::string& installer, ManifestFields fields = {}) {
    std::lock_guard lock(mu_);
    manifest_ = manifest_json(installer, std::move(fields));
    installer_response_ =
        testing::http_response(200, "OK", {"Content-Type: application/octet-stream"}, installer);
  }
  void set_manifest(std::string json) {
    std::lock_guard lock(mu_);
    manifest_ = std::move(json);
  }
  void set_installer_response(std::string response) {
    std::lock_guard lock(mu_);
    installer_response_ = std::move(response);
  }
  // The installer's answer waits until release_installer() (or the server's end).
  void hold_installer() { held_ = true; }
  void release_installer() {
    held_ = false;
    std::lock_guard lock(mu_);
    released_.notify_all();
  }
  int installer_requests() const {
    int n = 0;
    for (const testing::HttpRequest& r : server_.requests()) n += r.target != "/release.json";
    return n;
  }
  // Signalled once a held installer request has arrived.
  std::future<void> installer_requested() { return requested_.get_future(); }

  net::Service service() const { return net::Service{server_.origin(), server_.ca_file()}; }
  testing::TlsTestServer& server() { return server_; }

 private:
  void serve(const testing::HttpRequest& r, testing::ServerConnection& c) {
    std::string response;
    {
      std::unique_lock lock(mu_);
      if (r.target == "/release.json") {
        response = testing::http_response(200, "OK", {"Content-Type: application/json"}, manifest_);
      } else {
        if (held_) {
          requested_.set_value();
          released_.wait_for(lock, std::chrono::seconds(60), [&] { return !held_.load(); });
        }
        response = installer_response_;
      }
    }
    c.send(response);
  }

  std::mutex mu_;
  std::condition_variable_any released_;
  std::atomic<bool> held_{false};
  std::promise<void> requested_;
  std::string manifest_;            // guarded by mu_
  std::string installer_response_;  // guarded by mu_
  testing::TlsTestServer server_;   // last: its threads use the members above
};

}  // namespace zorvane::updater::test

#endif  // ZORVANE_TESTS_UPDATER_TEST_VENDOR_H_
