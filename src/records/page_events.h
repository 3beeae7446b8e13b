// The events the core sends to the pages, by name: the one list of them on this side of the
// bridge. Both sides are checked against the table of the bridge, web/src/lib/bridge-contract.json
// (tests/app/bridge_contract_test.cpp). Each comment names the payload. (The window's own events,
// "zorvane://move" and "zorvane://close-requested", belong to the desktop framework:
// shell/event_hub.h.)
// Constants: thread-safe.
#ifndef ZORVANE_RECORDS_PAGE_EVENTS_H_
#define ZORVANE_RECORDS_PAGE_EVENTS_H_

#include <array>
#include <string_view>

namespace zorvane {

// A receipt the live watcher has just stored (db::serialize_receipt's form).
inline constexpr std::string_view kReceiptCreatedEvent = "receipt-created";
// ingest::ImportProgress, at each step of a history import.
inline constexpr std::string_view kImportProgressEvent = "import-progress";
// ingest::TaskActivity: how many session logs have a turn open.
inline constexpr std::string_view kTaskActivityEvent = "task-activity";
// The text of a failure to watch or read the session logs.
inline constexpr std::string_view kSourceErrorEvent = "source-error";
// records::AppSettings, after they were saved.
inline constexpr std::string_view kSettingsUpdatedEvent = "settings-updated";
// null, after the price list changed.
inline constexpr std::string_view kPricingUpdatedEvent = "pricing-updated";
// null, after a live quota snapshot was stored as the newest.
inline constexpr std::string_view kUsageUpdatedEvent = "usage-updated";
// null: the tray asks for the ledger or the settings.
inline constexpr std::string_view kOpenLedgerEvent = "open-ledger";
inline constexpr std::string_view kOpenSettingsEvent = "open-settings";
// "ledger" or "settings": the workspace window is to show that page.
inline constexpr std::string_view kNavigateWorkspaceEvent = "navigate-workspace";
// false, when the taskbar strip is first placed or its size changed.
inline constexpr std::string_view kMonitorOrientationEvent = "monitor-orientation";
// The text of a failure to keep the taskbar strip in place.
inline constexpr std::string_view kMonitorWindowErrorEvent = "monitor-window-error";

// Every one of them, in the order above.
inline constexpr std::array kPageEvents = {
    kReceiptCreatedEvent,    kImportProgressEvent,     kTaskActivityEvent,
    kSourceErrorEvent,       kSettingsUpdatedEvent,    kPricingUpdatedEvent,
    kUsageUpdatedEvent,      kOpenLedgerEvent,         kOpenSettingsEvent,
    kNavigateWorkspaceEvent, kMonitorOrientationEvent, kMonitorWindowErrorEvent,
};

}  // namespace zorvane

#endif  // ZORVANE_RECORDS_PAGE_EVENTS_H_
