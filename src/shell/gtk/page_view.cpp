#include "shell/gtk/page_view.h"

#include "shell/gtk/bootstrap.h"

namespace zorvane::shell::gtk {

namespace {

WebKitHardwareAccelerationPolicy drawing_policy(bool gpu) {
  return gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

WebKitSettings* page_settings(DesktopCore& core, bool gpu_drawing) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, core.developer_tools());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, drawing_policy(gpu_drawing));
  return settings;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
  const auto* core = static_cast<const DesktopCore*>(data);
  return core->developer_tools() ? FALSE : TRUE;  // TRUE: no engine menu
}

// An element the engine must composite, kept until the view has left the GPU: a page with no
// composited layer never tells the engine's drawing area that compositing has ended.
constexpr const char* kAddLayerScript =
    "const e = document.createElement('div'); e.id = 'zorvane-compositing-hold';"
    " e.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;"
    "will-change:transform;pointer-events:none';"
    " document.documentElement.append(e);"
    " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
    " return true;";
constexpr const char* kRemoveLayerScript =
    "document.getElementById('zorvane-compositing-hold')?.remove();";

}  // namespace

WebKitUserContentManager* new_page_content(const std::string& label) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = bootstrap_script(label);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         nullptr);
  return content;
}

WebKitWebView* new_page_view(DesktopCore& core, WebKitUserContentManager* content,
                             const PageViewLook& look) {
  WebKitSettings* settings = page_settings(core, look.gpu_drawing);
  WebKitWebView* related = look.own_process ? nullptr : core.related_view();
  GObject* view =
      related != nullptr
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                  "user-content-manager", content, "settings", settings, nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.page_context(),
                                  "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  auto* web_view = WEBKIT_WEB_VIEW(view);
  if (look.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view, &clear);
  }
  // Dropped files and links would navigate the view; it takes no drops at all.
  gtk_drag_dest_unset(GTK_WIDGET(web_view));
  g_signal_connect(web_view, "context-menu", G_CALLBACK(on_context_menu), &core);
  return web_view;
}

void use_gpu_drawing(WebKitWebView* view) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   drawing_policy(true));
}

void hold_a_composited_layer(WebKitWebView* view, GAsyncReadyCallback done, gpointer data) {
  webkit_web_view_call_async_javascript_function(view, kAddLayerScript, -1, nullptr, nullptr,
                                                 nullptr, nullptr, done, data);
}

void release_the_composited_layer(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kRemoveLayerScript, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void use_cpu_drawing(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, drawing_policy(false));
  // The engine reads the new policy only when it next lays the page out anew. A change of text
  // zoom does that in the page process at once, outside a change of size, and leaves the
  // viewport as it is; the zoom is back where it was in the same breath, so no frame shows it.
  const gboolean text_only = webkit_settings_get_zoom_text_only(settings);
  const double zoom = webkit_web_view_get_zoom_level(view);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_web_view_set_zoom_level(view, zoom * (1.0 + 1e-6));
  webkit_web_view_set_zoom_level(view, zoom);
  webkit_settings_set_zoom_text_only(settings, text_only);
  release_the_composited_layer(view);
}

}  // namespace zorvane::shell::gtk
