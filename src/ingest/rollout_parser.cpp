#include "ingest/rollout_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "ingest/checkpoint.h"
#include "ingest/head_digest_internal.h"
#include "ingest/line_skim_internal.h"
#include "ingest/line_source_internal.h"
#include "ingest/rollout_state.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// Lines longer than this are assembled in a buffer that is given back once they are done.
constexpr size_t kKeptLineCapacity = 4 << 20;
// Each read fills only this much of the buffer: a piece that stays in the core's cache from the
// kernel's copy to the line scan that follows reads about twice as fast as a whole megabyte.
constexpr size_t kReadStep = 128 << 10;
static_assert(kReadStep <= kReadBufferSize);
// Hands out the complete lines of a file descriptor through one large buffer; a line that
// spans two reads is assembled in a second buffer. An unfinished last line is never handed out.
//
// A line longer than kMaxAssembledLine is not kept whole, so memory stays flat however long the
// lines grow: when its opening members already show that the parser does not act on it, only
// those members and whether it ends as an object does are kept; any other long line is only
// measured, and handed out as `long_line` for the parser to read again from the file piece by
// piece (finished or not: an unfinished one is never handed out).
//
// The bytes of the lines handed out are gathered for the digest of the file up to the end of
// the last one, as they were read: a run of lines in the buffer when the buffer is about to be
// filled again, an assembled line when it is handed out.
class LineReader {
 public:
  // The read buffer is kept by the thread between passes: a fresh megabyte per file costs
  // more in page faults than reading a small log does. `before` holds the file's bytes before
  // the descriptor's position.
  LineReader(int fd, const internal::DigestSpans& before)
      : fd_(fd), buffer_(thread_buffer()), seen_(before) {}

  struct Line {
    std::string_view text;   // the line, or its kept start for a long line that was cut
    uint64_t length = 0;     // bytes the line takes in the file, line feed included
    bool long_line = false;  // a long line to read from the file: no byte of it is kept
  };

  // Lines up to this length are read again whole when they end in a later pass; a longer
  // unfinished one is taken up where the last pass stopped scanning it.
  static constexpr size_t kMaxAssembledLine = 1 << 20;

  // Takes up an unfinished line that starts at `line_start`, where the descriptor stands, and
  // of which an earlier pass scanned `known` bytes without a line feed (more than
  // kMaxAssembledLine): its start is read again to judge it as next() does, and the scan for
  // its end goes on at line_start + known. The line comes out of the next call to next().
  Status resume_unfinished(uint64_t line_start, uint64_t known) {
    clear_line();
    pos_ = end_ = 0;
    while (length_ <= kMaxAssembledLine) {
      const ssize_t n = read_some(fd_, buffer_, kReadStep);
      if (n < 0) return make_error(last_os_error_text());
      if (n == 0) break;
      if (std::memchr(buffer_, '\n', static_cast<size_t>(n)) != nullptr) break;
      take(buffer_, static_cast<size_t>(n));
      length_ += static_cast<uint64_t>(n);
    }
    if (length_ <= kMaxAssembledLine || length_ > known) {
      // Not as the earlier pass saw it: read the line from its start after all.
      clear_line();
      if (::lseek(fd_, static_cast<off_t>(line_start), SEEK_SET) < 0) {
        return make_error(last_os_error_text());
      }
      return {};
    }
    if (cut_) ZV_RETURN_IF_ERROR(note_last_before(line_start + known, line_start + length_));
    // The line's bytes the scan goes on after, for the digest should the line end in this pass.
    char last[internal::kDigestSpan];
    ZV_RETURN_IF_ERROR(internal::read_exactly(fd_, line_start + known - sizeof last, last,
                                              sizeof last,
                                              "the file is shorter than the line scanned"));
    line_seen_.jump(known, last);
    if (::lseek(fd_, static_cast<off_t>(line_start + known), SEEK_SET) < 0) {
      return make_error(last_os_error_text());
    }
    length_ = known;
    carried_ = true;
    return {};
  }

  // After next() answered false: the bytes of the unfinished last line seen, 0 when the file
  // ends with a line feed.
  uint64_t unfinished_length() const { return length_; }

  // The digest of the file's bytes up to the end of the last line handed out, as read.
  uint64_t digest() {
    flush_run();
    return seen_.digest();
  }

