// The equivalent cost of one receipt: what its tokens would cost in US dollars at the list
// prices of a catalog. Computed at read time for every receipt shown and every receipt of a
// period total; never stored.
//
// Pure and re-entrant; thread-safe. The catalog is read only and must stay alive for the
// call (callers hold it through a PricingSnapshot).
#ifndef ZORVANE_PRICING_EQUIVALENT_COST_H_
#define ZORVANE_PRICING_EQUIVALENT_COST_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pricing/catalog.h"
#include "records/token_usage.h"

namespace zorvane::pricing {

enum class CostStatus {
  kPriced = 0,
  kUnknownModel = 1,             // no model name, or no catalog model has that name
  kInvalidUsage = 2,             // the token counts are inconsistent
  kUnsupportedCachePricing = 3,  // cached or cache-write tokens without a rate for them
};

// "priced", "unknownModel", "invalidUsage", "unsupportedCachePricing": the receipt's
// costStatus as the pages read it.
std::string_view cost_status_word(CostStatus status);

struct EquivalentCost {
  std::optional<double> amount;  // US dollars, unrounded; present exactly when priced
  CostStatus status = CostStatus::kUnknownModel;

  bool operator==(const EquivalentCost&) const = default;
};

// Prices one receipt. `model` is the stored raw model name (nullopt when the ledger has none);
// `at` is the receipt's completed_at text, used only for models with a peak schedule.
// Never fails: every input yields one of the four outcomes.
EquivalentCost equivalent_cost(const Catalog& catalog, std::optional<std::string_view> model,
                               const records::TokenUsage& usage,
                               std::optional<std::string_view> at);

// What pricing takes from a model name, found once for all receipts of that name: a period
// total meets the same few names thousands of times.
struct ModelMatch {
  bool deepseek = false;              // its key begins with "deepseek-"
  const ModelPrice* price = nullptr;  // the catalog model of that key, or none
};
// The catalog is searched by the name's key: Unicode White_Space trimmed, ASCII letters
// lower-cased, only the part after the last '/', then only the part before the first '['.
ModelMatch match_model(const Catalog& catalog, std::optional<std::string_view> model);

// match_model once per distinct name, for the receipts of one query. One owning thread; the
// catalog outlives it.
class ModelMatcher {
 public:
  explicit ModelMatcher(const Catalog& catalog) : catalog_(catalog) {}
  const ModelMatch& match(std::optional<std::string_view> model);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const Catalog& catalog_;
  ModelMatch unnamed_;
  std::unordered_map<std::string, ModelMatch, Hash, std::equal_to<>> by_name_;
  // The first names met (keys of by_name_, whose nodes never move) and their matches: a
  // ledger uses a handful of models, which a short walk finds sooner than a hash.
  struct Recent {
    std::string_view name;
    const ModelMatch* match;
  };
  std::vector<Recent> recent_;
};

// The same as equivalent_cost with the name's match in place of the name.
// REQUIRES: `model` was matched in `catalog`.
EquivalentCost equivalent_cost(const Catalog& catalog, const ModelMatch& model,
                               const records::TokenUsage& usage,
                               std::optional<std::string_view> at);

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_EQUIVALENT_COST_H_
