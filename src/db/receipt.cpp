/*
 * Writes a receipt as one JSON object through json::Writer, in a fixed key order.
 */
#include "db/receipt.h"

#include "util/json_write.h"

namespace zorvane::db {

void serialize_receipt(const Receipt& receipt, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("turnId", receipt.turn_id)
      .field("sessionId", receipt.session_id)
      .field("startedAt", receipt.started_at)
      .field("completedAt", receipt.completed_at)
      .field("projectPath", receipt.project_path)
      .field("projectName", receipt.project_name)
      .field("model", receipt.model)
      .field("title", receipt.title);
  // The usage object comes from the token-usage serializer, written through value_by into the same
  // output.
  w.key("usage").value_by(
      [&](std::string& o) { records::serialize_token_usage(receipt.usage, o); });
  // Absent cost fields are left out rather than written as null.
  if (receipt.equivalent_cost_usd) w.field("equivalentCostUsd", *receipt.equivalent_cost_usd);
  if (receipt.cost_status) w.field("costStatus", *receipt.cost_status);
  w.end_object();
}

}  // namespace zorvane::db
