/*
 * Carries out the test doors through PageWindowTestPeer, a friend that reaches PageWindow's
 * private run() and view_. GtkDesktopTestPeer looks up the window by label and forwards each call.
 * Each door starts WebKit work through run, which fails for a destroyed window. evaluate and
 * snapshot_png then block the caller on a future that WebKit's asynchronous callback fills on the
 * main loop. That blocking is why they cannot be called from the UI thread, whose loop delivers
 * the callback.
 */
#include "shell/gtk/test_peer.h"

#include <future>
#include <memory>

#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/page_window.h"

namespace zorvane::shell::gtk {

// Reaches the page view of a PageWindow (its friend).
class PageWindowTestPeer {
 public:
  static Result<std::string> evaluate(PageWindow& window, const std::string& body,
                                      std::chrono::milliseconds timeout);
  static Status snapshot_png(PageWindow& window, const std::string& path);
  static Status load_foreign_html(PageWindow& window, const std::string& html,
                                  const std::string& base_uri);
};

namespace {

// Shared between the waiting caller and the callback. The shared pointer keeps the promise alive
// if the caller has timed out and returned before WebKit answers.
struct AsyncText {
  std::promise<Result<std::string>> promise;
};

std::shared_ptr<PageWindow> find_page(GtkDesktop& desktop, std::string_view label) {
  // get_window's result is cast to PageWindow without a check; an unknown label stays null.
  return std::static_pointer_cast<PageWindow>(desktop.get_window(label));
}

Error no_window(std::string_view label) {
  return make_error("no window labelled \"" + std::string(label) + "\"");
}

}  // namespace

Result<std::string> PageWindowTestPeer::evaluate(PageWindow& window, const std::string& body,
                                                 std::chrono::milliseconds timeout) {
  auto job = std::make_shared<AsyncText>();
  std::future<Result<std::string>> answer = job->promise.get_future();
  Status started = window.run([&]() -> Status {
    // A heap copy of the shared pointer travels as the callback's data, and the unique_ptr in the
    // callback frees it. This gives each call exactly one reference until WebKit answers.
    auto* holder = new std::shared_ptr<AsyncText>(job);
    webkit_web_view_call_async_javascript_function(
        window.view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<AsyncText>> job(
              static_cast<std::shared_ptr<AsyncText>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          // A null value means the script threw or the call failed. The GError's message becomes
          // the error, and "failed" is used when there is none.
          if (value == nullptr) {
            (*job)->promise.set_value(make_error(error != nullptr ? error->message : "failed"));
            if (error != nullptr) g_error_free(error);
            return;
          }
          char* json = jsc_value_to_json(value, 0);
          (*job)->promise.set_value(std::string(json != nullptr ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        holder);
    return Status();
  });
  if (!started.ok()) return started.error();
  // On timeout the script keeps running, and its later answer goes to a promise nobody reads.
  if (answer.wait_for(timeout) != std::future_status::ready) {
    return make_error("the page did not answer in time");
  }
  return answer.get();
}

Status PageWindowTestPeer::snapshot_png(PageWindow& window, const std::string& path) {
  auto job = std::make_shared<AsyncText>();
  std::future<Result<std::string>> answer = job->promise.get_future();
  Status started = window.run([&]() -> Status {
    // The callback runs after run has returned, so it carries its own copy of the path together
    // with the shared job.
    struct Snap {
      std::shared_ptr<AsyncText> job;
      std::string path;
    };
    webkit_web_view_get_snapshot(
        window.view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Snap> snap(static_cast<Snap*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (surface == nullptr) {
            snap->job->promise.set_value(make_error(error != nullptr ? error->message : "failed"));
            if (error != nullptr) g_error_free(error);
            return;
          }
          // The PNG is written on the UI thread inside the callback. A failure's cairo status text
          // becomes the error.
          cairo_status_t s = cairo_surface_write_to_png(surface, snap->path.c_str());
          cairo_surface_destroy(surface);
          if (s != CAIRO_STATUS_SUCCESS) {
            snap->job->promise.set_value(make_error(cairo_status_to_string(s)));
          } else {
            // The empty string only marks success; snapshot_png turns it into an OK Status.
            snap->job->promise.set_value(std::string());
          }
        },
        new Snap{job, path});
    return Status();
  });
  if (!started.ok()) return started;
  // The wait is a fixed 20 seconds, unlike evaluate's timeout parameter.
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    return make_error("the snapshot did not finish in time");
  }
  Result<std::string> r = answer.get();
  if (!r.ok()) return r.error();
  return {};
}

Status PageWindowTestPeer::load_foreign_html(PageWindow& window, const std::string& html,
                                             const std::string& base_uri) {
  return window.run([&] {
    // The guard stands aside for this one load: until its document is committed.
    WebKitWebView* view = window.view_;
    // Blocks every on_navigation_decision handler on the view, whatever its data, so this load
    // passes. The load-changed handler below unblocks it.
    g_signal_handlers_block_by_func(view, reinterpret_cast<gpointer>(on_navigation_decision),
                                    nullptr);
    // The handler keeps its own connection id on the heap so that it can disconnect itself. The
    // destroy notify frees the id once the handler is disconnected.
    auto* handler = new gulong(0);
    *handler = g_signal_connect_data(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
          // Earlier load events leave the guard blocked. Only the commit unblocks it and
          // disconnects this one-shot handler.
          if (event != WEBKIT_LOAD_COMMITTED) return;
          g_signal_handlers_unblock_by_func(v, reinterpret_cast<gpointer>(on_navigation_decision),
                                            nullptr);
          g_signal_handler_disconnect(v, *static_cast<gulong*>(data));
        }),
        handler, [](gpointer data, GClosure*) { delete static_cast<gulong*>(data); },
        static_cast<GConnectFlags>(0));
    webkit_web_view_load_html(view, html.c_str(), base_uri.c_str());
    return Status();
  });
}

Result<std::string> GtkDesktopTestPeer::evaluate(std::string_view label, std::string_view body,
                                                 std::chrono::milliseconds timeout) {
  std::shared_ptr<PageWindow> w = find_page(desktop_, label);
  // An unknown label fails here, before any work reaches the UI thread.
  if (w == nullptr) return no_window(label);
  return PageWindowTestPeer::evaluate(*w, std::string(body), timeout);
}

Status GtkDesktopTestPeer::snapshot_png(std::string_view label, const std::string& path) {
  std::shared_ptr<PageWindow> w = find_page(desktop_, label);
  if (w == nullptr) return no_window(label);
  return PageWindowTestPeer::snapshot_png(*w, path);
}

Status GtkDesktopTestPeer::load_foreign_html(std::string_view label, std::string_view html,
                                             std::string_view base_uri) {
  std::shared_ptr<PageWindow> w = find_page(desktop_, label);
  if (w == nullptr) return no_window(label);
  return PageWindowTestPeer::load_foreign_html(*w, std::string(html), std::string(base_uri));
}

}  // namespace zorvane::shell::gtk
