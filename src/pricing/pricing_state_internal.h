// The shared part behind every copy of a PricingStore, and the one way writers change it.
// Internal to the pricing module and its tests. Thread-safe.
#ifndef ZORVANE_PRICING_PRICING_STATE_INTERNAL_H_
#define ZORVANE_PRICING_PRICING_STATE_INTERNAL_H_

#include <filesystem>
#include <functional>
#include <memory>

#include "pricing/pricing_state.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace zorvane::pricing {

namespace internal {

struct SharedPricingState {
  PoisonMutex mu;      // poisoned when a writer ended by an exception
  PricingState state;  // guarded by mu
};

}  // namespace internal

class PricingStoreAccess {
 public:
  static PricingStore make(std::filesystem::path cache_path, PricingState state);
  static internal::SharedPricingState& shared(const PricingStore& store) { return *store.shared_; }
};

namespace internal {

// Runs `write` with the write lock held. A poisoned state answers kPricingLockFailed without
// running it. An exception that leaves `write` poisons the state for the rest of the run and
// answers kPricingLockFailed; it goes no further.
Status run_under_write_lock(const PricingStore& store,
                            const std::function<Status(PricingState&)>& write);

}  // namespace internal

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_PRICING_STATE_INTERNAL_H_
