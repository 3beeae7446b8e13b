// zorvane-bench-ingest-gen-dense CODEX_HOME FILES TURNS: writes FILES session logs of TURNS
// short turns each (started, a prompt, one token count, completed: about 700 bytes a turn),
// the densest receipts real logs come near. Importing two such homes that differ only in FILES
// shows whether the import's peak memory grows with the receipts. Prints the totals as JSON.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CODEX_HOME FILES TURNS\n", argv[0]);
    return 2;
  }
  const std::filesystem::path day = std::filesystem::path(argv[1]) / "sessions/2026/12/16";
  const long files = std::atol(argv[2]);
  const long turns = std::atol(argv[3]);
  std::filesystem::create_directories(day);
  unsigned long long bytes = 0;
  for (long f = 0; f < files; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "rollout-%05ld.jsonl", f);
    std::string log;
    const std::string session = "s" + std::to_string(f);
    log += R"({"timestamp":"2026-12-16T06:59:00Z","type":"session_meta","payload":{"id":")" +
           session + R"(","cwd":"/work/)" + session + "\"}}\n";
    log +=
        R"({"timestamp":"2026-12-16T06:59:00Z","type":"turn_context","payload":{"model":"gpt-5"}})"
        "\n";
    for (long t = 0; t < turns; ++t) {
      const std::string id = session + "-t" + std::to_string(t);
      const std::string n = std::to_string(t);
      log +=
          R"({"timestamp":"2026-12-16T07:00:00Z","type":"event_msg","payload":{"type":"task_started","turn_id":")" +
          id + "\"}}\n";
      log +=
          R"({"timestamp":"2026-12-16T07:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"please fix the thing number )" +
          n + "\"}}\n";
      const std::string usage = R"({"input_tokens":)" + n +
                                R"(,"cached_input_tokens":5,"output_tokens":7,)"
                                R"("reasoning_output_tokens":1,"total_tokens":)" +
                                std::to_string(t + 7) + "}";
      log +=
          R"({"timestamp":"2026-12-16T07:00:02Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":)" +
          usage + R"(,"total_token_usage":)" + usage + "}}}\n";
      log +=
          R"({"timestamp":"2026-12-16T07:00:05Z","type":"event_msg","payload":{"type":"task_complete","turn_id":")" +
          id + "\"}}\n";
    }
    std::ofstream(day / name, std::ios::binary) << log;
    bytes += log.size();
  }
  std::printf("{\"files\":%ld,\"bytes\":%llu,\"receipts\":%ld}\n", files, bytes, files * turns);
  return 0;
}
