// zorvane-bench-ingest-gen OUT_DIR MEGABYTES [SEED] [--large-sessions]: writes a Codex home of
// realistic session logs (shaped like the real CLI's: a large session_meta line, big
// response_item lines with model input and tool output, token_count events repeated at turn
// start, aborted turns, titles in both CLI forms) until about MEGABYTES of logs exist. Prints the
// receipts and tokens it wrote, as the truth the import must meet.
//
// By default the sessions are shaped like a user's history: 0.25-4.3 MiB a log and about 80 KB a
// turn (512 MiB: 222 logs and 6,704 turns). --large-sessions writes the earlier shape, 2-20
// MiB a log and about 300 KB a turn (512 MiB: 42 logs, 1,789 turns), whose bytes are mostly lines
// the parser passes over.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A xorshift generator: three shift-and-xor steps on one 64-bit word. A single instance, made in
// main and shared by reference with every SessionWriter, supplies every size, word, request count
// and token number in order. So the same seed and shape always reproduce the same logs, provided
// the order of draws is kept.
class Rng {
 public:
  // The state starts as the seed times the constant, plus one. main passes 42 unless a SEED is
  // given.
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Reduces next() modulo n, so the result lies in [0, n). n must not be zero, because modulo by
  // zero is undefined.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  uint64_t state_;
};

// The words mix ASCII, multi-byte UTF-8 and angle-bracket text, so the generated strings contain
// non-ASCII bytes. None of them holds a quote or a backslash, so text built from them can sit
// inside a JSON string unescaped.
constexpr const char* kWords[] = {
    "the",  "build",  "fails",    "because", "function", "returns", "value",
    "null", "config", "test",     "patch",   "review",   "module",  "thread",
    "lock", "queue",  "refactor", "error",   "path",     "file",    "修复",
    "构建", "测试",   "日志",     "struct",  "const",    "auto",    "std::vector<int>",
    "if",   "else",   "return",   "0x1f"};

// Appends `bytes` of JSON-string-safe text: words, spaces and escaped line feeds.
void append_text(std::string& out, Rng& rng, size_t bytes) {
  // The end is fixed before the loop, and whole words are appended until the string reaches it.
  // The result can therefore overshoot by up to one word and its separator, and a request for 0
  // bytes appends nothing.
  const size_t end = out.size() + bytes;
  while (out.size() < end) {
    out += kWords[rng.below(sizeof kWords / sizeof kWords[0])];
    // One draw in twelve writes the two characters backslash and n, which JSON reads as a line
    // feed. The rest write a space, so each JSON record still stays on one physical line.
    out += rng.below(12) == 0 ? "\\n" : " ";
  }
}

// Writes exactly `bytes` characters from the 64-character alphabet, with no padding.
void append_base64(std::string& out, Rng& rng, size_t bytes) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // below(64) only picks indices 0 to 63, never the terminating NUL of kChars.
  for (size_t i = 0; i < bytes; ++i) out.push_back(kChars[rng.below(64)]);
}

struct Clock {
  int64_t ms;
  // Splits the milliseconds into seconds, then into day of month, hour, minute and second. The day
  // is 1 + (s / 86400) % 28, so it wraps after 28 days. For example, ms 3,723,456 gives s 3,723,
  // which renders as day 01 at 01:02:03.456.
  std::string text() const {
    const int64_t s = ms / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "2026-11-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(1 + (s / 86400) % 28),
                  static_cast<long long>((s / 3600) % 24), static_cast<long long>((s / 60) % 60),
                  static_cast<long long>(s % 60), static_cast<long long>(ms % 1000));
    return buf;
  }
};

// total_tokens is input + output only; cached and reasoning are not added, and
// cache_write_input_tokens is always 0. For example, usage(1000, 500, 20, 3) reports total_tokens
// 1020.
std::string usage(int64_t input, int64_t cached, int64_t output, int64_t reasoning) {
  return "{\"input_tokens\":" + std::to_string(input) +
         ",\"cached_input_tokens\":" + std::to_string(cached) +
         ",\"cache_write_input_tokens\":0,\"output_tokens\":" + std::to_string(output) +
         ",\"reasoning_output_tokens\":" + std::to_string(reasoning) +
         ",\"total_tokens\":" + std::to_string(input + output) + "}";
}

