// The program's icon, drawn in code: a small pixel-art cash register on a dark rounded square
// (opaque, with transparent rounded corners). The 32 x 32 image is the default window icon and
// the tray image; larger sizes feed the bundle icons. Pure functions; thread-safe.
#ifndef ZORVANE_APP_APP_ICON_H_
#define ZORVANE_APP_APP_ICON_H_

#include <cstdint>
#include <vector>

#include "shell/app_context.h"

namespace zorvane::app {

// `size` x `size` pixels, 4 bytes each (red, green, blue, alpha), rows top to bottom.
// REQUIRES: size >= 16
std::vector<uint8_t> draw_icon(int size);
// draw_icon(shell::kDefaultIconSize): 4,096 bytes.
const std::vector<uint8_t>& default_window_icon();

}  // namespace zorvane::app

#endif  // ZORVANE_APP_APP_ICON_H_
