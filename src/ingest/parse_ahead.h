// Parsing the pending logs of one history import on a few threads of its own, ahead of the job
// that stores them in file order.
//
// The job asks for each file in turn with `parse`, and gets what a pass on its own thread would
// have given: the reports made inside the file reach the job's sink in their order, with the
// job's counters, and a cancel asked before the file or after any of its reports stops the file
// right there, with the checkpoint of that line (the file is read again up to that report, on
// the job's thread). Parsed-ahead files past the cancel point are thrown away; the threads see
// the same cancel flag and stop early.
//
// Memory stays bounded: a thread starts a file only while fewer than `files_ahead` files are
// parsed or being parsed beyond the job's and the parsed files waiting for the job hold at most
// `receipts_ahead` receipts, except the file the job waits for. (A file's result is its
// receipts, a few hundred bytes each; its size says little about them.)
//
// One owning thread (the job's); the worker threads are private and joined by the destructor,
// which lets each finish the file it is in.
#ifndef ZORVANE_INGEST_PARSE_AHEAD_H_
#define ZORVANE_INGEST_PARSE_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ingest/rollout_parser.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::ingest {

struct ParseAheadLimits {
  size_t threads = 0;         // parsing threads; 0 or 1 parses each file in `parse` itself
  size_t files_ahead = 0;     // files parsed or in parse beyond the job's; 0: threads + 2
  size_t receipts_ahead = 0;  // receipts of parsed files the job has not taken; 0: no bound
};

// The limits an import uses on this machine: a thread per core but one (left to the job and
// the rest of the program), at most kMostParseThreads, and at most 2,000 receipts (about
// 1.2 MiB) waiting for the job. Each thread also holds the receipts of the file it reads, so
// more threads cost memory on logs dense with turns: at four, 200,000 short turns import in
// 28 MiB (one thread: 18 MiB, six: 34 MiB).
inline constexpr size_t kMostParseThreads = 4;
ParseAheadLimits default_parse_ahead_limits();

class ParseAhead {
 public:
  // REQUIRES: `files` and `cancel_requested` outlive this object.
  ParseAhead(const std::vector<PendingLogFile>& files, bool include_titles,
             std::optional<rfc3339::Nanos> cutoff, const std::atomic<bool>* cancel_requested,
             ParseAheadLimits limits);
  ~ParseAhead();
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

  // The pass over file `index` as `parse_rollout_file(files[index], ..., job)` on this thread
  // would give it: its reports are sent through `job.emit_progress` and `job.cancel_requested`
  // is read where that pass reads it between them.
  // REQUIRES: files are asked for in order, each once; `job.cancel_requested` is the flag the
  // object was made with.
  Result<FileParseResult> parse(size_t index, const ParseJob& job);

 private:
  // What a thread made of one file: the reports it made inside it, counted from zero, and its
  // answer.
  struct Outcome {
    bool done = false;
    std::vector<ImportProgress> reports;
    std::optional<Result<FileParseResult>> parsed;  // none when the pass threw
    std::exception_ptr thrown;
  };

  void work();
  bool may_start(size_t index) const;  // REQUIRES: mu_ held
  Outcome take(size_t index);
  Result<FileParseResult> replay(size_t index, Outcome outcome, const ParseJob& job);
  // The pass stopped right after its `reports`-th report (0: before the first line).
  Result<FileParseResult> parse_until_report(size_t index, size_t reports) const;

  const std::vector<PendingLogFile>& files_;
  const bool include_titles_;
  const std::optional<rfc3339::Nanos> cutoff_;
  const std::atomic<bool>* const cancel_requested_;
  ParseAheadLimits limits_;  // files_ahead set before the threads start

  std::mutex mu_;
  std::condition_variable changed_;
  size_t next_start_ = 0;          // guarded by mu_: the first file no thread has taken
  size_t next_taken_ = 0;          // guarded by mu_: the first file the job has not taken
  size_t receipts_held_ = 0;       // guarded by mu_: by parsed files the job has not taken
  bool stopping_ = false;          // guarded by mu_
  std::vector<Outcome> outcomes_;  // guarded by mu_: by file index, parsed set when done
  std::vector<std::thread> threads_;
};

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_PARSE_AHEAD_H_
