// Price lists for the refresh tests: the built-in list with another updatedAt, as the vendor
// would publish it. Thread-compatible.
#ifndef ZORVANE_TESTS_REFRESH_PRICE_LISTS_H_
#define ZORVANE_TESTS_REFRESH_PRICE_LISTS_H_

#include <string>

#include "testing/testing.h"

namespace zorvane::refresh::test {

inline std::string bundled_list() {
  return testing::read_file(testing::source_dir() / "resources/pricing/bundled-pricing.json");
}

inline std::string list_updated_at(const std::string& updated_at) {
  std::string list = bundled_list();
  const std::string key = "\"updatedAt\": \"";
  const size_t at = list.find(key);
  const size_t end = list.find('"', at + key.size());
  list.replace(at + key.size(), end - at - key.size(), updated_at);
  return list;
}

}  // namespace zorvane::refresh::test

#endif  // ZORVANE_TESTS_REFRESH_PRICE_LISTS_H_
