// zorvane-bench-bare-windows: the floor of the idle bench. Two plain WebKitGTK windows, about
// the widget's and the strip's size, showing one static page each in one shared web process
// drawn on the CPU, as the program's windows are, and nothing else: no bridge, no scripts, no
// timers. Runs until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body style='margin:0;font:14px sans-serif'>"
    "<p>static page</p></body></html>";

WebKitWebView* open_window(WebKitWebView* related, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GObject* view = related != nullptr
                      ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                              "settings", settings, nullptr))
                      : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebView* first = open_window(nullptr, 360, 480);
  open_window(first, 420, 48);
  gtk_main();
  return 0;
}
