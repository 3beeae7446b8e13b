// The failure texts of the live quota query, shared by the query and its answer reader.
// Constants; thread-safe.
#ifndef ZORVANE_QUOTA_QUOTA_MESSAGES_H_
#define ZORVANE_QUOTA_QUOTA_MESSAGES_H_

#include <string_view>

#include "util/result.h"
#include "util/text.h"

namespace zorvane::quota::messages {

// Before the answer: finding, starting and talking to the app server.
inline constexpr std::string_view kNotFound = "未找到 Codex CLI，无法读取实时订阅额度";
inline constexpr std::string_view kStartFailed = "无法启动 Codex App Server：{}";
inline constexpr std::string_view kNoInput = "无法连接 Codex App Server 输入流";
inline constexpr std::string_view kNoOutput = "无法连接 Codex App Server 输出流";
inline constexpr std::string_view kWriteFailed = "无法请求实时订阅额度：{}";
inline constexpr std::string_view kTimedOut = "Codex 实时额度查询超时";

// Reading the answer.
inline constexpr std::string_view kNoAnswer = "Codex App Server 未返回实时额度";
inline constexpr std::string_view kReadFailed = "读取 Codex App Server 响应失败：{}";
inline constexpr std::string_view kInvalidJson = "Codex App Server 返回了无效 JSON：{}";
inline constexpr std::string_view kQueryFailed = "Codex 实时额度查询失败：{}";
inline constexpr std::string_view kUnknownError = "未知错误";
inline constexpr std::string_view kMissingResult = "Codex 实时额度响应缺少 result";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// A failure with one of the texts above; a "{}" in it is filled with `cause`.
inline Error failure(std::string_view text, std::string_view cause = {}) {
  return make_error(text::format(text, {cause}));
}

}  // namespace zorvane::quota::messages

#endif  // ZORVANE_QUOTA_QUOTA_MESSAGES_H_
