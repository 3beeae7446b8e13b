// The live quota query: starts the Codex CLI in its app-server mode, asks it for the account's
// rate limits over JSON lines on its standard input and output, and turns the answer into a
// UsageSnapshot. Every call starts its own child and keeps nothing; the child runs in a process
// group of its own, and every call that started it ends by killing the whole group and reaping
// the child, whatever happened.
//
// Thread-safe: queries share nothing and may run at the same time. A call blocks its caller
// for up to the answer time-out plus the time to start and end the child.
#ifndef ZORVANE_QUOTA_RATE_LIMIT_QUERY_H_
#define ZORVANE_QUOTA_RATE_LIMIT_QUERY_H_

#include <chrono>

#include "quota/codex_cli.h"
#include "records/usage_snapshot.h"
#include "util/result.h"

namespace zorvane::quota {

inline constexpr std::chrono::seconds kAnswerTimeout{12};

struct QueryOptions {
  CliSearchEnv env;
  std::chrono::steady_clock::duration timeout = kAnswerTimeout;
};

// Answers the snapshot (observed now, source "app-server") or one failure text:
// "未找到 Codex CLI，无法读取实时订阅额度", "无法启动 Codex App Server：{}",
// "无法连接 Codex App Server 输入流", "无法连接 Codex App Server 输出流",
// "无法请求实时订阅额度：{}", "Codex 实时额度查询超时", the reading failures of
// read_app_server_response, and "Codex 实时额度格式不兼容：{}".
Result<records::UsageSnapshot> query_live_rate_limits();
Result<records::UsageSnapshot> query_live_rate_limits(const QueryOptions& options);

}  // namespace zorvane::quota

#endif  // ZORVANE_QUOTA_RATE_LIMIT_QUERY_H_
