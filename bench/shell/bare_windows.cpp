// zorvane-bench-bare-windows [--changing | --polling]: the floors of the idle bench. Two plain
// WebKitGTK windows of the widget's and the strip's size in one shared web process, and nothing
// else: no program, no timers of ours. Without an option both show a static page, drawn on the
// CPU. With --changing (the fair floor) the strip's page changes two texts and an arc once a
// second, as the strip does at rest, and both are drawn the way the program draws its
// transparent windows on this screen: on the CPU and opaque without a compositor, through the
// GPU compositor and transparent with one. --polling is the fair floor whose numbers come the
// way the strip's do: asked once a second through a script message with a reply, re-armed after
// each answer, and answered at once with a text the size of the strip's answer; it is what the
// engine's messaging alone adds. Runs until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kStaticPage =
    "<!doctype html><html><body style='margin:0;font:14px sans-serif'>"
    "<p>static page</p></body></html>";

// Two rates and a ring, and what draws the number `n` on them.
constexpr const char* kStripHead =
    "<!doctype html><html><body style='margin:0;font:12px monospace;display:flex;"
    "align-items:center;gap:8px;height:100vh'>"
    "<svg width='28' height='28' viewBox='0 0 28 28'><circle cx='14' cy='14' r='11' "
    "fill='none' stroke='#ccc' stroke-width='3'/><circle id='arc' cx='14' cy='14' r='11' "
    "fill='none' stroke='#2563eb' stroke-width='3' stroke-dasharray='0 70' "
    "transform='rotate(-90 14 14)'/></svg>"
    "<div><div id='up'>&#8593; 0 B/s</div><div id='down'>&#8595; 0 B/s</div></div>"
    "<script>function draw(n) {"
    " document.getElementById('up').textContent = '\\u2191 ' + (n * 37 % 900) + ' B/s';"
    " document.getElementById('down').textContent = '\\u2193 ' + (n * 91 % 900) + ' KB/s';"
    " document.getElementById('arc').setAttribute('stroke-dasharray', (n * 7 % 69) + ' 70'); }";

// The strip redrawn once a second by the page's own timer.
constexpr const char* kTicking = "let n = 0; setInterval(() => draw(++n), 1000);";

// The strip redrawn with a number asked for once a second, as the strip asks the core.
constexpr const char* kPolling =
    "async function poll() {"
    " draw(JSON.parse(await window.webkit.messageHandlers.bench.postMessage('{}')).n);"
    " setTimeout(poll, 1000); }"
    " poll();";

std::string strip_page(const char* feed) {
  return std::string(kStripHead) + feed + "</script></body></html>";
}

// An answer of the strip's size (about 560 bytes) with a counter in front.
gboolean answer_poll(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer) {
  static int count = 0;
  std::string text =
      "{\"n\":" + std::to_string(++count) + ",\"filler\":\"" + std::string(540, 'x') + "\"}";
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

struct Drawing {
  bool gpu = false;
  bool transparent = false;
};

WebKitWebView* open_window(WebKitWebView* related, int width, int height, const char* page,
                           Drawing drawing, bool polls = false) {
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
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (polls) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(answer_poll),
                     nullptr);
  }
  GObject* view =
      related != nullptr
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                  settings, "user-content-manager", content, nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                  "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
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
  const bool polling = argc > 1 && std::strcmp(argv[1], "--polling") == 0;
  const bool changing = polling || (argc > 1 && std::strcmp(argv[1], "--changing") == 0);
  // As the program does (its desktop sets it): Mesa's software rasteriser on the drawing thread.
  if (changing) setenv("LP_NUM_THREADS", "0", 0);
  gtk_init(&argc, &argv);
  Drawing drawing;
  if (changing && gdk_screen_is_composited(gdk_screen_get_default())) {
    drawing = {true, true};
  }
  if (changing) {
    WebKitWebView* widget = open_window(nullptr, 250, 270, kStaticPage, drawing);
    open_window(widget, 300, 40, strip_page(polling ? kPolling : kTicking).c_str(), drawing,
                polling);
  } else {
    WebKitWebView* first = open_window(nullptr, 360, 480, kStaticPage, drawing);
    open_window(first, 420, 48, kStaticPage, drawing);
  }
  gtk_main();
  return 0;
}