  // True with `line` set for the next complete line, false at the end of the file, or the
  // system's error text. `line.text` stays valid until the next call.
  Result<bool> next(Line& line) {
    if (!carried_) clear_line();
    carried_ = false;
    while (true) {
      if (pos_ < end_) {
        const char* start = buffer_ + pos_;
        const void* found = std::memchr(start, '\n', end_ - pos_);
        const size_t length = found != nullptr
                                  ? static_cast<size_t>(static_cast<const char*>(found) - start + 1)
                                  : end_ - pos_;
        pos_ += length;
        length_ += length;
        if (found != nullptr && partial_.empty() && !dropped_) {
          run_end_ = pos_;
          line = Line{std::string_view(start, length), length};
          return true;
        }
        take(start, length);
        if (found != nullptr) {
          flush_run();
          seen_.append(line_seen_);
          run_start_ = run_end_ = pos_;
          if (cut_) partial_ += last_ == '}' ? "}\n" : "\n";
          line =
              Line{dropped_ ? std::string_view() : std::string_view(partial_), length_, dropped_};
          return true;
        }
      }
      flush_run();
      const ssize_t n = read_some(fd_, buffer_, kReadStep);
      if (n < 0) return make_error(last_os_error_text());
      if (n == 0) return false;
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      run_start_ = run_end_ = 0;
    }
  }

 private:
  void clear_line() {
    if (partial_.capacity() > kKeptLineCapacity) std::string().swap(partial_);
    partial_.clear();
    cut_ = false;
    dropped_ = false;
    length_ = 0;
    line_seen_.clear();
  }

  // Gives the lines handed out from the buffer since the last call to the digest.
  void flush_run() {
    seen_.append(buffer_ + run_start_, run_end_ - run_start_);
    run_start_ = run_end_;
  }

  // Notes the last byte that is not JSON white space in [from, end) of the file, looking back
  // from `end` (a cut line's end decides whether it still reads as an object).
  Status note_last_before(uint64_t end, uint64_t from) {
    char piece[4096];
    while (end > from) {
      const uint64_t start = end - std::min<uint64_t>(end - from, sizeof piece);
      const ssize_t n = ::pread(fd_, piece, end - start, static_cast<off_t>(start));
      if (n < 0) return make_error(last_os_error_text());
      if (n == 0) return {};
      size_t size = static_cast<size_t>(n);
      while (size > 0 && internal::is_json_space(piece[size - 1])) --size;
      if (size > 0) {
        last_ = piece[size - 1];
        return {};
      }
      end = start;
    }
    return {};
  }

  static char* thread_buffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);
    return buffer.get();
  }

  // Adds a piece of the line being assembled (its line feed included when it is the last).
  void take(const char* data, size_t size) {
    line_seen_.append(data, size);
    if (dropped_) return;  // only counted
    if (!cut_) {
      partial_.append(data, size);
      if (partial_.size() <= kMaxAssembledLine) return;
      const internal::LineSkim skim = internal::skim_line(partial_, /*whole_line=*/false);
      if (skim.verdict != internal::LineSkim::Verdict::kIgnore) {
        // Too long to hold: the line (or an unfinished last line, such as the zeros a power
        // cut leaves) is only measured from here on, and read from the file once it ends.
        std::string().swap(partial_);
        dropped_ = true;
        return;
      }
      note_last(partial_.data(), partial_.size());
      partial_.resize(skim.judged_by);
      cut_ = true;
      return;
    }
    note_last(data, size);
  }

  void note_last(const char* data, size_t size) {
    while (size > 0 && internal::is_json_space(data[size - 1])) --size;
    if (size > 0) last_ = data[size - 1];
  }

  int fd_;
  char* buffer_;  // the thread's, reused
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string partial_;
  uint64_t length_ = 0;   // of the line being read
  bool cut_ = false;      // partial_ holds only the judged start of a long line
  bool dropped_ = false;  // a long line of which no byte is kept
  bool carried_ = false;  // the next call goes on with a line taken up by resume_unfinished
  char last_ = 0;         // last byte of a cut line that is not JSON white space
  // The digest's bytes: those before the lines of the buffer in [run_start_, run_end_), which
  // come next, and those of the line being assembled.
  internal::DigestSpans seen_;
  size_t run_start_ = 0;
  size_t run_end_ = 0;
  internal::DigestSpans line_seen_;
};

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// "无法读取 {path}：{cause}", for every reading of a log that fails.
Error read_error(std::string_view path, std::string_view cause) {
  return make_error(text::format("无法读取 {}：{}", {path, cause}));
}

