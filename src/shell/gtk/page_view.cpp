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
  WebKitWebView* related = core.related_view();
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

}  // namespace zorvane::shell::gtk
