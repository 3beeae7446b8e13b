// The ledger a driver subcommand works on: DIR/ledger.sqlite3 for `--data DIR`. Thread-safe.
#ifndef ZORVANE_DRIVER_LEDGER_H_
#define ZORVANE_DRIVER_LEDGER_H_

#include "db/database.h"
#include "driver/command.h"
#include "util/result.h"

namespace zorvane::driver {

enum class WithoutData { kRefuse, kDefaultLedger };

// Opens the ledger in the folder `--data DIR`, made absolute first so that a folder named like
// "file:..." is never read as a URI. Without --data: the error "--data DIR is required", or
// with kDefaultLedger the program's own ledger ("no home folder for the default ledger; give
// --data DIR" when there is no home).
Result<db::Database> open_ledger(const Args& args, WithoutData without = WithoutData::kRefuse);

}  // namespace zorvane::driver

#endif  // ZORVANE_DRIVER_LEDGER_H_
