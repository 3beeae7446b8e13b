// zorvane-driver invoke: each command through the real dispatcher on the headless desktop, over
// a ledger made from the real Codex logs of the fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "quota/fake_app_server.h"
#include "testing/testing.h"
#include "util/json_read.h"

namespace zorvane::app {
namespace {

using zorvane::testing::FakeAppServer;
using zorvane::testing::ProcessResult;
using zorvane::testing::read_file;
using zorvane::testing::TempDir;

// Events printed by the driver, one JSON line each; the answer is the last line.
struct Invocation {
  // Exit code, standard output and standard error of the driver run.
  ProcessResult process;
  // Event names, in the order they were printed.
  std::vector<std::string> event_names;
  // The last stdout line that is not an event; empty when there was none.
  std::string answer;
};

// Each test gets its own temporary directory. It holds the data folder, the copied Codex home, the
// sound configuration and the XDG cache and config folders, so runs share nothing but what the
// test writes.
class InvokeTest : public ::testing::Test {
 protected:
  InvokeTest() {
    // The data folder exists before the first run; the driver is given it through --data.
    std::filesystem::create_directories(data_);
    // Sounds go to a file through ALSA's file plugin, so they play without a sound card.
    zorvane::testing::write_file(
        dir_ / "asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                  (dir_ / "sound.raw").string() + "\"\n  format \"raw\"\n}\n");
    // The Codex home does not exist yet, so the recursive copy creates it from the fixture.
    std::filesystem::copy(zorvane::testing::fixtures_dir() / "codex-logs" / "standard-cli-0.177",
                          codex_home_, std::filesystem::copy_options::recursive);
  }

  Invocation invoke(const std::string& command, const std::string& args = "{}",
                    std::vector<std::string> env = {}) {
    // A CODEX_CLI_PATH given by the test wins. Otherwise the driver is pointed at a path with no
    // program, so no real CLI is ever run.
    bool names_cli = false;
    for (const std::string& e : env) names_cli = names_cli || e.rfind("CODEX_CLI_PATH=", 0) == 0;
    if (!names_cli) env.push_back("CODEX_CLI_PATH=" + (dir_ / "no-codex").string());
    // Both origins name port 1 on loopback, so pricing and update requests fail to connect instead
    // of reaching the real services. The rejection cases expect that failure text.
    env.push_back("ZORVANE_TEST_PRICING_ORIGIN=https://127.0.0.1:1");
    env.push_back("ZORVANE_TEST_UPDATE_ORIGIN=https://127.0.0.1:1");
    // Cache and config land in the temporary directory, and the autostart test reads its entry
    // from config/autostart there.
    env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env.push_back("ALSA_CONFIG_PATH=" + (dir_ / "asound.conf").string());
    Invocation run;
    // The driver gets the command, its JSON arguments and both folders, with empty standard input.
    run.process = zorvane::testing::run_driver(
        {"invoke", command, args, "--data", data_.string(), "--codex-home", codex_home_.string()},
        "", env);
    std::string out = run.process.out;
    // Splits stdout into lines; a last line without a newline runs to the end of the output.
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      std::string line = out.substr(start, end - start);
      start = end == std::string::npos ? out.size() : end + 1;
      // A line counts as an event only when it parses as an object with both event and payload.
      // Every other line, even one that does not parse, replaces the answer, so the last such line
      // wins.
      json::ParseResult parsed = json::parse(line);
      const json::Value* event =
          parsed.ok() && parsed.value->is_object() ? parsed.value->find("event") : nullptr;
      if (event != nullptr && parsed.value->find("payload") != nullptr) {
        run.event_names.push_back(event->as_string());
      } else {
        run.answer = line;
      }
    }
    return run;
  }