std::string progress_message(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || !text::is_valid_utf8(name)) return "正在分析 会话日志";
  return text::format("正在分析 {}", {name});
}

}  // namespace

bool resumes_stored(const std::optional<db::FileProgress>& stored, uint64_t size,
                    int64_t modified_at) {
  return resumes_stored(stored ? &*stored : nullptr, size, modified_at);
}

uint64_t resume_offset(const std::optional<db::FileProgress>& stored, uint64_t size,
                       int64_t modified_at) {
  return resume_offset(stored ? &*stored : nullptr, size, modified_at);
}

uint64_t unread_from(const std::optional<db::FileProgress>& stored, uint64_t size,
                     int64_t modified_at) {
  return unread_from(stored ? &*stored : nullptr, size, modified_at);
}

bool resumes_stored(const db::FileProgress* stored, uint64_t size, int64_t modified_at) {
  if (stored == nullptr) return false;
  if (stored->offset > size || stored->file_size > size) return false;
  return !(stored->file_size == size && stored->modified_at > 0 &&
           stored->modified_at != modified_at);
}

uint64_t resume_offset(const db::FileProgress* stored, uint64_t size, int64_t modified_at) {
  return resumes_stored(stored, size, modified_at) ? stored->offset : 0;
}

uint64_t unread_from(const db::FileProgress* stored, uint64_t size, int64_t modified_at) {
  if (!resumes_stored(stored, size, modified_at)) return 0;
  const uint64_t tail = stored->tail_scanned <= size - stored->offset ? stored->tail_scanned : 0;
  return stored->offset + tail;
}

bool may_be_rewritten(const db::FileProgress* stored, const FileStat& now) {
  if (!resumes_stored(stored, now.size, now.modified_at)) return false;
  if (stored->offset == 0 || !stored->head_digest) return false;
  return stored->changed_at != now.changed_at;
}

Result<FileStat> stat_log_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return read_error(path, last_os_error_text());
  FileStat out;
  out.size = static_cast<uint64_t>(st.st_size);
  out.modified_at = st.st_mtim.tv_sec > 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : 0;
  out.changed_at = unix_nanos(st.st_ctim);
  return out;
}

Error not_a_regular_file_error(const std::filesystem::path& path) {
  return read_error(path.native(), kNotARegularFile);
}

namespace {

// The log opened for a pass, with its status as opened. Non-blocking, so that a FIFO planted
// under a log name cannot hold the open; anything but a regular file is refused before the
// first read.
Result<UniqueFd> open_log(const std::filesystem::path& path, struct stat& opened) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    return make_error(text::format("无法打开 {}：{}", {path_text(path), last_os_error_text()}));
  }
  if (::fstat(fd.get(), &opened) != 0) return read_error(path.native(), last_os_error_text());
  if (!S_ISREG(opened.st_mode)) return not_a_regular_file_error(path);
  return fd;
}

// Where the pass over the open `fd` starts: the resume offset, or 0 when the bytes before it
// are not those the row's digest was made of (a file written anew at the same path, longer
// than the old one or behind its old size and time, passes the resume rule). `before` gets the
// bytes before the start as read now, of which the digest the pass stores is made.
Result<uint64_t> checked_start(int fd, const PendingLogFile& file, internal::DigestSpans& before) {
  const uint64_t offset = resume_offset(file.stored, file.size, file.modified_at);
  if (offset == 0) return offset;
  Result<internal::DigestSpans> read = internal::read_digest_spans(fd, offset);
  if (file.stored->head_digest) {
    if (!read.ok() || read->digest() != *file.stored->head_digest) return 0;
  } else if (!read.ok()) {
    return read_error(file.path.native(), read.error().message);
  }
  before = *read;
  return offset;
}

// The parser's state at `start_offset`: the stored checkpoint when the pass goes on from it (an
// invalid one reads as empty), and the newest event stored either way.
RolloutState starting_state(const PendingLogFile& file, uint64_t start_offset, bool include_titles,
                            std::optional<rfc3339::Nanos> cutoff) {
  ParserCheckpoint start;
  std::optional<rfc3339::Nanos> newest;
  if (file.stored) {
    if (start_offset != 0) {
      if (auto stored = deserialize_parser_checkpoint(file.stored->state_json)) {
        start = std::move(*stored);
      }
    }
    if (file.stored->max_event_at) {
      if (auto at = rfc3339::parse(*file.stored->max_event_at)) newest = at->utc;
    }
  }
  return RolloutState(std::move(start), include_titles, cutoff, newest);
}

