// The rollout parser: reads one Codex session log (JSON Lines) from where the last reading
// stopped up to its last complete line and answers the receipts of the turns completed in that
// stretch with the file's new checkpoint. It writes nothing to the store.
//
// Thread-compatible: one pass runs on the calling thread; the cancel flag it reads may be set
// from any thread.
#ifndef ZORVANE_INGEST_ROLLOUT_PARSER_H_
#define ZORVANE_INGEST_ROLLOUT_PARSER_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/receipt.h"
#include "ingest/import_progress.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::ingest {

inline constexpr size_t kReadBufferSize = 1 << 20;
inline constexpr uint64_t kProgressEveryBytes = 1 << 20;

// One log to read, with its stored checkpoint and its current size and time.
struct PendingLogFile {
  std::filesystem::path path;
  std::optional<db::FileProgress> stored;  // none for a file never read
  uint64_t size = 0;
  int64_t modified_at = 0;  // whole Unix seconds, 0 before the epoch
};

struct FileParseResult {
  std::vector<db::Receipt> receipts;  // in file order, none cut off
  db::FileProgress progress;          // the new checkpoint
  std::optional<std::string> open_turn_id;
  uint64_t bytes_read = 0;  // bytes of complete lines consumed
  bool aborted = false;     // a turn_aborted closed the open turn in this pass
  bool cancelled = false;   // stopped because the import job was asked to stop
};

// A live pass (the watcher's) ignores cancel requests and sends no progress; a history pass
// (an import job's) stops when asked to and reports inside large files.
enum class ParseMode { kLive, kHistory };

// The pass's place in its job.
struct ParseJob {
  ParseMode mode = ParseMode::kLive;
  // The job before this file: its identity and counters (files and bytes finished, totals,
  // receipts found). Reports inside the file add this pass's bytes and receipts.
  ImportProgress before;
  // Read before every line in history mode; may be null.
  const std::atomic<bool>* cancel_requested = nullptr;
  // Receives the reports made inside large files in history mode; may be empty.
  std::function<void(const ImportProgress&)> emit_progress;

  bool live() const { return mode == ParseMode::kLive; }
};

// Whether a pass over a file of `size` bytes last written at `modified_at` goes on from the
// stored row: false for a file never read, shrunk, or rewritten in place at the same size.
bool resumes_stored(const std::optional<db::FileProgress>& stored, uint64_t size,
                    int64_t modified_at);
// Where such a pass starts: the stored offset when it goes on from the row, else 0. (A pass
// also starts at 0 when the bytes before the offset are not those the row's digest was made
// of; only the pass, which opens the file, can tell.)
uint64_t resume_offset(const std::optional<db::FileProgress>& stored, uint64_t size,
                       int64_t modified_at);
// The first byte no pass has looked at: the resume offset, plus the unfinished last line
// already scanned. A file whose size this equals has nothing new to read.
uint64_t unread_from(const std::optional<db::FileProgress>& stored, uint64_t size,
                     int64_t modified_at);
// The same three for a row that may be null.
bool resumes_stored(const db::FileProgress* stored, uint64_t size, int64_t modified_at);
uint64_t resume_offset(const db::FileProgress* stored, uint64_t size, int64_t modified_at);
uint64_t unread_from(const db::FileProgress* stored, uint64_t size, int64_t modified_at);

// The file's last-write time in whole Unix seconds (0 before the epoch), size and status-change
// time.
struct FileStat {
  uint64_t size = 0;
  int64_t modified_at = 0;
  int64_t changed_at = 0;  // Unix nanoseconds
};

// Whether a file that the stored row goes on from may have been written anew all the same: its
// status changed since the row was made (or the row kept no such time) though its size and
// last-write time do not show it, as after a rewrite within the same second or one that put its
// old time back. Only its bytes can tell, and the pass compares them with the row's digest; a
// row without a digest cannot tell, and the file counts as unchanged.
bool may_be_rewritten(const db::FileProgress* stored, const FileStat& now);

// The cause in "无法读取 {}：{}" for a log path that is not a regular file.
inline constexpr const char* kNotARegularFile = "不是普通文件";
// "无法读取 {path}：不是普通文件".
Error not_a_regular_file_error(const std::filesystem::path& path);
// The file's metadata (links followed), failing as the log readers report it: "无法读取
// {path}：{system's text}". Takes the
// path's text, which the import's listing holds (a path converts to it).
Result<FileStat> stat_log_file(const std::string& path);

// One pass over `file`. Errors: "无法打开 {}：{}", the system's text when the seek fails,
// "无法读取 {}：{}" for read and metadata failures and for a path that is not a regular file. On an
// error nothing of the pass is kept.
Result<FileParseResult> parse_rollout_file(const PendingLogFile& file, bool include_titles,
                                           std::optional<rfc3339::Nanos> cutoff,
                                           const ParseJob& job);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_ROLLOUT_PARSER_H_
