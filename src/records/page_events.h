// The events the core sends to the pages, by name: constants such as kReceiptCreatedEvent and
// the list of them all, kPageEvents, written at build time from the table of the bridge,
// web/src/lib/bridge-contract.json, from which the page's names and payload types are written
// too (web/scripts/generate-contract.mjs). The table's "about" of each event names its payload.
// (The window's own events, "zorvane://move" and "zorvane://close-requested", belong to the
// desktop framework: shell/event_hub.h.)
// Constants: thread-safe.
#ifndef ZORVANE_RECORDS_PAGE_EVENTS_H_
#define ZORVANE_RECORDS_PAGE_EVENTS_H_

#include "records/bridge_contract_generated.h"

#endif  // ZORVANE_RECORDS_PAGE_EVENTS_H_