// The sizes drawn for a log and for the big lines of a turn: `min + below(span)` bytes.
struct Shape {
  // A log's target size is session_min + below(session_steps) * session_step. For the history
  // shape that is 256 KiB plus 0 to 65 steps of 64 KiB, so 256 KiB to 4,416 KiB.
  uint64_t session_min, session_step, session_steps;  // min + below(steps) * step
  size_t input_min, input_span;                       // the user's turn input
  size_t reasoning_min, reasoning_span;               // encrypted reasoning per request
  size_t output_min, output_span;                     // tool output per request
};

// Each per-turn size is min + below(span), so it falls in [min, min + span). For example, the
// user's turn input here is 1,000 to 22,999 bytes and tool output is 1,000 to 34,999 bytes per
// request.
constexpr Shape kHistoryShape = {256 << 10, 64 << 10, 66, 1000, 22000, 500, 6000, 1000, 34000};
// The log target is 2 MiB plus 0 to 17 MiB steps. Tool output is 5,000 to 154,999 bytes per
// request.
constexpr Shape kLargeSessionShape = {2 << 20, 1 << 20, 18, 2000, 60000, 1000, 20000, 5000, 150000};

struct Totals {
  int64_t input = 0, cached = 0, output = 0, reasoning = 0;
};

// Writes one session log line by line through one FILE, numbering the lines and advancing a
// per-session clock. It keeps three Totals: total_ sums every request, aborted ones included, and
// is what token_count events report as cumulative; turn_ sums the current turn; counted_ sums only
// completed turns and is the truth main prints.
class SessionWriter {
 public:
  // The Rng and Shape are held by reference, so they must outlive the writer; in main both do.
  SessionWriter(std::FILE* out, Rng& rng, const Shape& shape, int64_t start_ms, int session)
      : out_(out), rng_(rng), shape_(shape), clock_{start_ms}, session_(session) {}

  void line(const std::string& type, const std::string& payload) {
    // Each line moves the clock forward 1 to 400 ms, so timestamps strictly increase within a log.
    clock_.ms += 1 + static_cast<int64_t>(rng_.below(400));
    // ordinal_ numbers lines from 0 in write order. buffer_ is reused for every line.
    buffer_ = "{\"timestamp\":\"" + clock_.text() + "\",\"ordinal\":" + std::to_string(ordinal_++) +
              ",\"type\":\"" + type + "\",\"payload\":" + payload + "}\n";
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    bytes_ += buffer_.size();
  }

  // Writes the first line of every log. The cwd is one of seven project folders chosen by session
  // % 7, and about 21,000 bytes of instructions make this line large.
  void session_meta() {
    std::string payload = "{\"session_id\":\"s-" + std::to_string(session_) + "\",\"id\":\"s-" +
                          std::to_string(session_) + "\",\"cwd\":\"/home/dev/work/project-" +
                          std::to_string(session_ % 7) +
                          "\",\"cli_version\":\"0.177.3\",\"base_instructions\":{\"text\":\"";
    append_text(payload, rng_, 21000);
    payload += "\"}}";
    line("session_meta", payload);
  }

