#include "shell/gtk/page_link.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "shell/gtk/bootstrap.h"
#include "shell/gtk/page_window.h"
#include "util/json_write.h"

namespace zorvane::shell::gtk {

void PageLink::attach(WebKitUserContentManager* content) {
  content_ = content;
  const std::string message_signal =
      std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(content_, message_signal.c_str(), G_CALLBACK(on_message), this);
  WebKitWebView* view = window_.view();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void PageLink::load(std::string page_uri) {
  page_uri_ = std::move(page_uri);
  webkit_web_view_load_uri(window_.view(), page_uri_.c_str());
}

void PageLink::detach() {
  if (window_.view() != nullptr) g_signal_handlers_disconnect_by_data(window_.view(), this);
  if (content_ != nullptr) g_signal_handlers_disconnect_by_data(content_, this);
  content_ = nullptr;
}

void PageLink::deliver(const std::string& event, const std::vector<uint32_t>& ids,
                       const std::string& payload_json) {
  WebKitWebView* view = window_.view();
  if (view == nullptr || ids.empty()) return;
  std::string ids_json;
  json::Writer w(ids_json);
  w.begin_array();
  for (uint32_t id : ids) w.uint64(id);
  w.end_array();
  // The payload goes to the page function as an argument (a JSON text it parses), never as
  // part of the script's source.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "ids", g_variant_new_string(ids_json.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

gboolean PageLink::on_message(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageLink*>(data);
  WebKitWebView* view = self->window_.view();
  if (view == nullptr) {
    webkit_script_message_reply_return_error_message(reply, "the window is closing");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message refused: not a call text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message(text != nullptr ? text : "");
  g_free(text);
  const char* uri = webkit_web_view_get_uri(view);

  // Answered from a call worker; the JavaScript value is made on the UI thread.
  webkit_script_message_reply_ref(reply);
  g_object_ref(value);
  DesktopCore* core = &self->core_;
  auto answer = std::make_shared<Reply>([core, reply, value](bool ok, std::string json) {
    core->post_ui([reply, value, text = reply_text(ok, json)] {
      JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(value);
    });
  });
  core->deliver_page_message(self->window_, uri != nullptr ? uri : "", std::move(message),
                             std::move(answer));
  return TRUE;
}

void PageLink::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageLink*>(data);
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) self->core_.events().forget_window(self->window_.label());
}

void PageLink::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
  auto* self = static_cast<PageLink*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  std::fprintf(stderr, "the page process of window \"%s\" %s; loading the page again\n",
               self->window_.label().c_str(), why);
  // The page's process is gone (the out-of-memory killer, a crash): the view would keep its
  // last frame for good. Loading the page again starts a new process; the page asks the core
  // for its state as at start. The old page's listeners died with it.
  self->core_.events().forget_window(self->window_.label());
  if (WebKitWebView* view = self->window_.view(); view != nullptr) {
    webkit_web_view_load_uri(view, self->page_uri_.c_str());
  }
}

}  // namespace zorvane::shell::gtk
