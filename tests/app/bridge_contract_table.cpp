/*
 * Loads the page bridge's table once from the source tree and turns its sections and records into
 * the lookups, sample arguments and checks the contract tests share. table() parses the file on
 * first use; section, text_of, names_of and entry_named find entries in it, while record_fields,
 * record_named and table_record_text build field lists and sample objects from its "records"
 * member. expect_record checks a JSON value against a record, descending into nested records, and
 * expect_reads_table_keys drives a caller through a command's arguments one key at a time. Missing
 * or mistyped parts of the table turn into empty results, so a broken table shows up as test
 * failures.
 */
#include "bridge_contract_table.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/bridge.h"
#include "testing/testing.h"

namespace zorvane::app::contract {

const json::Value& table() {
  // The function-local static parses the file only on the first call; a parse failure is reported
  // that once and leaves an empty value, so every later lookup finds nothing.
  static const json::Value parsed_table = [] {
    const std::string text = zorvane::testing::read_file(zorvane::testing::source_dir() / "web" /
                                                         "src" / "lib" / "bridge-contract.json");
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << "bridge-contract.json does not parse";
    return parsed.ok() ? std::move(*parsed.value) : json::Value();
  }();
  return parsed_table;
}

const std::vector<json::Value>& section(std::string_view name) {
  static const std::vector<json::Value> none;
  const json::Value* list = table().find(name);
  // A missing list, or one that is not an array, gives the shared empty vector, so a reference can
  // be returned either way.
  return list != nullptr && list->is_array() ? list->items() : none;
}

std::string text_of(const json::Value& entry, std::string_view key) {
  const json::Value* value = entry.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

std::vector<std::string> names_of(std::string_view list) {
  std::vector<std::string> names;
  for (const json::Value& entry : section(list)) names.push_back(text_of(entry, "name"));
  return names;
}

const json::Value* entry_named(std::string_view list, std::string_view name) {
  for (const json::Value& entry : section(list)) {
    if (text_of(entry, "name") == name) return &entry;
  }
  return nullptr;
}

std::optional<std::vector<Field>> record_fields(const std::string& record) {
  const json::Value* records = table().find("records");
  const json::Value* fields = records != nullptr ? records->find(record) : nullptr;
  if (fields == nullptr || !fields->is_object()) return std::nullopt;
  std::vector<Field> out;
  // Fields come out in the order members() yields them; the readers test builds a record's array
  // form in this same order.
  for (const auto& [key, type] : fields->members()) {
    // A type that is not a string becomes empty, so record_named finds no record in it and
    // expect_record only checks that the field is present.
    Field field{key, type.is_string() ? type.as_string() : std::string()};
    // "secondary?" becomes the name "secondary" with optional set.
    if (!field.name.empty() && field.name.back() == '?') {
      field.name.pop_back();
      field.optional = true;
    }
    out.push_back(std::move(field));
  }
  return out;
}

std::string record_named(std::string type) {
  const std::string nullable = " | null";
  // " | null" is stripped before "[]", so "UsageWindow | null" gives "UsageWindow" and "Receipt[]"
  // gives "Receipt"; a primitive such as "string" yields an empty result because no record has
  // that name.
  if (type.size() > nullable.size() &&
      type.compare(type.size() - nullable.size(), nullable.size(), nullable) == 0) {
    type.resize(type.size() - nullable.size());
  }
  if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) type.resize(type.size() - 2);
  return record_fields(type) ? type : std::string();
}

Sample sample_of(const std::string& type) {
  // Each valid sample has the named type and each wrong one another: a number for a string, the
  // text "true" for a boolean, 1.5 for an i32, "1.5" for an f64. Any other type is treated as a
  // record.
  if (type == "string") return {R"("all")", "7"};
  if (type == "boolean") return {"true", R"("true")"};
  if (type == "i32") return {"1", "1.5"};
  if (type == "f64") return {"1.5", R"("1.5")"};
  return {table_record_text(type), "7"};
}

std::string object_text(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ",";
    // Keys are written as they stand, unescaped, and values must already be JSON text.
    out += "\"" + key + "\":" + value;
  }
  return out + "}";
}

