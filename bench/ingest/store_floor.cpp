// zorvane-bench-ingest-store-floor LEDGER: the floor of the history import's store: every
// receipt and progress row of the imported LEDGER, read into memory first (not timed), copied
// into a brand-new ledger of the same schema by a bare bulk copy: one connection with the
// ledger's settings, one transaction, one prepared INSERT per table run for each row, COMMIT,
// close (which checkpoints the journal into the file). Prints the copy's seconds as JSON.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/database.h"
#include "db/sqlite.h"

namespace {

using zorvane::db::Connection;
using zorvane::db::Statement;

struct Row {
  std::vector<std::optional<std::string>> texts;
  std::vector<int64_t> numbers;
};

// Every row of `select`: its first `texts` columns as optional text, the others as integers.
std::vector<Row> read_rows(Connection& connection, const char* select, int texts, int numbers) {
  std::vector<Row> rows;
  auto statement = connection.prepare(select);
  if (!statement.ok()) return rows;
  while (true) {
    auto row = statement->step();
    if (!row.ok() || !*row) break;
    Row r;
    for (int c = 0; c < texts; ++c) r.texts.push_back(*statement->optional_text(c));
    for (int c = 0; c < numbers; ++c) r.numbers.push_back(*statement->int64(texts + c));
    rows.push_back(std::move(r));
  }
  return rows;
}

bool insert_all(Connection& connection, const char* insert, const std::vector<Row>& rows) {
  auto statement = connection.prepare(insert);
  if (!statement.ok()) return false;
  for (const Row& r : rows) {
    if (!statement->reset().ok()) return false;
    int at = 1;
    for (const auto& t : r.texts) {
      if (!statement->bind_optional_text(at++, t).ok()) return false;
    }
    for (int64_t n : r.numbers) {
      if (!statement->bind_int64(at++, n).ok()) return false;
    }
    if (!statement->run().ok()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LEDGER\n", argv[0]);
    return 2;
  }
  constexpr const char* kReceipts =
      "SELECT turn_id, session_id, started_at, completed_at, project_path, project_name, model, "
      "title, input_tokens, cached_input_tokens, cache_write_input_tokens, output_tokens, "
      "reasoning_output_tokens, total_tokens FROM receipts ORDER BY rowid";
  constexpr const char* kProgress =
      "SELECT path, state_json, max_event_at, offset, file_size, modified_at FROM file_progress";
  std::vector<Row> receipts, progress;
  {
    auto source = zorvane::db::open_connection(argv[1]);
    if (!source.ok()) {
      std::fprintf(stderr, "%s\n", source.error().message.c_str());
      return 1;
    }
    receipts = read_rows(*source, kReceipts, 8, 6);
    progress = read_rows(*source, kProgress, 3, 3);
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zorvane-store-floor-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  auto database = zorvane::db::open_database(folder / zorvane::db::kLedgerFileName);
  if (!database.ok()) {
    std::fprintf(stderr, "%s\n", database.error().message.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  {
    auto connection = zorvane::db::open_connection(database->ledger_path);
    ok = connection.ok() && connection->execute("BEGIN").ok() &&
         insert_all(*connection,
                    "INSERT INTO receipts (turn_id, session_id, started_at, completed_at, "
                    "project_path, project_name, model, title, input_tokens, "
                    "cached_input_tokens, cache_write_input_tokens, output_tokens, "
                    "reasoning_output_tokens, total_tokens) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                    "?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                    receipts) &&
         insert_all(*connection,
                    "INSERT INTO file_progress (path, state_json, max_event_at, offset, "
                    "updated_at, file_size, modified_at) VALUES (?1, ?2, ?3, ?4, "
                    "datetime('now'), ?5, ?6)",
                    progress) &&
         connection->execute("COMMIT").ok();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(folder);
  if (!ok) {
    std::fprintf(stderr, "the copy failed\n");
    return 1;
  }
  std::printf("{\"receipts\":%zu,\"progressRows\":%zu,\"copySeconds\":%.3f}\n", receipts.size(),
              progress.size(), seconds);
  return 0;
}
