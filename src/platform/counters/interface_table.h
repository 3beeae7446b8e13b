// The network interface table: one row per interface of {proc}/net/dev, with what
// {sys}/class/net tells about it. Thread-safe.
#ifndef ZORVANE_PLATFORM_COUNTERS_INTERFACE_TABLE_H_
#define ZORVANE_PLATFORM_COUNTERS_INTERFACE_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/counters/counter_files.h"
#include "platform/counters/roots.h"
#include "util/result.h"

namespace zorvane::platform::counters {

inline constexpr uint32_t kArphrdEther = 1;  // Ethernet and Wi-Fi alike

struct InterfaceRow {
  std::string name;
  uint64_t index = 0;     // ifindex: a new interface under an old name gets a new one
  bool hardware = false;  // backed by a device ({sys}/class/net/NAME/device exists)
  bool oper_up = false;   // operstate "up", or "unknown" with carrier 1 (drivers that do
                          // not track the state)
  uint32_t type = 0;      // ARPHRD_* of {sys}/class/net/NAME/type
  bool tunnel = false;    // a tun/tap device (tun_flags exists)
  uint64_t received_bytes = 0;
  uint64_t sent_bytes = 0;
};

// The rows in the order of {proc}/net/dev. Nothing when the file is empty (no table at all);
// an empty list when it holds only its headings. An interface whose {sys} entries cannot be
// read gets the defaults above (and so never counts as hardware). Error: the system's text,
// or the unrecognised-layout text for a row that is not "NAME: 16 numbers". `files`, when not
// null, keeps the files open for the next read.
Result<std::optional<std::vector<InterfaceRow>>> read_interface_table(
    const Roots& roots, CounterFiles* files = nullptr);

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_INTERFACE_TABLE_H_
