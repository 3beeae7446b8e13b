// TokenUsage: the six token counts of one model turn, and its JSON form.
// Plain value type; thread-compatible.
#ifndef ZORVANE_RECORDS_TOKEN_USAGE_H_
#define ZORVANE_RECORDS_TOKEN_USAGE_H_

#include <cstdint>
#include <string>

namespace zorvane::records {

struct TokenUsage {
  int64_t input_tokens = 0;
  int64_t cached_input_tokens = 0;
  int64_t cache_write_input_tokens = 0;
  int64_t output_tokens = 0;
  int64_t reasoning_output_tokens = 0;
  int64_t total_tokens = 0;

  bool operator==(const TokenUsage&) const = default;
};

// Appends {"inputTokens":..,"cachedInputTokens":..,"cacheWriteInputTokens":..,"outputTokens":..,
// "reasoningOutputTokens":..,"totalTokens":..}.
void serialize_token_usage(const TokenUsage& usage, std::string& out);

}  // namespace zorvane::records

#endif  // ZORVANE_RECORDS_TOKEN_USAGE_H_
