// The table of the page bridge, web/src/lib/bridge-contract.json, as the core's contract tests
// read it: its sections, the fields of its records, and JSON values built from them.
#ifndef ZORVANE_TESTS_APP_BRIDGE_CONTRACT_TABLE_H_
#define ZORVANE_TESTS_APP_BRIDGE_CONTRACT_TABLE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json_read.h"

namespace zorvane::app::contract {

const json::Value& table();
// The entries of a list of the table ("commands", "events", ...); none when it is missing.
const std::vector<json::Value>& section(std::string_view name);
// A string member of an entry; empty when it is missing.
std::string text_of(const json::Value& entry, std::string_view key);
std::vector<std::string> names_of(std::string_view list);
// The entry of `list` named `name`; null when none is.
const json::Value* entry_named(std::string_view list, std::string_view name);

// The fields of a record of the table; a name ending "?" may be left out.
struct Field {
  std::string name;
  std::string type;
  bool optional = false;
};
std::optional<std::vector<Field>> record_fields(const std::string& record);
// The record a field's type names, if any ("Receipt[]", "UsageWindow | null": the record).
std::string record_named(std::string type);

// An argument of the table's type, and one of another type.
struct Sample {
  std::string valid;
  std::string wrong;
};
// A record's valid sample sets every field the table lists (table_record_text).
Sample sample_of(const std::string& type);
// A JSON object of `record` with every field of the table, each of its type (a number field i
// holds i + 1, a string field "s{i}", a boolean true); nested records are built the same way.
std::string table_record_text(const std::string& record);

std::string object_text(const std::vector<std::pair<std::string, std::string>>& members);

// Every key of `value` and of the records inside it is a field of the table's record, and
// every field not marked optional is there (gtest failures name `where`).
void expect_record(const std::string& record, const json::Value& value, const std::string& where);
void expect_json_record(const std::string& record, const std::string& text);

// One call's outcome: the answer's JSON, or the rejection's text.
struct Outcome {
  bool ok = false;
  std::string text;
};
// Calls the command or operation of the table with the argument object `args` (JSON text).
using Caller = std::function<Outcome(const std::string& args)>;
// The call reads the arguments of the table `entry`, in its order, with their types: with the
// keys before each one given rightly, it names that key when it is missing and when it has the
// wrong type. `command` is the name the rejection texts give.
void expect_reads_table_keys(const json::Value& entry, const std::string& command,
                             const Caller& call);
// The arguments of `entry`, each given rightly.
std::string valid_args(const json::Value& entry);

}  // namespace zorvane::app::contract

#endif  // ZORVANE_TESTS_APP_BRIDGE_CONTRACT_TABLE_H_
