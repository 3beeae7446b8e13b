#include "shell/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include <map>
#include <string>

namespace zorvane::shell::gtk {

namespace {

// The page files as the views get them: each is decompressed on its first request and kept for
// the life of the web context, so reloads and further windows cost no Brotli work or copy on
// the UI thread.
class PageFiles {
 public:
  explicit PageFiles(const AssetTable& assets) : assets_(assets) {}
  ~PageFiles() {
    for (auto& [path, bytes] : files_) g_bytes_unref(bytes);
  }
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;

  // The bytes of `path` (borrowed), null for an unknown path, or the damaged entry's error.
  Result<GBytes*> get(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    ZV_ASSIGN_OR_RETURN(std::optional<std::string> bytes, assets_.read(path));
    if (!bytes) return static_cast<GBytes*>(nullptr);
    GBytes* kept = bytes_of(std::move(*bytes));
    files_.emplace(path, kept);
    return kept;
  }

  static GBytes* bytes_of(std::string text) {
    auto* owned = new std::string(std::move(text));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
  }

 private:
  const AssetTable& assets_;
  std::map<std::string, GBytes*> files_;  // UI thread only
};

void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             std::string_view media_type, GBytes* bytes, bool document) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  // Setting the header set replaces a content type set on its own, so the type goes inside it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string type(media_type);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (document) {
    const std::string policy(kContentSecurityPolicy);
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_text(WebKitURISchemeRequest* request, int status, const char* reason,
                  std::string text) {
  GBytes* bytes = PageFiles::bytes_of(std::move(text));
  respond(request, status, reason, "text/plain; charset=utf-8", bytes, false);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* files = static_cast<PageFiles*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> path = asset_path_for_uri(uri != nullptr ? uri : "");
  Result<GBytes*> bytes = path ? files->get(*path) : static_cast<GBytes*>(nullptr);
  if (!bytes.ok()) {
    respond_text(request, 500, "Internal Server Error", bytes.error().message);
  } else if (*bytes == nullptr) {
    respond_text(request, 404, "Not Found", "not found");
  } else {
    respond(request, 200, "OK", media_type_for(*path), *bytes, is_document(*path));
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new PageFiles(assets),
                                         [](gpointer p) { delete static_cast<PageFiles*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin of its own: module scripts load with CORS, and 'self' means this origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zorvane::shell::gtk
