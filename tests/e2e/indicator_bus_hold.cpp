#include "indicator_bus_hold.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstring>
#include <mutex>
#include <optional>

namespace zorvane::testing {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

using BusGet = void (*)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);
using BusWatchName = guint (*)(GBusType, const gchar*, GBusNameWatcherFlags,
                               GBusNameAppearedCallback, GBusNameVanishedCallback, gpointer,
                               GDestroyNotify);

BusGet real_bus_get() {
  static const auto real = reinterpret_cast<BusGet>(dlsym(RTLD_NEXT, "g_bus_get"));
  return real;
}

BusWatchName real_bus_watch_name() {
  static const auto real = reinterpret_cast<BusWatchName>(dlsym(RTLD_NEXT, "g_bus_watch_name"));
  return real;
}

// Whether `code` lies in the indicator library: its callbacks name who is calling.
bool in_indicator_library(const void* code) {
  Dl_info info;
  if (code == nullptr || dladdr(code, &info) == 0 || info.dli_fname == nullptr) return false;
  return std::strstr(info.dli_fname, "libayatana-appindicator") != nullptr;
}

struct HeldRequest {
  GBusType type;
  GCancellable* cancellable;
  GAsyncReadyCallback callback;
  gpointer data;
};

std::mutex mu;
bool armed = false;               // guarded by mu
std::optional<HeldRequest> held;  // guarded by mu
bool reported_held = false;       // guarded by mu
bool library_answered = false;    // guarded by mu

// The library's answer to the request sent on, then a note that it has run.
void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<HeldRequest*>(data);
  request->callback(source, result, request->data);
  delete request;
  std::lock_guard lock(mu);
  library_answered = true;
}

// Sends on the held request when `owner` (the user data the library passes with its calls, the
// indicator itself) made it, or whoever made it when `owner` is null.
void send_held_request(gpointer owner) {
  std::optional<HeldRequest> request;
  {
    std::lock_guard lock(mu);
    if (!held || (owner != nullptr && held->data != owner)) return;
    request.swap(held);
  }
  if (request) {
    real_bus_get()(request->type, request->cancellable, on_answer, new HeldRequest(*request));
  }
}

// The library's watch of the watcher's name, with its handlers.
struct LibraryWatch {
  GBusNameAppearedCallback appeared;
  GBusNameVanishedCallback vanished;
  gpointer data;
  GDestroyNotify destroy;
};

void on_appeared(GDBusConnection* connection, const gchar* name, const gchar* owner,
                 gpointer data) {
  auto* watch = static_cast<LibraryWatch*>(data);
  {
    std::lock_guard lock(mu);
    // Only the watch of the indicator whose request is held: another indicator still alive
    // hears of the watcher too.
    if (held && held->data == watch->data) reported_held = true;
  }
  if (watch->appeared != nullptr) watch->appeared(connection, name, owner, watch->data);
  send_held_request(watch->data);
}

void on_vanished(GDBusConnection* connection, const gchar* name, gpointer data) {
  auto* watch = static_cast<LibraryWatch*>(data);
  if (watch->vanished != nullptr) watch->vanished(connection, name, watch->data);
}

void free_watch(gpointer data) {
  auto* watch = static_cast<LibraryWatch*>(data);
  if (watch->destroy != nullptr) watch->destroy(watch->data);
  delete watch;
}

}  // namespace

IndicatorBusHold::IndicatorBusHold() {
  std::lock_guard lock(mu);
  armed = true;
  reported_held = false;
  library_answered = false;
}

IndicatorBusHold::~IndicatorBusHold() {
  {
    std::lock_guard lock(mu);
    armed = false;
  }
  send_held_request(nullptr);
}

bool IndicatorBusHold::reported_while_held() const {
  std::lock_guard lock(mu);
  return reported_held;
}

bool IndicatorBusHold::answered() const {
  std::lock_guard lock(mu);
  return library_answered;
}

}  // namespace zorvane::testing

using zorvane::testing::HeldRequest;
using zorvane::testing::LibraryWatch;

extern "C" void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
                          gpointer data) {
  namespace t = zorvane::testing;
  if (t::in_indicator_library(reinterpret_cast<const void*>(callback))) {
    std::lock_guard lock(t::mu);
    if (t::armed && !t::held) {
      t::armed = false;
      t::held = HeldRequest{type, cancellable, callback, data};
      return;
    }
  }
  t::real_bus_get()(type, cancellable, callback, data);
}

extern "C" guint g_bus_watch_name(GBusType type, const gchar* name, GBusNameWatcherFlags flags,
                                  GBusNameAppearedCallback appeared,
                                  GBusNameVanishedCallback vanished, gpointer data,
                                  GDestroyNotify destroy) {
  namespace t = zorvane::testing;
  if (std::strcmp(name, t::kWatcherName) != 0 ||
      !t::in_indicator_library(reinterpret_cast<const void*>(appeared))) {
    return t::real_bus_watch_name()(type, name, flags, appeared, vanished, data, destroy);
  }
  return t::real_bus_watch_name()(type, name, flags, t::on_appeared, t::on_vanished,
                                  new LibraryWatch{appeared, vanished, data, destroy},
                                  t::free_watch);
}