  // The keys of the answer's object, in order.
  static std::vector<std::string> keys(const std::string& answer) {
    std::vector<std::string> out;
    json::ParseResult parsed = json::parse(answer);
    // A failure here is recorded, and an unparsable answer then yields no keys.
    EXPECT_TRUE(parsed.ok() && parsed.value->is_object()) << answer;
    if (!parsed.ok()) return out;
    // Members come out as parsed, so the expected lists in the tests also fix the order in which
    // the driver writes keys.
    for (const auto& member : parsed.value->members()) out.push_back(member.first);
    return out;
  }
  static std::string at(const std::string& answer, std::string_view pointer) {
    json::ParseResult parsed = json::parse(answer);
    // Reads by JSON pointer and dumps the value, so strings keep their quotes. "<missing>" covers
    // both an unparsable answer and an absent path.
    const json::Value* v = parsed.ok() ? parsed.value->pointer(pointer) : nullptr;
    return v == nullptr ? "<missing>" : v->dump();
  }

  void import_fixture() {
    // Runs the first import so that later runs find a filled ledger and onboarding complete.
    Invocation run = invoke("initialize_history", R"({"scope":"all","includeTitles":true})");
    ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  }

  // Declared first because the paths below are built from it, and members are initialised in
  // declaration order.
  TempDir dir_;
  std::filesystem::path data_ = dir_ / "data";
  std::filesystem::path codex_home_ = dir_ / "codex";
};

TEST_F(InvokeTest, InitializeHistoryImportsTheFixtureAndWaitsForTheJob) {
  Invocation run = invoke("initialize_history", R"({"scope":"all","includeTitles":true})");
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  EXPECT_EQ(keys(run.answer),
            (std::vector<std::string>{"jobId", "status", "scope", "operation", "userInitiated",
                                      "processedFiles", "totalFiles", "processedBytes",
                                      "totalBytes", "importedTurns", "message"}));
  // A complete status shows the driver waited for the job to end; the running state appears
  // earlier in stdout, among the events.
  EXPECT_EQ(at(run.answer, "/status"), "\"complete\"");
  EXPECT_EQ(at(run.answer, "/importedTurns"), "3");
  ASSERT_FALSE(run.event_names.empty());
  EXPECT_NE(run.process.out.find(R"("status":"running")"), std::string::npos);

  // Each invoke is a fresh process, so this page is read back from the ledger that the import
  // wrote.
  Invocation page = invoke("list_receipts", R"({"query":{"pageSize":2}})");
  ASSERT_EQ(page.process.exit_code, 0) << page.process.err;
  EXPECT_EQ(keys(page.answer), (std::vector<std::string>{"items", "total", "page", "pageSize"}));
  EXPECT_EQ(at(page.answer, "/total"), "3");
  EXPECT_EQ(at(page.answer, "/pageSize"), "2");
  EXPECT_EQ(at(page.answer, "/items/0/title"), "\"NOUSAGE fourth turn\"");
  EXPECT_EQ(at(page.answer, "/items/1/usage/totalTokens"), "3044");

  // Reimport and rebuild keep the total at 3, so a second pass adds no receipts. A fresh process
  // also has no job to cancel.
  for (const char* again : {"reimport_history", "rebuild_history"}) {
    Invocation job = invoke(again);
    ASSERT_EQ(job.process.exit_code, 0) << again << job.process.err;
    EXPECT_EQ(at(job.answer, "/userInitiated"), "true") << again;
  }
  EXPECT_EQ(at(invoke("list_receipts", R"({"query":{}})").answer, "/total"), "3");
  EXPECT_EQ(invoke("cancel_history_import").answer, "false");
}

// A job that fails is the driver's failure: its end is the last line, whatever was printed
// before, and the exit status says it.
TEST_F(InvokeTest, AJobThatEndsInErrorEndsTheRunInError) {
  import_fixture();
  // A folder where the ledger's lock file belongs: no job can lock the ledger.
  std::filesystem::remove(data_ / "ledger.sqlite3.ingest-lock");
  // The folder takes the lock file's name; the removal above does nothing when no such file was
  // left.
  std::filesystem::create_directory(data_ / "ledger.sqlite3.ingest-lock");
  const struct {
    const char* command;
    const char* args;
  } jobs[] = {{"initialize_history", R"({"scope":"all","includeTitles":false})"},
              {"reimport_history", "{}"},
              {"rebuild_history", "{}"}};
  // Each job exits with 1, and its lock failure shows both in the answer's message and on stderr.
  for (const auto& [command, args] : jobs) {
    SCOPED_TRACE(command);
    Invocation job = invoke(command, args);
    EXPECT_EQ(job.process.exit_code, 1);
    EXPECT_EQ(at(job.answer, "/status"), "\"error\"");
    EXPECT_NE(at(job.answer, "/message").find("无法锁定"), std::string::npos) << job.answer;
    EXPECT_NE(job.process.err.find("无法锁定"), std::string::npos) << job.process.err;
  }
}

TEST_F(InvokeTest, DashboardWithASignedInAppServer) {
  import_fixture();
  // Replays the signed-in script and exits after it.
  FakeAppServer server(
      read_file(zorvane::testing::fixtures_dir() / "app-server" / "rate-limits-signed-in.jsonl"),
      FakeAppServer::After::kExit);
  Invocation run = invoke("get_dashboard", "{}", {"CODEX_CLI_PATH=" + server.path().string()});
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  EXPECT_EQ(keys(run.answer), (std::vector<std::string>{
                                  "usage", "usageMode", "summary", "dailyUsage", "recentReceipts",
                                  "settings", "sourceStatus", "lastSuccessAt", "usageError",
                                  "activeTaskCount", "importProgress", "historyRebuildRequired"}));
  // The subscription mode and the connected source come from the signed-in script.
  EXPECT_EQ(at(run.answer, "/usageMode"), "\"subscription\"");
  EXPECT_EQ(at(run.answer, "/sourceStatus"), "\"connected\"");
  EXPECT_EQ(at(run.answer, "/usageError"), "null");
  EXPECT_EQ(at(run.answer, "/usage/primary/remainingPercent"), "63.0");
  EXPECT_EQ(at(run.answer, "/usage/planType"), "\"plus\"");
  // The last success time is the snapshot's own observation time.
  EXPECT_EQ(at(run.answer, "/lastSuccessAt"), at(run.answer, "/usage/observedAt"));
  EXPECT_EQ(at(run.answer, "/summary/allTokens"), "6102");
  EXPECT_EQ(at(run.answer, "/recentReceipts/2/title"), "\"TOOLCALL first turn\"");
  EXPECT_EQ(at(run.answer, "/settings/onboardingComplete"), "true");
  EXPECT_EQ(at(run.answer, "/historyRebuildRequired"), "false");
  // The server's process group is gone once the driver has ended.
  EXPECT_TRUE(server.group_gone());

  // The snapshot was stored: a later failing query falls back to it.
  Invocation later = invoke("get_dashboard");
  // This run used the default path with no CLI, so the query failed and the usage is the stored
  // snapshot.
  EXPECT_EQ(at(later.answer, "/sourceStatus"), "\"error\"");
  EXPECT_EQ(at(later.answer, "/usageError"), "\"未找到 Codex CLI，无法读取实时订阅额度\"");
  EXPECT_EQ(at(later.answer, "/usage"), at(run.answer, "/usage"));

  // The monitor data sees the stored snapshot.
  Invocation monitor = invoke("get_monitor_data");
  EXPECT_EQ(
      keys(monitor.answer),
      (std::vector<std::string>{"usage", "available", "appearance", "allowDragging", "vertical",
                                "performanceMonitorEnabled", "performanceMetrics", "performance"}));
  EXPECT_EQ(at(monitor.answer, "/usage"), at(run.answer, "/usage"));
  EXPECT_EQ(at(monitor.answer, "/available"), "false");  // a fresh process: no live quota yet
}

TEST_F(InvokeTest, DashboardWithAnAppServerThatRefuses) {
  // This server keeps running after its script, and group_gone shows the driver still ended it.
  FakeAppServer server(read_file(zorvane::testing::fixtures_dir() / "app-server" /
                                 "rate-limits-not-signed-in.jsonl"),
                       FakeAppServer::After::kKeepRunning);
  Invocation run = invoke("get_dashboard", "{}", {"CODEX_CLI_PATH=" + server.path().string()});
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  // The refusal leaves no usage, reports the server's message as the usage error and gives an
  // unknown mode.
  EXPECT_EQ(at(run.answer, "/usage"), "null");
  EXPECT_EQ(at(run.answer, "/sourceStatus"), "\"error\"");
  EXPECT_EQ(
      at(run.answer, "/usageError"),
      "\"Codex 实时额度查询失败：codex account authentication required to read rate limits\"");
  EXPECT_EQ(at(run.answer, "/usageMode"), "\"unknown\"");
  EXPECT_TRUE(server.group_gone());
}

TEST_F(InvokeTest, DashboardWithAThirdPartyProviderAsksNothing) {
  // With a third-party model provider in config.toml, no quota is queried: the server is never
  // started and the source still counts as connected.
  zorvane::testing::write_file(codex_home_ / "config.toml", "model_provider = \"deepseek\"\n");
  FakeAppServer server(
      read_file(zorvane::testing::fixtures_dir() / "app-server" / "rate-limits-signed-in.jsonl"),
      FakeAppServer::After::kExit);
  Invocation run = invoke("get_dashboard", "{}", {"CODEX_CLI_PATH=" + server.path().string()});
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  EXPECT_FALSE(server.started());
  EXPECT_EQ(at(run.answer, "/usage"), "null");
  EXPECT_EQ(at(run.answer, "/usageMode"), "\"thirdParty\"");
  EXPECT_EQ(at(run.answer, "/sourceStatus"), "\"connected\"");
  EXPECT_EQ(at(run.answer, "/usageError"), "null");
}

TEST_F(InvokeTest, SettingsAndWindowCommandsAnswerNullAndAnnounce) {
  // An unknown settings key is accepted, and the stored appearance is seen by a later process.
  Invocation saved = invoke("save_settings", R"({"settings":{"appearance":"retro","unknown":1}})");
  ASSERT_EQ(saved.process.exit_code, 0) << saved.process.err;
  EXPECT_EQ(saved.answer, "null");
  ASSERT_FALSE(saved.event_names.empty());
  EXPECT_EQ(saved.event_names[0], "settings-updated");
  EXPECT_EQ(at(invoke("get_dashboard").answer, "/settings/appearance"), "\"retro\"");

  struct Case {
    const char* command;
    const char* args;
  };
  // Each window and sound command answers null with exit status 0.
  for (const Case c :
       {Case{"save_monitor_position", R"({"x":1,"y":2})"},
        Case{"open_workspace", R"({"view":"settings"})"}, Case{"close_workspace", "{}"},
        Case{"play_sound", R"({"effect":"liquid-page-open"})"}}) {
    Invocation run = invoke(c.command, c.args);
    EXPECT_EQ(run.process.exit_code, 0) << c.command << run.process.err;
    EXPECT_EQ(run.answer, "null") << c.command;
  }
}

TEST_F(InvokeTest, SyncAutostartWritesAndRemovesTheLogonEntry) {
  // The entry sits under the XDG_CONFIG_HOME that invoke sets.
  const std::filesystem::path entry = dir_ / "config" / "autostart" / "zorvane.desktop";
  Invocation on = invoke("sync_autostart", R"({"enabled":true})");
  ASSERT_EQ(on.process.exit_code, 0) << on.process.err;
  EXPECT_EQ(on.answer, "null");
  const std::string text = read_file(entry);
  // The Exec line quotes the driver's canonical path and adds --autostart.
  EXPECT_NE(
      text.find("Exec=\"" + std::filesystem::canonical(std::getenv("ZORVANE_DRIVER")).string() +
                "\" --autostart\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;
  EXPECT_EQ(invoke("sync_autostart", R"({"enabled":false})").answer, "null");
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Disabling when no entry exists still answers null.
  EXPECT_EQ(invoke("sync_autostart", R"({"enabled":false})").answer, "null");
}

TEST_F(InvokeTest, PlaySoundReachesTheAudioDevice) {
  Invocation run = invoke("play_sound", R"({"effect":"receipt-ready"})");
  ASSERT_EQ(run.process.exit_code, 0) << run.process.err;
  EXPECT_EQ(run.answer, "null");
  // The driver ends when the command has answered; the player thread may not have written
  // every sample by then, but it has started on them.
  for (int i = 0; i < 100 && !std::filesystem::exists(dir_ / "sound.raw"); ++i) {
    // Waits up to 100 times 20 ms, two seconds in all, for the plugin's output file to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sound.raw"));
}

// A sound device that never opens (the plugin's file is a pipe that nobody reads): play_sound
// answers that it is busy, and the program still ends.
TEST_F(InvokeTest, PlaySoundOnADeviceThatNeverOpensAnswersAndTheProgramEnds) {
  const std::filesystem::path pipe = dir_ / "unread.pipe";
  // A FIFO with no reader takes the place of the plugin's output file.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  zorvane::testing::write_file(dir_ / "asound.conf",
                               "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                   pipe.string() + "\"\n  format \"raw\"\n}\n");
  Invocation run = invoke("play_sound", R"({"effect":"page-open"})");
  EXPECT_EQ(run.process.exit_code, 1);
  // The run fails with exit status 1, and the busy error is the first line on stderr.
  EXPECT_EQ(run.process.err.substr(0, run.process.err.find('\n')),
            "Device or resource busy (os error 16)");
}

TEST_F(InvokeTest, RejectionsGoToStderrWithExitStatusOne) {
  struct Case {
    const char* command;
    const char* args;
    std::string text;  // the whole text, or its start when `prefix`
    bool prefix = false;
  };
  // Network cases compare only a prefix, since the rest of the text comes from the connection
  // error. The upper-case GET_DASHBOARD case shows that command names match case-sensitively.
  const Case cases[] = {
      {"nope", "{}", "Command nope not found"},
      {"GET_DASHBOARD", "{}", "Command GET_DASHBOARD not found"},
      {"initialize_history", R"({"includeTitles":true})",
       "invalid args `scope` for command `initialize_history`: command initialize_history "
       "missing required key scope"},
      {"list_receipts", R"({"query":"all"})",
       "invalid args `query` for command `list_receipts`: invalid type: string \"all\", expected "
       "struct ReceiptQuery"},
      {"save_settings", R"({"settings":[true,7]})",
       "invalid args `settings` for command `save_settings`: invalid type: integer `7`, "
       "expected a string"},
      {"play_sound", R"({"effect":"Print-Start"})", "未知音效：Print-Start"},
      {"play_sound", R"({"effect":"modern-"})", "未知音效：modern-"},
      {"refresh_pricing", "{}", "无法连接官网价格服务", true},
      {"check_for_update", "{}", "无法连接官方更新服务：", true},
      {"download_update", R"({"version":"9.9.9"})", "无法连接官方更新服务：", true},
      {"install_update", R"({"version":"9.9.9"})", "无法连接官方更新服务：", true},
  };
  for (const Case& c : cases) {
    Invocation run = invoke(c.command, c.args);
    EXPECT_EQ(run.process.exit_code, 1) << c.command << " " << c.args;
    // A rejection prints no answer line on stdout.
    EXPECT_TRUE(run.answer.empty()) << c.command << " " << run.answer;
    // Only the first line of stderr is compared.
    const std::string err = run.process.err.substr(0, run.process.err.find('\n'));
    if (c.prefix) {
      EXPECT_EQ(err.substr(0, c.text.size()), c.text) << c.command;
    } else {
      EXPECT_EQ(err, c.text) << c.command;
    }
  }
}

}  // namespace
}  // namespace zorvane::app
