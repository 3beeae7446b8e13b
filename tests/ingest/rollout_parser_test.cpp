#include "ingest/rollout_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "fixture_cases.h"
#include "ingest/checkpoint.h"
#include "ingest/rollout_state.h"
#include "log_lines.h"
#include "testing/testing.h"

namespace zorvane::ingest {
namespace {

using testing::completed;
using testing::event_line;
using testing::filler;
using testing::started;

using zorvane::testing::append_file;
using zorvane::testing::read_file;
using zorvane::testing::TempDir;
using zorvane::testing::write_file;

PendingLogFile pending(const std::filesystem::path& path,
                       std::optional<db::FileProgress> stored = std::nullopt) {
  Result<FileStat> stat = stat_log_file(path);
  EXPECT_TRUE(stat.ok());
  return PendingLogFile{path, std::move(stored), stat->size, stat->modified_at};
}

FileParseResult parse(const PendingLogFile& file, const ParseJob& job = {}) {
  Result<FileParseResult> result = parse_rollout_file(file, true, std::nullopt, job);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? std::move(result).value() : FileParseResult{};
}

TEST(ResumeOffsetTest, Rules) {
  struct Case {
    const char* name;
    uint64_t offset, file_size;
    int64_t modified_at;
    uint64_t size;
    int64_t now_modified;
    uint64_t resume;
  };
  const Case cases[] = {
      {"unchanged", 100, 100, 5, 100, 5, 100},
      {"stored time 0 never restarts", 100, 100, 0, 100, 6, 100},
      {"negative stored time never restarts", 100, 100, -3, 100, 6, 100},
      {"rewritten in place", 100, 100, 5, 100, 6, 0},
      {"grew, any time", 100, 100, 5, 150, 9, 100},
      {"shrank below file size", 50, 100, 5, 80, 5, 0},
      {"shrank below offset", 100, 100, 5, 99, 5, 0},
  };
  for (const Case& c : cases) {
    db::FileProgress stored;
    stored.offset = c.offset;
    stored.file_size = c.file_size;
    stored.modified_at = c.modified_at;
    EXPECT_EQ(resume_offset(stored, c.size, c.now_modified), c.resume) << c.name;
  }
  EXPECT_EQ(resume_offset(std::nullopt, 10, 1), 0u);
}

TEST(RolloutParserTest, UnfinishedLastLineIsLeftForTheNextPass) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  const std::string complete = completed("t1", "2026-12-16T07:00:05.250Z");
  write_file(path, started("t1") + complete.substr(0, 20));
  FileParseResult first = parse(pending(path));
  EXPECT_EQ(first.bytes_read, started("t1").size());
  EXPECT_EQ(first.progress.offset, started("t1").size());
  EXPECT_EQ(first.open_turn_id, "t1");
  EXPECT_TRUE(first.receipts.empty());

