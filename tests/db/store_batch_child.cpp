// Test-only writer: opens the ledger given as argv[1], says "ready" on stdout and stores one
// batch of argv[2] receipts; the crash test kills it in the middle of that batch.
#include <cstdio>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/ledger_store.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  zorvane::Result<zorvane::db::Database> db = zorvane::db::open_database(argv[1]);
  if (!db.ok()) return 3;
  std::vector<zorvane::db::Receipt> receipts(std::stoul(argv[2]));
  for (size_t i = 0; i < receipts.size(); ++i) {
    zorvane::db::Receipt& r = receipts[i];
    r.turn_id = "turn-" + std::to_string(i);
    r.session_id = "session-" + std::to_string(i / 100);
    r.started_at = "2026-01-01T00:00:00Z";
    r.completed_at = "2026-01-01T00:01:00Z";
    r.project_path = "/home/user/projects/some-fairly-long-project-name";
    r.project_name = "some-fairly-long-project-name";
    r.model = "gpt-5.4";
    r.title =
        "a title long enough to make each row take some room in the pages " + std::to_string(i);
    r.usage = {1000, 200, 0, 300, 50, 1300};
  }
  std::puts("ready");
  std::fflush(stdout);
  zorvane::Result<uint64_t> stored = zorvane::db::store_batch(*db, receipts, {});
  if (!stored.ok()) return 4;
  std::printf("stored %llu\n", static_cast<unsigned long long>(*stored));
  return 0;
}
