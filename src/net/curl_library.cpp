/*
 * Binds libcurl at run time with dlopen and dlsym on the first call to curl_library. The outcome
 * is cached in a function-local static, so a failure is final and the load is never retried. The
 * library is usable only when all eight symbols resolve, and its global initialisation runs once,
 * after that.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

#include <optional>

namespace zorvane::net {
namespace {

// Fn is deduced from the pointer field being filled, so each symbol is cast to exactly that
// field's type.
template <typename Fn>
bool find(void* library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(library, name));
  return out != nullptr;
}

std::optional<CurlLibrary> load() {
  // RTLD_LOCAL: nothing else in the process resolves against libcurl's symbols.
  void* library = dlopen(ZORVANE_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  CurlLibrary curl{};
  // The && chain stops at the first missing symbol, and the partly filled struct is dropped.
  bool found = find(library, "curl_global_init", curl.global_init) &&
               find(library, "curl_easy_init", curl.easy_init) &&
               find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
               find(library, "curl_easy_reset", curl.easy_reset) &&
               find(library, "curl_easy_setopt", curl.easy_setopt) &&
               find(library, "curl_easy_perform", curl.easy_perform) &&
               find(library, "curl_slist_append", curl.slist_append) &&
               find(library, "curl_slist_free_all", curl.slist_free_all);
  if (!found) return std::nullopt;  // the library stays loaded; it is never unloaded anyway
  curl.global_init(CURL_GLOBAL_DEFAULT);
  return curl;
}

}  // namespace

const CurlLibrary* curl_library() {
  static const std::optional<CurlLibrary> library = load();  // once, thread-safe
  return library ? &*library : nullptr;
}

}  // namespace zorvane::net
