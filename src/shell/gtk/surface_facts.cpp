/*
 * Builds the script that writes the surface facts onto the page's root element, and decides
 * whether a view is composited on the GPU. The script's object always holds backdropBlur and holds
 * windowSurface only for a transparent window. Each key becomes a data attribute through dataset,
 * so windowSurface is written as data-window-surface.
 */
#include "shell/gtk/surface_facts.h"

namespace zorvane::shell::gtk {

// For a transparent, composited window without blur the object reads {backdropBlur: 'none',
// windowSurface: 'clear'}. Every value comes from a fixed literal.
std::string surface_facts_script(const SurfaceFacts& facts) {
  std::string values = "{backdropBlur: '";
  values += facts.backdrop_blur ? "drawn" : "none";
  values += "'";
  if (facts.transparent_window) {
    values += ", windowSurface: '";
    values += facts.composited ? "clear" : "opaque";
    values += "'";
  }
  values += "}";
  // At document start the root element does not exist yet: the facts follow it in.
  return "(function () {\n"
         "  const facts = " +
         values +
         ";\n"
         "  function apply() {\n"
         "    const root = document.documentElement;\n"
         "    if (!root) return false;\n"
         "    for (const key of Object.keys(facts)) root.dataset[key] = facts[key];\n"
         "    return true;\n"
         "  }\n"
         "  if (apply()) return;\n"
         "  new MutationObserver(function (_, observer) {\n"
         "    if (apply()) observer.disconnect();\n"
         "  }).observe(document, { childList: true });\n"
         "})();\n";
}

// Only the desktop-wide GPU flag or a transparent window on a composited screen selects the GPU.
// An opaque window, or a transparent one without a compositor, stays on the CPU.
bool draws_on_gpu(bool gpu_compositing, bool transparent_window, bool composited) {
  return gpu_compositing || (transparent_window && composited);
}

}  // namespace zorvane::shell::gtk