  // new_cli chooses the item_completed forms over user_message and agent_message. abort drops the
  // last request and ends the turn with turn_aborted instead of task_complete.
  void turn(bool new_cli, bool abort) {
    const std::string id = "turn-" + std::to_string(session_) + "-" + std::to_string(turns_++);
    line("event_msg", "{\"type\":\"task_started\",\"turn_id\":\"" + id + "\"}");
    // From a session's second turn on, the previous token_count event is repeated unchanged. Its
    // totals do not move, so counting it again would double the tokens.
    if (has_last_) line("event_msg", last_token_event_);  // the CLI's repeat at turn start
    std::string context = "{\"turn_id\":\"" + id +
                          "\",\"cwd\":\"/home/dev/work\",\"model\":\"gpt-5\",\"instructions\":\"";
    append_text(context, rng_, 1500);
    line("turn_context", context + "\"}");
    std::string prompt;
    append_text(prompt, rng_, 40 + rng_.below(200));
    if (new_cli) {
      line("event_msg", "{\"type\":\"item_completed\",\"turn_id\":\"" + id +
                            "\",\"item\":{\"type\":\"UserMessage\",\"content\":[{\"type\":\"text\","
                            "\"text\":\"" +
                            prompt + "\"}]}}");
    } else {
      line("event_msg", "{\"type\":\"user_message\",\"message\":\"" + prompt + "\"}");
    }
    std::string input =
        "{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"";
    append_text(input, rng_, shape_.input_min + rng_.below(shape_.input_span));
    line("response_item", input + "\"}]}");
    const int requests = 1 + static_cast<int>(rng_.below(4));
    // requests is 1 to 4, and an aborted turn skips the last one. For example, requests 3 with
    // abort writes r 0 and 1 only, while requests 1 with abort writes none and leaves no
    // token_count of this turn's own.
    for (int r = 0; r < requests && !(abort && r == requests - 1); ++r) {
      std::string reasoning = "{\"type\":\"reasoning\",\"encrypted_content\":\"";
      append_base64(reasoning, rng_, shape_.reasoning_min + rng_.below(shape_.reasoning_span));
      line("response_item", reasoning + "\"}");
      std::string call =
          "{\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\": "
          "[\\\"rg\\\", \\\"x\\\"]}\",\"call_id\":\"c" +
          std::to_string(r) + "\"}";
      line("response_item", call);
      std::string output = "{\"type\":\"function_call_output\",\"call_id\":\"c" +
                           std::to_string(r) + "\",\"output\":\"";
      append_text(output, rng_, shape_.output_min + rng_.below(shape_.output_span));
      line("response_item", output + "\"}");
      // Per request: in is 1,000 to 50,999, cached is in / 2, out is 10 to 2,009 and reason is 0
      // to 499.
      const int64_t in = 1000 + static_cast<int64_t>(rng_.below(50000));
      const int64_t cached = in / 2, out = 10 + static_cast<int64_t>(rng_.below(2000));
      const int64_t reason = static_cast<int64_t>(rng_.below(500));
      total_.input += in;
      total_.cached += cached;
      total_.output += out;
      total_.reasoning += reason;
      // total_token_usage carries the session's cumulative total_, while last_token_usage carries
      // only this request.
      last_token_event_ = "{\"type\":\"token_count\",\"info\":{\"total_token_usage\":" +
                          usage(total_.input, total_.cached, total_.output, total_.reasoning) +
                          ",\"last_token_usage\":" + usage(in, cached, out, reason) + "}}";
      has_last_ = true;
      line("event_msg", last_token_event_);
      // Aborted turns never add to turn_, because abort is known before the first request.
      if (!abort) {
        turn_.input += in;
        turn_.cached += cached;
        turn_.output += out;
        turn_.reasoning += reason;
      }
      // One draw in three repeats the same event at once, again without changing any total.
      if (rng_.below(3) == 0) line("event_msg", last_token_event_);  // repeated after a tool call
    }
    std::string answer;
    append_text(answer, rng_, 200 + rng_.below(2000));
    if (new_cli) {
      line("event_msg", "{\"type\":\"item_completed\",\"thread_id\":\"s-" +
                            std::to_string(session_) + "\",\"turn_id\":\"" + id +
                            "\",\"item\":{\"type\":\"AgentMessage\",\"content\":[{\"type\":"
                            "\"Text\",\"text\":\"" +
                            answer + "\"}]}}");
    } else {
      line("event_msg", "{\"type\":\"agent_message\",\"message\":\"" + answer + "\"}");
    }
    if (abort) {
      // This may repeat an earlier turn's event when this aborted turn wrote no request of its
      // own.
      if (has_last_) line("event_msg", last_token_event_);
      line("event_msg",
           "{\"type\":\"turn_aborted\",\"turn_id\":\"" + id + "\",\"reason\":\"interrupted\"}");
    } else {
      line("event_msg", "{\"type\":\"task_complete\",\"turn_id\":\"" + id + "\"}");
      // Only completed turns count as receipts, and only they move their sums into counted_.
      ++receipts_;
      counted_.input += turn_.input;
      counted_.cached += turn_.cached;
      counted_.output += turn_.output;
      counted_.reasoning += turn_.reasoning;
    }
    // turn_ resets for the next turn, while total_ keeps growing for the whole session.
    turn_ = {};
  }