  append_file(path, complete.substr(20));
  FileParseResult second = parse(pending(path, first.progress));
  ASSERT_EQ(second.receipts.size(), 1u);
  EXPECT_EQ(second.receipts[0].started_at, "2026-12-16T07:00:00Z");
  EXPECT_EQ(second.progress.offset, read_file(path).size());
  EXPECT_EQ(second.progress.max_event_at, "2026-12-16T07:00:05.250+00:00");
  EXPECT_FALSE(second.open_turn_id.has_value());
}

// Bytes this process has read from files so far (reads and preads alike).
uint64_t bytes_read_by_process() {
  const std::string io = read_file("/proc/self/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A long unfinished last line is scanned once: each later pass looks for its end from where
// the last one stopped, not from its start, and the line is read whole once it ends. Both
// kinds of long line: one the parser passes over (judged by its start) and one it reads (a
// prompt that becomes the title).
TEST(RolloutParserTest, AnUnfinishedTailIsScannedOnlyOnce) {
  constexpr size_t kLine = 24 << 20;
  constexpr size_t kGrowth = 1 << 20;
  const std::string prompt_head =
      R"({"timestamp":"2026-12-16T07:00:02Z","type":"event_msg","payload":{"type":"user_message","message":"fix )";
  const std::string filler_head =
      R"({"timestamp":"2026-12-16T07:00:01Z","type":"response_item","payload":{"t":")";
  for (const std::string& head : {filler_head, prompt_head}) {
    SCOPED_TRACE(head.substr(50, 30));
    TempDir dir;
    const auto path = dir / "a.jsonl";
    write_file(path, started("t") + head + std::string(kLine, 'x'));
    FileParseResult first = parse(pending(path));
    EXPECT_EQ(first.progress.offset, started("t").size());
    EXPECT_EQ(first.progress.tail_scanned, head.size() + kLine);

    FileParseResult last = first;
    for (int i = 0; i < 3; ++i) {
      append_file(path, std::string(kGrowth, 'y'));
      const uint64_t before = bytes_read_by_process();
      last = parse(pending(path, last.progress));
      const uint64_t read = bytes_read_by_process() - before;
      EXPECT_LT(read, 3 * kGrowth) << "pass " << i;  // the new bytes and the line's judged start
      EXPECT_EQ(last.progress.offset, started("t").size());
      EXPECT_EQ(last.progress.tail_scanned, head.size() + kLine + (i + 1) * kGrowth);
    }
    append_file(path, "\"}}\n" + completed("t"));
    FileParseResult done = parse(pending(path, last.progress));
    EXPECT_EQ(done.progress.offset, read_file(path).size());
    EXPECT_EQ(done.progress.tail_scanned, 0u);
    ASSERT_EQ(done.receipts.size(), 1u);
    if (head == prompt_head) {
      ASSERT_TRUE(done.receipts[0].title.has_value());
      EXPECT_TRUE(done.receipts[0].title->starts_with("fix xxx"));
    } else {
      EXPECT_FALSE(done.receipts[0].title.has_value());
    }
  }
}

// A log written anew at its path, longer than before, is told from one that grew by the bytes
// before the stored offset, and is read from its start.
TEST(RolloutParserTest, ALogWrittenAnewLongerThanBeforeIsReadFromItsStart) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  write_file(path, testing::turn("a-1") + testing::turn("a-2"));
  FileParseResult first = parse(pending(path));
  ASSERT_EQ(first.receipts.size(), 2u);
  EXPECT_TRUE(first.progress.head_digest.has_value());

  write_file(path, testing::turn("b-1") + testing::turn("b-2") + testing::turn("b-3") +
                       testing::turn("b-4"));
  FileParseResult second = parse(pending(path, first.progress));
  std::vector<std::string> ids;
  for (const db::Receipt& r : second.receipts) ids.push_back(r.turn_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b-1", "b-2", "b-3", "b-4"}));

  // A log that only grew goes on where it stopped; a row of an older build, without a digest,
  // too.
  append_file(path, testing::turn("b-5"));
  FileParseResult grown = parse(pending(path, second.progress));
  ASSERT_EQ(grown.receipts.size(), 1u);
  EXPECT_EQ(grown.receipts[0].turn_id, "b-5");
  db::FileProgress older = second.progress;
  older.head_digest.reset();
  grown = parse(pending(path, older));
  ASSERT_EQ(grown.receipts.size(), 1u);
}

// The digest of a log's first `offset` bytes as every build stores it: FNV-1a over the offset
// (eight bytes, least significant first), the first 4096 bytes and the last 4096 bytes before
// the offset that are not among them.
uint64_t digest_of(const std::string& content, uint64_t offset) {
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(offset >> (8 * i)));
  const uint64_t first = std::min<uint64_t>(offset, 4096);
  for (uint64_t i = 0; i < first; ++i) mix(static_cast<unsigned char>(content[i]));
  for (uint64_t i = std::max<uint64_t>(first, offset > 4096 ? offset - 4096 : 0); i < offset; ++i)
    mix(static_cast<unsigned char>(content[i]));
  return hash;
}

