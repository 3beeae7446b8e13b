// libcurl, loaded when the first HTTPS client is made rather than when the program starts: most
// runs (a history import, a start without a price refresh due) never send a request, and
// libcurl brings some thirty libraries of its own (TLS, Kerberos, LDAP, SSH) that the dynamic
// loader would otherwise map and relocate on every start. Thread-safe.
#ifndef ZORVANE_NET_CURL_LIBRARY_H_
#define ZORVANE_NET_CURL_LIBRARY_H_

#include <curl/curl.h>

namespace zorvane::net {

// The libcurl functions the client calls.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  void (*easy_reset)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// Loads libcurl and runs its global initialisation once; null when the library or one of the
// functions cannot be found.
const CurlLibrary* curl_library();

}  // namespace zorvane::net

#endif  // ZORVANE_NET_CURL_LIBRARY_H_
