// The web view of a page window and what it is made of: its own content manager (the bridge
// script and the message handler, so a message tells which window sent it), its settings (a
// page of ours, not browsing; drawn on the CPU or through the GPU compositor) and the view
// itself, in the shared web process when there is one.
//
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_PAGE_VIEW_H_
#define ZORVANE_SHELL_GTK_PAGE_VIEW_H_

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/desktop_core_internal.h"

namespace zorvane::shell::gtk {

// A new content manager (a reference of the caller's) for the window `label`, with the bridge
// script and the message handler registered.
WebKitUserContentManager* new_page_content(const std::string& label);

struct PageViewLook {
  bool gpu_drawing = false;  // composited by the engine on the GPU, else drawn on the CPU
  bool transparent = false;  // the page's clear background shows through
  bool own_process = false;  // in a web process of its own, not the shared one
};

// A floating view using `content`, in the shared web process when there is one and the view is
// not to have its own.
WebKitWebView* new_page_view(DesktopCore& core, WebKitUserContentManager* content,
                             const PageViewLook& look);

// Draws `view` through the GPU compositor from its next frame on. The page stays as it is: its
// document, scripts and animations carry on.
void use_gpu_drawing(WebKitWebView* view);

// Gives the page of `view` a composited layer, invisible, and calls `done` once a frame has drawn
// it: the engine leaves the GPU only from a page that has one. A page not shown draws no frame
// and calls `done` once it is shown again.
void hold_a_composited_layer(WebKitWebView* view, GAsyncReadyCallback done, gpointer data);
void release_the_composited_layer(WebKitWebView* view);

// Draws `view` (holding a composited layer) on the CPU from its next frame on, and releases the
// layer; the page stays as it is. The engine ends the page process if a change of the view's size
// reaches it between the policy and the page's next layout: call it when no new size is on its
// way to the view (once a frame has been painted, whose layout gave the view every size asked for
// until then).
void use_cpu_drawing(WebKitWebView* view);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_PAGE_VIEW_H_