// Every pass stores the digest of the bytes before its new offset, which it makes of the bytes
// it read, whatever their lines and wherever it started and stopped; the next pass over the
// unchanged log finds it and goes on from that offset.
TEST(RolloutParserTest, EveryPassStoresTheDigestOfTheBytesBeforeItsOffset) {
  std::string short_lines;
  while (short_lines.size() < (3 << 20)) short_lines += filler(1'000) + testing::turn("s");
  const std::string long_prompt =
      R"({"timestamp":"2026-12-16T07:00:02Z","type":"event_msg","payload":{"type":"user_message","message":"big )" +
      std::string(2 << 20, 'x') + "\"}}\n";
  const std::string unfinished_head =
      R"({"timestamp":"2026-12-16T07:00:01Z","type":"response_item","payload":{"t":")";
  enum class Pass { kOn, kFromARowWithoutDigest, kCancelledAtOnce, kCancelledInside };
  struct Step {
    std::string appended;  // to the log before the pass
    Pass pass = Pass::kOn;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"shorter than one span", {{testing::turn("a")}}},
      {"between one span and two", {{std::string(5'000, '\n') + testing::turn("a")}}},
      {"many reads of short lines", {{short_lines}}},
      {"ending in a long line passed over", {{testing::turn("a") + filler(1'500'000)}}},
      {"ending in a long line read", {{started("a") + long_prompt}}},
      {"an unfinished last line left out", {{testing::turn("a") + started("b").substr(0, 30)}}},
      {"grown by a little, then a lot, then nothing",
       {{testing::turn("a")}, {testing::turn("b")}, {short_lines}, {""}}},
      {"grown by less than a span after two spans",
       {{std::string(9'000, '\n') + started("a")}, {completed("a")}}},
      {"from a row of an older build",
       {{short_lines}, {testing::turn("b"), Pass::kFromARowWithoutDigest}}},
      {"cancelled before its first line",
       {{testing::turn("a")}, {short_lines, Pass::kCancelledAtOnce}}},
      {"cancelled inside, then read on",
       {{testing::turn("a")}, {short_lines, Pass::kCancelledInside}, {""}}},
      {"an unfinished long line taken up, then ended",
       {{started("t") + unfinished_head + std::string(2 << 20, 'x')},
        {std::string(1 << 20, 'y')},
        {"\"}}\n" + completed("t")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "a.jsonl";
    write_file(path, "");
    std::optional<db::FileProgress> row;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("pass " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      append_file(path, step.appended);
      std::optional<db::FileProgress> given = row;
      if (step.pass == Pass::kFromARowWithoutDigest) given->head_digest.reset();
      std::atomic<bool> cancel{step.pass == Pass::kCancelledAtOnce};
      ParseJob job;
      if (step.pass == Pass::kCancelledAtOnce || step.pass == Pass::kCancelledInside) {
        job.mode = ParseMode::kHistory;
        job.cancel_requested = &cancel;
        job.emit_progress = [&](const ImportProgress&) { cancel.store(true); };
      }
      const FileParseResult result = parse(pending(path, given), job);
      EXPECT_EQ(result.cancelled,
                step.pass == Pass::kCancelledAtOnce || step.pass == Pass::kCancelledInside);
      // The pass went on from the row: the digest the row holds was found again.
      EXPECT_EQ(result.progress.offset - result.bytes_read, row ? row->offset : 0);
      ASSERT_TRUE(result.progress.head_digest.has_value());
      EXPECT_EQ(*result.progress.head_digest, digest_of(read_file(path), result.progress.offset));
      row = result.progress;
    }
  }
}

TEST(RolloutParserTest, WriteEndingInsideACharacterIsNotAnError) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  const std::string titled =
      R"({"type":"event_msg","payload":{"type":"user_message","message":"修复构建"}})"
      "\n";
  const size_t cut = titled.find("修") + 1;  // inside the first character
  write_file(path, started("t") + titled.substr(0, cut));
  FileParseResult first = parse(pending(path));
  EXPECT_EQ(first.progress.offset, started("t").size());
  append_file(path, titled.substr(cut) + completed("t"));
  FileParseResult second = parse(pending(path, first.progress));
  ASSERT_EQ(second.receipts.size(), 1u);
  EXPECT_EQ(second.receipts[0].title, "修复构建");
}

// A complete line with bytes that are not UTF-8 still counts, read with U+FFFD in their place;
// a line that is not JSON either way is consumed and skipped.
TEST(RolloutParserTest, CompleteLineWithInvalidUtf8IsReadWithReplacements) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  const std::string titled =
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"user_message\",\"message\":\"fix \xff\xc3 "
      "it\"}}\n";
  const std::string closing =
      "{\"timestamp\":\"2026-12-16T07:00:05Z\",\"type\":\"event_msg\",\"payload\":{\"type\":"
      "\"task_complete\",\"turn_id\":\"t\",\"last_agent_message\":\"\xff\"}}\n";
  const std::string broken = "{\"type\":\"event_msg\",\xff\n";
  write_file(path, started("t") + titled + broken + closing + started("u") + completed("u"));
  FileParseResult result = parse(pending(path));
  EXPECT_EQ(result.bytes_read, read_file(path).size());
  ASSERT_EQ(result.receipts.size(), 2u);
  EXPECT_EQ(result.receipts[0].turn_id, "t");
  EXPECT_EQ(result.receipts[0].completed_at, "2026-12-16T07:00:05Z");
  EXPECT_EQ(result.receipts[0].title, "fix \uFFFD\uFFFD it");
  EXPECT_EQ(result.receipts[1].turn_id, "u");
}

// Lines the parser acts on count whatever their length: their members are read and the rest
// is skipped piece by piece. An unfinished last line (the zeros a power cut leaves) is still
// never consumed.
TEST(RolloutParserTest, LinesOfAnyLengthAreRead) {
  auto values = [](size_t count) {
    std::string out = "[";
    for (size_t i = 0; i + 1 < count; ++i) out += "1,";
    return out + "1]";
  };
  const std::string usage = R"({"input_tokens":5,"total_tokens":5})";
  auto token_count = [&](const std::string& before, const std::string& after) {
    return event_line("2026-12-16T07:00:01Z", R"({"type":"token_count","info":{)" + before +
                                                  R"("last_token_usage":)" + usage + after + "}}");
  };
  const std::string forty_mib(40 << 20, 'x');
  struct Case {
    const char* name;
    std::string lines;  // between the turn's start and its end
    std::string end;    // the task_complete line
    int64_t input_tokens;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"token_count with 10^5 values after its usage",
       token_count("", R"(,"pad":)" + values(100'000)), completed("t"), 5, std::nullopt},
      {"token_count with 10^6 values before its usage",
       token_count(R"("pad":)" + values(1'000'000) + ",", ""), completed("t"), 5, std::nullopt},
      {"token_count of 40 MiB", token_count(R"("pad":")" + forty_mib + "\",", ""), completed("t"),
       5, std::nullopt},
      {"task_complete of 40 MiB", token_count("", ""),
       event_line("2026-12-16T07:00:05Z", R"({"type":"task_complete","last_agent_message":")" +
                                              forty_mib + R"(","turn_id":"t"})"),
       5, std::nullopt},
      {"user_message of 40 MiB, its text held for the title",
       event_line("2026-12-16T07:00:02Z",
                  R"({"type":"user_message","message":"big )" + forty_mib + "\"}") +
           token_count("", ""),
       completed("t"), 5, "big " + std::string(56, 'x')},
      {"40 MiB with bytes that are not UTF-8",
       event_line("2026-12-16T07:00:02Z", std::string(R"({"type":"user_message","message":")") +
                                              "\xff" + forty_mib + "\"}") +
           token_count("", ""),
       completed("t"), 5, "\uFFFD" + std::string(59, 'x')},
  };
  bool first = true;
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "a.jsonl";
    // The first log ends as a power cut leaves one: an unfinished line of zeros.
    const std::string zeros(first ? 48 << 20 : 0, '\0');
    first = false;
    write_file(path, started("t") + c.lines + c.end + zeros);
    FileParseResult result = parse(pending(path));  // titles on
    EXPECT_EQ(result.bytes_read, read_file(path).size() - zeros.size()) << c.name;
    ASSERT_EQ(result.receipts.size(), 1u) << c.name;
    EXPECT_EQ(result.receipts[0].usage.input_tokens, c.input_tokens) << c.name;
    EXPECT_EQ(result.receipts[0].title, c.title) << c.name;
  }
}

TEST(RolloutParserTest, LinesLongerThanTheBufferAreRead) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  write_file(path, started("t") + filler(kReadBufferSize * 2 + 77) + "\n\n" + completed("t"));
  FileParseResult result = parse(pending(path));
  EXPECT_EQ(result.receipts.size(), 1u);
  EXPECT_EQ(result.bytes_read, read_file(path).size());
}

// Lines far longer than the buffer: the ones the parser acts on are read whole, the others
// only by their start and end.
TEST(RolloutParserTest, VeryLongLinesKeepTheirMeaningAndLength) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  const std::string long_prompt =
      R"({"timestamp":"2026-12-16T07:00:02Z","type":"event_msg","payload":{"type":"user_message","message":"big )" +
      std::string(20 << 20, 'x') + "\"}}\n";
  std::string unfinished = filler(20 << 20);
  unfinished.erase(unfinished.size() - 3, 2);  // ends without the closing braces
  unfinished.replace(unfinished.find("07:00:01"), 8, "09:00:00");
  std::string late = filler(20 << 20);
  late.replace(late.find("07:00:01"), 8, "08:00:00");
  late.insert(late.size() - 1, " \t\r");  // white space after the closing brace
  write_file(path, started("t") + late + long_prompt + unfinished + completed("t"));
  FileParseResult result = parse(pending(path));
  EXPECT_EQ(result.bytes_read, read_file(path).size());
  ASSERT_EQ(result.receipts.size(), 1u);
  EXPECT_EQ(result.receipts[0].title, "big " + std::string(56, 'x'));
  EXPECT_EQ(result.progress.max_event_at, "2026-12-16T08:00:00+00:00");
}

TEST(RolloutParserTest, StoredStateIsUsedOnlyWhenResuming) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  write_file(path, started("t1"));
  FileParseResult first = parse(pending(path));
  append_file(path, completed("t1"));

  db::FileProgress marked = first.progress;
  marked.state_json = "{}";  // what scope "now" stores: unreadable, offset kept
  EXPECT_TRUE(parse(pending(path, marked)).receipts.empty());

  db::FileProgress rewritten = first.progress;
  rewritten.file_size = read_file(path).size();
  rewritten.modified_at = 1;  // same size, other time: read again from the start
  rewritten.state_json = "garbage";
  FileParseResult again = parse(pending(path, rewritten));
  EXPECT_EQ(again.receipts.size(), 1u);
  EXPECT_EQ(again.bytes_read, read_file(path).size());
}

