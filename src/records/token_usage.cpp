/*
 * Writes a TokenUsage as one compact JSON object through json::Writer, appending to `out`; its six
 * counts appear in member order under camelCase keys, and no reader is defined here.
 */
#include "records/token_usage.h"

#include "util/json_write.h"

namespace zorvane::records {

void serialize_token_usage(const TokenUsage& usage, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("inputTokens", usage.input_tokens)
      .field("cachedInputTokens", usage.cached_input_tokens)
      .field("cacheWriteInputTokens", usage.cache_write_input_tokens)
      .field("outputTokens", usage.output_tokens)
      .field("reasoningOutputTokens", usage.reasoning_output_tokens)
      .field("totalTokens", usage.total_tokens)
      .end_object();
}

}  // namespace zorvane::records
