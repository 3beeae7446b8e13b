// Test helpers for the ingestion: a ledger in a temporary folder, a Codex home, an Ingestor on
// a recording desktop, and the receipts stored in the ledger.
#ifndef ZORVANE_TESTS_INGEST_INGEST_TESTING_H_
#define ZORVANE_TESTS_INGEST_INGEST_TESTING_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/database.h"
#include "ingest/ingestor.h"
#include "records/token_usage.h"
#include "shell/headless_desktop.h"
#include "testing/testing.h"

namespace zorvane::ingest::testing {

struct StoredReceipt {
  std::string turn_id;
  std::optional<std::string> title;
  records::TokenUsage usage;
};

// Every receipt in the ledger, by completion time.
inline std::vector<StoredReceipt> stored_receipts(const db::Database& database) {
  std::vector<StoredReceipt> out;
  auto connection = db::open_connection(database.ledger_path);
  EXPECT_TRUE(connection.ok());
  if (!connection.ok()) return out;
  auto statement = connection->prepare(
      "SELECT turn_id, title, input_tokens, cached_input_tokens, cache_write_input_tokens, "
      "output_tokens, reasoning_output_tokens, total_tokens FROM receipts "
      "ORDER BY completed_at, turn_id");
  EXPECT_TRUE(statement.ok());
  while (true) {
    auto row = statement->step();
    if (!row.ok() || !*row) break;
    StoredReceipt r{*statement->text(0), *statement->optional_text(1)};
    r.usage = {*statement->int64(2), *statement->int64(3), *statement->int64(4),
               *statement->int64(5), *statement->int64(6), *statement->int64(7)};
    out.push_back(std::move(r));
  }
  return out;
}

// The turn ids of stored_receipts(), in its order.
inline std::vector<std::string> stored_turn_ids(const db::Database& database) {
  std::vector<std::string> ids;
  for (const StoredReceipt& r : stored_receipts(database)) ids.push_back(r.turn_id);
  return ids;
}

// Runs `body` where file modes bind: as root, in a child process that has become "nobody",
// over `tree` opened to every user.
template <typename Body>
void where_modes_bind(const std::filesystem::path& tree, Body body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  namespace fs = std::filesystem;
  fs::permissions(tree, fs::perms::all);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree)) {
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// A fresh ledger and Codex home, and an Ingestor over them.
class IngestEnv {
 public:
  explicit IngestEnv(
      std::shared_ptr<shell::HeadlessDesktop> desktop = std::make_shared<shell::HeadlessDesktop>())
      : desktop_(std::move(desktop)) {
    auto opened = db::open_database(dir_ / "data" / db::kLedgerFileName);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    database_.emplace(std::move(opened).value());
    std::filesystem::create_directories(home());
    reset_ingestor();
  }

  std::filesystem::path home() const { return dir_ / "codex"; }
  std::filesystem::path day_folder(const std::string& day = "2026/12/16") const {
    return home() / "sessions" / day;
  }
  const db::Database& database() const { return *database_; }
  shell::HeadlessDesktop& desktop() { return *desktop_; }
  Ingestor& ingestor() { return *ingestor_; }
  // A new Ingestor over the same ledger, as a restart of the program makes.
  void reset_ingestor() { ingestor_.emplace(Ingestor::create(desktop_, *database_, home())); }

  std::vector<std::string> payloads(std::string_view event) const {
    std::vector<std::string> out;
    for (const auto& e : desktop_->events_named(event)) out.push_back(e.payload_json);
    return out;
  }

 private:
  zorvane::testing::TempDir dir_;
  std::shared_ptr<shell::HeadlessDesktop> desktop_;
  std::optional<db::Database> database_;
  std::optional<Ingestor> ingestor_;
};

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_INGEST_TESTING_H_
