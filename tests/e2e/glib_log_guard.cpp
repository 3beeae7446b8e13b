/*
 * Records GLib criticals and warnings through a log writer installed once per process, appending
 * each one as "domain-LEVEL: message" to a shared list under a mutex. Each guard notes the list's
 * length when made, so complaints() returns only later entries; every message still goes on to
 * GLib's default writer.
 */
#include "glib_log_guard.h"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace zorvane::testing {
namespace {

std::mutex mu;
std::vector<std::string> complaints_seen;  // guarded by mu

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const GLogLevelFlags kind = static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK);
  if (kind == G_LOG_LEVEL_CRITICAL || kind == G_LOG_LEVEL_WARNING) {
    std::string domain = "?";
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      // GLib gives a nul-terminated text field a negative length, so fields with a length of zero
      // or more are skipped.
      if (fields[i].length >= 0 || fields[i].value == nullptr) continue;  // not a text
      const char* text = static_cast<const char*>(fields[i].value);
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text;
      if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text;
    }
    std::lock_guard lock(mu);
    complaints_seen.push_back(
        domain + (kind == G_LOG_LEVEL_CRITICAL ? "-CRITICAL: " : "-WARNING: ") + message);
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

GlibLogGuard::GlibLogGuard() {
  // A function-local static is initialized only once, even with concurrent first calls, so later
  // guards never reinstall the writer.
  static const bool installed = [] {
    g_log_set_writer_func(write, nullptr, nullptr);
    return true;
  }();
  (void)installed;
  std::lock_guard lock(mu);
  start_ = complaints_seen.size();
}

std::vector<std::string> GlibLogGuard::complaints() const {
  std::lock_guard lock(mu);
  // The list only grows, so start_ stays a valid offset.
  return {complaints_seen.begin() + static_cast<std::ptrdiff_t>(start_), complaints_seen.end()};
}

}  // namespace zorvane::testing
