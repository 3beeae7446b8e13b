#include "shell/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

namespace zorvane::shell::gtk {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             std::string_view media_type, std::string body, bool document) {
  const gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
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

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetTable*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> path = asset_path_for_uri(uri != nullptr ? uri : "");
  if (!path) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", false);
    return;
  }
  Result<std::optional<std::string>> bytes = assets->read(*path);
  if (!bytes.ok()) {
    respond(request, 500, "Internal Server Error", "text/plain; charset=utf-8",
            bytes.error().message, false);
    return;
  }
  if (!bytes->has_value()) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", false);
    return;
  }
  respond(request, 200, "OK", media_type_for(*path), std::move(**bytes), is_document(*path));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin of its own: module scripts load with CORS, and 'self' means this origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zorvane::shell::gtk
