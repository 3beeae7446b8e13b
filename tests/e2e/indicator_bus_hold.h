// Puts the tray indicator library's two start-up answers in the order a logon with a panel
// running can give them: the watcher's name reported before the indicator's own session-bus
// connection. An indicator starts both at once (a watch of org.kde.StatusNotifierWatcher and a
// g_bus_get() of its own) and their order is not fixed; while an IndicatorBusHold lives, the
// next g_bus_get() from libayatana-appindicator is held back until that library's name-appeared
// handler for the watcher has returned, then sent on. (The library passes the indicator as
// the user data of both; that ties a watch to its request.)
//
// The test program defines g_bus_get() and g_bus_watch_name() (indicator_bus_hold.cpp); the
// dynamic linker binds the library's calls to these, which pass every call through unchanged
// but the one held. One owning thread: the GTK main thread, which must keep iterating the
// default main context.
#ifndef ZORVANE_TESTS_E2E_INDICATOR_BUS_HOLD_H_
#define ZORVANE_TESTS_E2E_INDICATOR_BUS_HOLD_H_

namespace zorvane::testing {

class IndicatorBusHold {
 public:
  IndicatorBusHold();
  // Sends on a request still held (no watcher was ever reported).
  ~IndicatorBusHold();
  IndicatorBusHold(const IndicatorBusHold&) = delete;
  IndicatorBusHold& operator=(const IndicatorBusHold&) = delete;

  // Whether the library was told of the watcher while its request was held: the order this
  // hold is for really happened.
  bool reported_while_held() const;
  // Whether the library has had its connection, after the request was sent on: it has made
  // of the order whatever it makes of it.
  bool answered() const;
};

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_INDICATOR_BUS_HOLD_H_