struct LinesRead {
  uint64_t consumed = 0;  // bytes of complete lines
  bool cancelled = false;
};

// Hands every complete line from where `reader` stands (`start_offset`) to `state`, stopping
// early when a history job is asked to, and reporting every kProgressEveryBytes in history mode.
Result<LinesRead> read_lines(int fd, LineReader& reader, RolloutState& state, uint64_t start_offset,
                             const std::filesystem::path& path, const ParseJob& job) {
  const bool history = !job.live();
  LinesRead read;
  uint64_t reported = 0;
  while (true) {
    if (history && job.cancel_requested != nullptr && job.cancel_requested->load()) {
      read.cancelled = true;
      return read;
    }
    LineReader::Line line;
    Result<bool> got = reader.next(line);
    if (!got.ok()) return read_error(path.native(), got.error().message);
    if (!*got) return read;
    bool was_json;
    if (line.long_line) {
      internal::FileRangeSource source(fd, start_offset + read.consumed, line.length);
      was_json = state.handle_long_line(source);
      if (!source.error().empty()) return read_error(path.native(), source.error());
    } else {
      was_json = state.handle_line(line.text);
    }
    read.consumed += line.length;
    if (history && was_json && read.consumed - reported >= kProgressEveryBytes &&
        job.emit_progress) {
      reported = read.consumed;
      ImportProgress at = job.before;
      at.processed_bytes += read.consumed;
      at.imported_turns += state.receipt_count();
      job.emit_progress(at.record(ImportStatus::kRunning, progress_message(path)));
    }
  }
}

}  // namespace

Result<FileParseResult> parse_rollout_file(const PendingLogFile& file, bool include_titles,
                                           std::optional<rfc3339::Nanos> cutoff,
                                           const ParseJob& job) {
  struct stat opened;
  ZV_ASSIGN_OR_RETURN(const UniqueFd fd, open_log(file.path, opened));
  internal::DigestSpans before;
  ZV_ASSIGN_OR_RETURN(const uint64_t start_offset, checked_start(fd.get(), file, before));
  const bool kept = file.stored && start_offset == file.stored->offset &&
                    resumes_stored(file.stored, file.size, file.modified_at);
  RolloutState state = starting_state(file, start_offset, include_titles, cutoff);

  if (::lseek(fd.get(), static_cast<off_t>(start_offset), SEEK_SET) < 0) {
    return make_error(last_os_error_text());
  }
  LineReader reader(fd.get(), before);
  if (kept && file.stored->tail_scanned > LineReader::kMaxAssembledLine &&
      file.stored->tail_scanned <= file.size - start_offset) {
    Status resumed = reader.resume_unfinished(start_offset, file.stored->tail_scanned);
    if (!resumed.ok()) return read_error(file.path.native(), resumed.error().message);
  }
  ZV_ASSIGN_OR_RETURN(const LinesRead read,
                      read_lines(fd.get(), reader, state, start_offset, file.path, job));

  ZV_ASSIGN_OR_RETURN(FileStat after, stat_log_file(file.path));
  const ParserCheckpoint& checkpoint = state.checkpoint();
  FileParseResult result;
  result.cancelled = read.cancelled;
  result.receipts = std::move(state.receipts());
  result.progress.path = file.path;
  result.progress.offset = start_offset + read.consumed;
  result.progress.head_digest = reader.digest();
  if (!result.cancelled) result.progress.tail_scanned = reader.unfinished_length();
  result.progress.state_json = serialize_parser_checkpoint(checkpoint);
  result.progress.file_size = after.size;
  result.progress.modified_at = after.modified_at;
  // The time seen before reading: a rewrite while the pass read still differs from it.
  result.progress.changed_at = unix_nanos(opened.st_ctim);
  if (state.newest()) result.progress.max_event_at = rfc3339::format_utc_offset(*state.newest());
  if (checkpoint.active_turn) result.open_turn_id = checkpoint.active_turn->turn_id;
  result.bytes_read = read.consumed;
  result.aborted = state.aborted();
  return result;
}

}  // namespace zorvane::ingest