std::string table_record_text(const std::string& record) {
  std::vector<std::pair<std::string, std::string>> members;
  const std::vector<Field> fields = record_fields(record).value_or(std::vector<Field>{});
  // The value follows the field's position: a "number" field at i = 2 holds 3, and a string-typed
  // field there holds "s2".
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& type = fields[i].type;
    const std::string inner = record_named(type);
    std::string value;
    if (!inner.empty()) {
      value = table_record_text(inner);
    } else if (type == "number") {
      value = std::to_string(i + 1);
    } else if (type == "boolean") {
      value = "true";
    } else {
      value = "\"s" + std::to_string(i) + "\"";
    }
    members.emplace_back(fields[i].name, value);
  }
  return object_text(members);
}

void expect_record(const std::string& record, const json::Value& value, const std::string& where) {
  std::optional<std::vector<Field>> fields = record_fields(record);
  ASSERT_TRUE(fields.has_value()) << "no record " << record << " in the table";
  ASSERT_TRUE(value.is_object()) << where << " is not an object";
  std::set<std::string> known;
  for (const Field& field : *fields) {
    known.insert(field.name);
    const json::Value* member = value.find(field.name);
    if (member == nullptr) {
      EXPECT_TRUE(field.optional) << where << " has no " << field.name;
      continue;
    }
    // Only fields whose type names a record are descended into, an object as one record and each
    // array item as one, with paths such as "where.field[]".
    const std::string inner = record_named(field.type);
    if (inner.empty()) continue;
    const std::string path = where + "." + field.name;
    if (member->is_object()) expect_record(inner, *member, path);
    for (const json::Value& item : member->items()) expect_record(inner, item, path + "[]");
  }
  for (const auto& [key, member] : value.members()) {
    EXPECT_TRUE(known.count(key) == 1) << where << " writes " << key << ", not in the table";
  }
}

void expect_json_record(const std::string& record, const std::string& text) {
  json::ParseResult parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << text;
  expect_record(record, *parsed.value, record);
}

std::string valid_args(const json::Value& entry) {
  std::vector<std::pair<std::string, std::string>> members;
  const json::Value* args = entry.find("args");
  // An entry with no "args" member gets an empty object.
  if (args == nullptr) return "{}";
  for (const json::Value& arg : args->items()) {
    members.emplace_back(text_of(arg, "key"), sample_of(text_of(arg, "type")).valid);
  }
  return object_text(members);
}

void expect_reads_table_keys(const json::Value& entry, const std::string& command,
                             const Caller& call) {
  const json::Value* args = entry.find("args");
  ASSERT_TRUE(args != nullptr && args->is_array()) << command;
  // `before` grows by one valid argument per key, so for each key the call first gets every
  // earlier key right and this one absent, then this one with the wrong sample; a reader that
  // checked a later key first would name that key instead.
  std::vector<std::pair<std::string, std::string>> before;
  for (const json::Value& arg : args->items()) {
    const std::string key = text_of(arg, "key");
    const Sample sample = sample_of(text_of(arg, "type"));
    const std::string prefix = "invalid args `" + key + "` for command `" + command + "`: ";

    Outcome missing = call(object_text(before));
    EXPECT_EQ(missing.text,
              shell::invalid_args_text(key, command,
                                       "command " + command + " missing required key " + key))
        << command;

    std::vector<std::pair<std::string, std::string>> wrong = before;
    wrong.emplace_back(key, sample.wrong);
    Outcome mistyped = call(object_text(wrong));
    EXPECT_FALSE(mistyped.ok) << command << " " << key;
    EXPECT_EQ(mistyped.text.substr(0, prefix.size()), prefix) << mistyped.text;

    before.emplace_back(key, sample.valid);
  }
}

}  // namespace zorvane::app::contract
