// Serves the embedded page files under zorvane://localhost/ to every view of a web context.
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_PAGE_SCHEME_H_
#define ZORVANE_SHELL_GTK_PAGE_SCHEME_H_

#include <webkit2/webkit2.h>

#include "shell/assets.h"

namespace zorvane::shell::gtk {

// `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_PAGE_SCHEME_H_
