// The page files of this build (web/dist, packed by zorvane-pack-assets). Defined by the
// generated library zorvane_web_assets; link it to use this. Thread-safe.
#ifndef ZORVANE_SHELL_EMBEDDED_ASSETS_H_
#define ZORVANE_SHELL_EMBEDDED_ASSETS_H_

#include "shell/assets.h"

namespace zorvane::shell {

const AssetTable& embedded_assets();

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_EMBEDDED_ASSETS_H_
