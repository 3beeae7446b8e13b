// What a page must know of how its window is drawn, which only the shell can tell: whether the
// window can show what lies behind it and whether the engine draws backdrop blur. The page gets
// them as attributes of its root element (`data-window-surface`, `data-backdrop-blur`), from a
// script run at document start and again whenever they change, and its style sheet adapts.
// Pure; thread-safe.
#ifndef ZORVANE_SHELL_GTK_SURFACE_FACTS_H_
#define ZORVANE_SHELL_GTK_SURFACE_FACTS_H_

#include <string>

namespace zorvane::shell::gtk {

struct SurfaceFacts {
  // A transparent window: "clear" while a compositor shows what lies behind it, "opaque"
  // without one (the page then fills itself). Windows that are not transparent say nothing.
  bool transparent_window = false;
  bool composited = false;
  // The view is composited by the engine on the GPU: only then does `backdrop-filter` draw.
  bool backdrop_blur = false;
};

// A script that writes the facts on the root element, now or as soon as the element exists.
std::string surface_facts_script(const SurfaceFacts& facts);

// Whether the engine should composite a window's view on the GPU rather than draw it on the
// CPU. A transparent window on a composited screen shows the page's pixels as they are, so the
// engine must clear every frame. Its CPU renderer does not: it repaints only the changed
// rectangles over the frame its reused buffer still holds, and a page with a clear background
// paints nothing that would erase what was drawn there before (old text, a closed menu, a torn
// slip stay). The GPU compositor clears each frame. Without a compositor the page fills its
// window itself, which the CPU renderer draws cleanly at about half the cost of Mesa's
// software GL, and without the GL stack's memory. `gpu_compositing`: the desktop draws every
// view on the GPU.
bool draws_on_gpu(bool gpu_compositing, bool transparent_window, bool composited);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_SURFACE_FACTS_H_
