// The tray on a Linux desktop: a StatusNotifierItem with a com.canonical.dbusmenu menu,
// through libayatana-appindicator3. The icon's PNG is written into a private folder of the
// user's runtime (or cache) folder, because the protocol names icons by theme path and name;
// the folder is in the default icon theme's search path too, for the indicator's own icon when
// there is no host.
// Hosts of this protocol open the menu on any click of the icon, not only a right click.
// The indicator is made again while a host is there and has not got it (indicator_keeper.h).
//
// Thread-safe: see shell/tray.h. The indicator lives on the GTK main loop; calls from other
// threads are posted there. create_indicator_tray() may be called on the GTK main thread, or on
// any other thread while the main loop runs (it then waits for the loop to build it).
#ifndef ZORVANE_SHELL_GTK_TRAY_INDICATOR_H_
#define ZORVANE_SHELL_GTK_TRAY_INDICATOR_H_

#include <memory>
#include <string>

#include "shell/app_context.h"
#include "shell/tray.h"
#include "util/result.h"

namespace zorvane::shell::gtk {

// Fails only when the menu or indicator cannot be built; a missing tray host is no failure.
// The icon's folder is named by `identifier`, the program's (AppContext::identifier).
Result<std::shared_ptr<Tray>> create_indicator_tray(const std::string& identifier,
                                                    TrayOptions options);

// Builds the program's trays: create_indicator_tray() with the context's identifier.
TrayFactory indicator_tray_factory(const AppContext& context);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_TRAY_INDICATOR_H_
