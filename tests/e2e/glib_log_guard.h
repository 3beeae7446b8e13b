// The GLib criticals and warnings a test caused: a failed g_return_if_fail() in a library we
// call is a bug of ours or of the order we drive it in, even when the test's own checks pass.
// The first GlibLogGuard of the process installs GLib's log writer (which a process may set
// only once) and keeps it; every message still reaches GLib's default writer. Thread-safe.
#ifndef ZORVANE_TESTS_E2E_GLIB_LOG_GUARD_H_
#define ZORVANE_TESTS_E2E_GLIB_LOG_GUARD_H_

#include <cstddef>
#include <string>
#include <vector>

namespace zorvane::testing {

class GlibLogGuard {
 public:
  GlibLogGuard();
  GlibLogGuard(const GlibLogGuard&) = delete;
  GlibLogGuard& operator=(const GlibLogGuard&) = delete;

  // The criticals and warnings logged since this guard was made, each "DOMAIN-LEVEL: message".
  std::vector<std::string> complaints() const;

 private:
  size_t start_;
};

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_GLIB_LOG_GUARD_H_