  uint64_t bytes() const { return bytes_; }
  uint64_t receipts() const { return receipts_; }
  const Totals& counted() const { return counted_; }

 private:
  std::FILE* out_;
  Rng& rng_;
  const Shape& shape_;
  Clock clock_;
  int session_;
  int ordinal_ = 0;
  int turns_ = 0;
  uint64_t bytes_ = 0;
  uint64_t receipts_ = 0;
  std::string buffer_;
  std::string last_token_event_;
  bool has_last_ = false;
  Totals total_, turn_, counted_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  // --large-sessions may appear anywhere among the arguments; everything else is positional.
  const Shape* shape = &kHistoryShape;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--large-sessions") {
      shape = &kLargeSessionShape;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR MEGABYTES [SEED] [--large-sessions]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out_dir = args[0];
  // MEGABYTES is scaled by 1 MiB. A non-numeric value makes std::stoull throw, which is not caught
  // here, so the program ends.
  const uint64_t target = std::stoull(std::string(args[1])) * 1024 * 1024;
  Rng rng(args.size() > 2 ? std::stoull(std::string(args[2])) : 42);
  uint64_t written = 0, receipts = 0;
  Totals counted;
  int files = 0;
  // Logs are created until written reaches the target, and files counts every log opened.
  for (int session = 0; written < target; ++session, ++files) {
    // Sessions cycle through 28 day folders.
    const int day = 1 + session % 28;
    char folder[32];
    std::snprintf(folder, sizeof folder, "2026/11/%02d", day);
    const std::filesystem::path dir = out_dir / "sessions" / folder;
    std::filesystem::create_directories(dir);
    const std::filesystem::path path =
        dir / ("rollout-2026-11-" + std::to_string(day) + "-" + std::to_string(session) + ".jsonl");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    // Each session's clock starts one hour after the previous one. For example, session 30 starts
    // at 108,000,000 ms, which renders as day 02 at 06:00.
    SessionWriter writer(f, rng, *shape, static_cast<int64_t>(session) * 3'600'000, session);
    // The metadata line is written before the log size is drawn, and this order of draws on the
    // shared Rng is part of what a seed reproduces.
    writer.session_meta();
    const uint64_t session_bytes =
        shape->session_min + rng.below(shape->session_steps) * shape->session_step;
    // Turns stop once the log reaches its drawn size or the overall total reaches the target, so
    // the last log is usually short. A turn is never split, so both limits can be overshot by one
    // turn.
    while (writer.bytes() < session_bytes && written + writer.bytes() < target) {
      // Even sessions use the item_completed forms, and one turn in eight is aborted.
      writer.turn(session % 2 == 0, rng.below(8) == 0);
    }
    std::fclose(f);
    // Totals are folded in only after the file is closed.
    written += writer.bytes();
    receipts += writer.receipts();
    counted.input += writer.counted().input;
    counted.cached += writer.counted().cached;
    counted.output += writer.counted().output;
    counted.reasoning += writer.counted().reasoning;
  }
  std::printf(
      "{\"files\":%d,\"bytes\":%llu,\"receipts\":%llu,\"inputTokens\":%lld,"
      "\"outputTokens\":%lld}\n",
      files, static_cast<unsigned long long>(written), static_cast<unsigned long long>(receipts),
      static_cast<long long>(counted.input), static_cast<long long>(counted.output));
  return 0;
}
