// zorvane-bench-bare-windows [--changing]: the floors of the idle bench. Two plain WebKitGTK
// windows of the widget's and the strip's size in one shared web process, and nothing else: no
// bridge, no program, no timers of ours. Without --changing both show a static page, drawn on
// the CPU. With --changing (the fair floor) the strip's page changes two texts and an arc once a
// second, as the strip does at rest, and both are drawn the way the program draws its
// transparent windows on this screen: on the CPU and opaque without a compositor, through the
// GPU compositor and transparent with one. Runs until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kStaticPage =
    "<!doctype html><html><body style='margin:0;font:14px sans-serif'>"
    "<p>static page</p></body></html>";

// Two rates and a ring, redrawn once a second by the page's own timer.
constexpr const char* kChangingStrip =
    "<!doctype html><html><body style='margin:0;font:12px monospace;display:flex;"
    "align-items:center;gap:8px;height:100vh'>"
    "<svg width='28' height='28' viewBox='0 0 28 28'><circle cx='14' cy='14' r='11' "
    "fill='none' stroke='#ccc' stroke-width='3'/><circle id='arc' cx='14' cy='14' r='11' "
    "fill='none' stroke='#2563eb' stroke-width='3' stroke-dasharray='0 70' "
    "transform='rotate(-90 14 14)'/></svg>"
    "<div><div id='up'>&#8593; 0 B/s</div><div id='down'>&#8595; 0 B/s</div></div>"
    "<script>let n = 0; setInterval(() => { n++;"
    " document.getElementById('up').textContent = '\\u2191 ' + (n * 37 % 900) + ' B/s';"
    " document.getElementById('down').textContent = '\\u2193 ' + (n * 91 % 900) + ' KB/s';"
    " document.getElementById('arc').setAttribute('stroke-dasharray', (n * 7 % 69) + ' 70');"
    " }, 1000);</script></body></html>";

struct Drawing {
  bool gpu = false;
  bool transparent = false;
};

WebKitWebView* open_window(WebKitWebView* related, int width, int height, const char* page,
                           Drawing drawing) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (drawing.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, drawing.gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                            : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GObject* view = related != nullptr
                      ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                              "settings", settings, nullptr))
                      : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  if (drawing.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

int main(int argc, char** argv) {
  const bool changing = argc > 1 && std::strcmp(argv[1], "--changing") == 0;
  // As the program does (its desktop sets it): Mesa's software rasteriser on the drawing thread.
  if (changing) setenv("LP_NUM_THREADS", "0", 0);
  gtk_init(&argc, &argv);
  Drawing drawing;
  if (changing && gdk_screen_is_composited(gdk_screen_get_default())) {
    drawing = {true, true};
  }
  if (changing) {
    WebKitWebView* widget = open_window(nullptr, 250, 270, kStaticPage, drawing);
    open_window(widget, 300, 40, kChangingStrip, drawing);
  } else {
    WebKitWebView* first = open_window(nullptr, 360, 480, kStaticPage, drawing);
    open_window(first, 420, 48, kStaticPage, drawing);
  }
  gtk_main();
  return 0;
}
