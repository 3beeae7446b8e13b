// Driver subcommands of the pricing core:
//   catalog FILE   reads a price list as the program would; prints "ok <version>" or fails
//                  with the refusal text.
//   cost [--model NAME] --usage TOKENUSAGE_JSON [--at TIMESTAMP] [--catalog FILE]
//                  prices one receipt, by the built-in list unless a list file is given;
//                  prints {"amount":NUMBER_OR_NULL,"status":"WORD"}.
#include <algorithm>
#include <array>
#include <memory>

#include "driver/command.h"
#include "pricing/catalog.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "util/file_io.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace zorvane::pricing {

namespace {

Result<Catalog> read_catalog_file(const std::string& path) {
  Result<std::string> bytes = read_file(path);
  // A read failure names the path and carries the file layer's message. A catalog refusal is
  // passed on as parse_catalog's own text.
  if (!bytes.ok()) return make_error("无法读取 " + path + "：" + bytes.error().message);
  return parse_catalog(*bytes);
}

// A TokenUsage object in its JSON form; a count that is not given is 0.
Result<records::TokenUsage> read_usage_argument(std::string_view text) {
  json::ParseResult parsed = json::parse(text);
  if (!parsed.ok()) return make_error(parsed.error.text());
  const json::Value& v = *parsed.value;
  if (!v.is_object()) return make_error("--usage must be a JSON object");
  records::TokenUsage usage;
  // Maps each accepted JSON key to the TokenUsage field it fills; a field whose key is absent
  // keeps its default.
  const std::array<std::pair<std::string_view, int64_t*>, 6> fields = {{
      {"inputTokens", &usage.input_tokens},
      {"cachedInputTokens", &usage.cached_input_tokens},
      {"cacheWriteInputTokens", &usage.cache_write_input_tokens},
      {"outputTokens", &usage.output_tokens},
      {"reasoningOutputTokens", &usage.reasoning_output_tokens},
      {"totalTokens", &usage.total_tokens},
  }};
  json::ReadContext ctx(json::Source::kArgument);
  for (const auto& [key, value] : v.members()) {
    auto field =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
    // Unknown keys are refused rather than ignored, so a misspelt count cannot stay at its default
    // unnoticed.
    if (field == fields.end()) return make_error("unknown field `" + key + "` in --usage");
    // Each count must read as a signed 64-bit integer. Negatives pass here and are judged later by
    // equivalent_cost.
    ZV_ASSIGN_OR_RETURN(*field->second, json::read_i64(value, ctx));
  }
  return usage;
}

int run_catalog(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  // Exactly one positional argument is taken, the file. The catalog is fully parsed and validated
  // before its version is printed.
  if (args.positional.size() != 1) return driver::fail("usage: catalog FILE");
  Result<Catalog> catalog = read_catalog_file(args.positional[0]);
  if (!catalog.ok()) return driver::fail(catalog.error().message);
  driver::print_line("ok " + catalog->version);
  return 0;
}

int run_cost(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  std::optional<std::string> usage_text = args.get("usage");
  if (!usage_text.has_value()) return driver::fail("cost needs --usage TOKENUSAGE_JSON");
  // The usage is checked before any catalog is loaded, so a bad --usage fails without reading a
  // file.
  Result<records::TokenUsage> usage = read_usage_argument(*usage_text);
  if (!usage.ok()) return driver::fail(usage.error().message);

  std::shared_ptr<const Catalog> catalog;
  if (std::optional<std::string> file = args.get("catalog")) {
    Result<Catalog> read = read_catalog_file(*file);
    if (!read.ok()) return driver::fail(read.error().message);
    // Moving the parsed Catalog into the shared object keeps its models buffer, so the index built
    // by parse_catalog still serves it.
    catalog = std::make_shared<const Catalog>(std::move(read).value());
  } else {
    Result<std::shared_ptr<const Catalog>> bundled = load_bundled_catalog();
    if (!bundled.ok()) return driver::fail(bundled.error().message);
    catalog = std::move(bundled).value();
  }

  std::optional<std::string> model = args.get("model");
  std::optional<std::string> at = args.get("at");
  // Without --at, a model with peak and off-peak prices is priced at its peak rates.
  EquivalentCost cost = equivalent_cost(*catalog, model, *usage, at);
  std::string out;
  json::Writer(out)
      .begin_object()
      .field("amount", cost.amount)
      .field("status", cost_status_word(cost.status))
      .end_object();
  driver::print_line(out);
  return 0;
}

}  // namespace

// Registers both subcommands with their usage lines under the driver's command names.
ZORVANE_DRIVER_COMMAND("catalog", "FILE", run_catalog);
ZORVANE_DRIVER_COMMAND("cost",
                       "[--model NAME] --usage TOKENUSAGE_JSON [--at TIMESTAMP] "
                       "[--catalog FILE]",
                       run_cost);

}  // namespace zorvane::pricing