TEST(RolloutParserTest, ProgressIsReportedOncePerMebibyteInHistoryMode) {
  struct Case {
    size_t bytes;
    size_t reports;
  };
  const Case cases[] = {
      {kProgressEveryBytes - 1, 0}, {kProgressEveryBytes, 1}, {kProgressEveryBytes * 2 + 2000, 2}};
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "rollout-x.jsonl";
    // Lines of 1000 bytes, the last one padded to the exact size.
    std::string content;
    while (content.size() + 2000 <= c.bytes) content += filler(1000);
    content += filler(c.bytes - content.size());
    write_file(path, content);
    std::vector<ImportProgress> reports;
    ParseJob job;
    job.mode = ParseMode::kHistory;
    job.before.job_id = "history-1-1";
    job.before.operation = ImportOperation::kInitial;
    job.before.processed_bytes = 10;
    job.before.imported_turns = 2;
    job.emit_progress = [&](const ImportProgress& p) { reports.push_back(p); };
    FileParseResult result = parse(pending(path), job);
    EXPECT_EQ(result.bytes_read, c.bytes);
    ASSERT_EQ(reports.size(), c.reports) << c.bytes;
    if (!reports.empty()) {
      EXPECT_EQ(reports[0].message, "正在分析 rollout-x.jsonl");
      EXPECT_EQ(reports[0].status, ImportStatus::kRunning);
      EXPECT_EQ(reports[0].imported_turns, 2u);
      EXPECT_GE(reports[0].processed_bytes, 10 + kProgressEveryBytes);
      EXPECT_LT(reports[0].processed_bytes, 10 + kProgressEveryBytes + 1000);
    }
    job.mode = ParseMode::kLive;  // live mode never reports
    reports.clear();
    parse(pending(path), job);
    EXPECT_TRUE(reports.empty());
  }
}

