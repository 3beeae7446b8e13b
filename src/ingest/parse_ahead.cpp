#include "ingest/parse_ahead.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace zorvane::ingest {
namespace {

constexpr size_t kMostReceiptsAhead = 2'000;

// A report made inside a file by a pass that started from zero counters, given the job before
// that file.
ImportProgress rebased(ImportProgress report, const ImportProgress& before) {
  ImportProgress at = before;
  at.processed_bytes += report.processed_bytes;
  at.imported_turns += report.imported_turns;
  return at.record(report.status, std::move(report.message));
}

bool is_set(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); }

}  // namespace

ParseAheadLimits default_parse_ahead_limits() {
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  ParseAheadLimits limits;
  limits.threads = std::min(kMostParseThreads, cores > 1 ? cores - 1 : 1);
  limits.receipts_ahead = kMostReceiptsAhead;
  return limits;
}

ParseAhead::ParseAhead(const std::vector<PendingLogFile>& files, bool include_titles,
                       std::optional<rfc3339::Nanos> cutoff,
                       const std::atomic<bool>* cancel_requested, ParseAheadLimits limits)
    : files_(files),
      include_titles_(include_titles),
      cutoff_(cutoff),
      cancel_requested_(cancel_requested),
      limits_(limits) {
  // One file needs no thread of its own: the job reads it as fast.
  const size_t threads = std::min(limits.threads, files.size());
  if (threads <= 1) return;
  if (limits_.files_ahead == 0) limits_.files_ahead = threads + 2;
  outcomes_.resize(files.size());
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no thread to spare: fewer files are read ahead, or the job reads them alone
    }
  }
}

ParseAhead::~ParseAhead() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ParseAhead::may_start(size_t index) const {
  if (index == next_taken_) return true;  // the job waits for it
  if (index - next_taken_ >= limits_.files_ahead) return false;
  return limits_.receipts_ahead == 0 || receipts_held_ <= limits_.receipts_ahead;
}

void ParseAhead::work() {
  while (true) {
    size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait(lock, [this] {
        return stopping_ || next_start_ == files_.size() || may_start(next_start_);
      });
      if (stopping_ || next_start_ == files_.size()) return;
      index = next_start_++;
    }
    Outcome outcome;
    ParseJob job;
    job.mode = ParseMode::kHistory;
    job.cancel_requested = cancel_requested_;
    job.emit_progress = [&outcome](const ImportProgress& report) {
      outcome.reports.push_back(report);
    };
    std::optional<Result<FileParseResult>> parsed;
    std::exception_ptr thrown;
    try {
      parsed.emplace(parse_rollout_file(files_[index], include_titles_, cutoff_, job));
    } catch (...) {
      thrown = std::current_exception();  // raised again on the job's thread, where it belongs
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (parsed && parsed->ok()) receipts_held_ += (*parsed)->receipts.size();
      outcome.parsed = std::move(parsed);
      outcome.thrown = thrown;
      outcome.done = true;
      outcomes_[index] = std::move(outcome);
    }
    changed_.notify_all();
  }
}

ParseAhead::Outcome ParseAhead::take(size_t index) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return outcomes_[index].done; });
  Outcome outcome = std::move(outcomes_[index]);
  outcomes_[index] = Outcome();
  next_taken_ = index + 1;
  if (outcome.parsed && outcome.parsed->ok()) receipts_held_ -= (*outcome.parsed)->receipts.size();
  lock.unlock();
  changed_.notify_all();
  return outcome;
}

Result<FileParseResult> ParseAhead::parse(size_t index, const ParseJob& job) {
  if (threads_.empty()) return parse_rollout_file(files_[index], include_titles_, cutoff_, job);
  return replay(index, take(index), job);
}

Result<FileParseResult> ParseAhead::replay(size_t index, Outcome outcome, const ParseJob& job) {
  // A pass on the job's thread reads the flag before each line; between two reports no one
  // outside can tell those reads apart, so reading it before the file and after each report
  // stops where such a pass could have stopped.
  if (is_set(job.cancel_requested)) return parse_until_report(index, 0);
  for (size_t i = 0; i < outcome.reports.size(); ++i) {
    if (job.emit_progress) job.emit_progress(rebased(std::move(outcome.reports[i]), job.before));
    if (is_set(job.cancel_requested)) return parse_until_report(index, i + 1);
  }
  if (outcome.thrown) std::rethrow_exception(outcome.thrown);
  Result<FileParseResult> parsed = std::move(*outcome.parsed);
  if (parsed.ok() && parsed->cancelled) {
    // The thread saw a cancel that was taken back before the job came to the file (only a
    // caller that clears the flag during a job does that): read the rest here, on the flag as
    // it is now, sending only the reports not sent yet.
    const size_t sent = outcome.reports.size();
    size_t made = 0;
    ParseJob rest = job;
    rest.emit_progress = [&](const ImportProgress& report) {
      if (++made > sent && job.emit_progress) job.emit_progress(report);
    };
    return parse_rollout_file(files_[index], include_titles_, cutoff_, rest);
  }
  return parsed;
}

Result<FileParseResult> ParseAhead::parse_until_report(size_t index, size_t reports) const {
  std::atomic<bool> stop{reports == 0};
  size_t made = 0;
  ParseJob cut;
  cut.mode = ParseMode::kHistory;
  cut.cancel_requested = &stop;
  cut.emit_progress = [&](const ImportProgress&) {
    if (++made == reports) stop.store(true);
  };
  return parse_rollout_file(files_[index], include_titles_, cutoff_, cut);
}

}  // namespace zorvane::ingest