TEST(RolloutParserTest, CancelStopsAtALineBoundaryInHistoryModeOnly) {
  TempDir dir;
  const auto path = dir / "a.jsonl";
  write_file(path, started("t1") + completed("t1"));
  std::atomic<bool> cancel{true};
  ParseJob job;
  job.mode = ParseMode::kHistory;
  job.cancel_requested = &cancel;
  FileParseResult cancelled = parse(pending(path), job);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.bytes_read, 0u);
  EXPECT_EQ(cancelled.progress.offset, 0u);
  EXPECT_EQ(cancelled.progress.state_json, serialize_parser_checkpoint({}));

  job.mode = ParseMode::kLive;
  FileParseResult live = parse(pending(path), job);
  EXPECT_FALSE(live.cancelled);
  EXPECT_EQ(live.receipts.size(), 1u);
}

TEST(RolloutParserTest, FailuresGiveTheirTexts) {
  TempDir dir;
  PendingLogFile missing{dir / "gone.jsonl", std::nullopt, 0, 0};
  Result<FileParseResult> result = parse_rollout_file(missing, false, std::nullopt, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "无法打开 " + (dir / "gone.jsonl").string() +
                                        "：No such file or directory (os error 2)");
}

// Each fixture read whole, and read in pieces cut at every few hundred bytes (mid-line and
// mid-character), gives the same receipts.
TEST(RolloutParserFixtureTest, RealLogsGiveTheirReceipts) {
  for (const auto& c : testing::fixture_cases()) {
    const std::string content = read_file(testing::fixture_log(c));
    for (size_t step : {content.size(), size_t{997}, size_t{61}}) {
      TempDir dir;
      const auto path = dir / "rollout.jsonl";
      write_file(path, "");
      std::optional<db::FileProgress> stored;
      std::vector<db::Receipt> receipts;
      for (size_t at = 0; at < content.size(); at += step) {
        append_file(path, content.substr(at, step));
        FileParseResult pass = parse(pending(path, stored));
        receipts.insert(receipts.end(), pass.receipts.begin(), pass.receipts.end());
        stored = pass.progress;
      }
      ASSERT_EQ(receipts.size(), c.receipts.size()) << c.name << " step " << step;
      for (size_t i = 0; i < receipts.size(); ++i) {
        EXPECT_EQ(receipts[i].usage, c.receipts[i].usage) << c.name << " #" << i;
        EXPECT_EQ(receipts[i].model, c.model) << c.name;
        EXPECT_EQ(receipts[i].project_name, "project") << c.name;
        if (!c.receipts[i].title.empty()) {
          EXPECT_EQ(receipts[i].title, c.receipts[i].title);
        }
      }
      EXPECT_EQ(stored->offset, content.size());
    }
  }
}

}  // namespace
}  // namespace zorvane::ingest
