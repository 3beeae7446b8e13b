// The program's icon, drawn in code: a small pixel-art cash register on a dark rounded square
// (opaque, with transparent rounded corners). The 32 x 32 image is the default window icon and
// the tray image; larger sizes feed the bundle icons. Pure functions; thread-safe.
#ifndef ZORVANE_SHELL_ICON_H_
#define ZORVANE_SHELL_ICON_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::shell {

inline constexpr int kDefaultIconSize = 32;

// `size` x `size` pixels, 4 bytes each (red, green, blue, alpha), rows top to bottom.
// REQUIRES: size >= 16
std::vector<uint8_t> draw_icon(int size);
// draw_icon(32): 4,096 bytes.
const std::vector<uint8_t>& default_window_icon();

// A PNG file (8-bit RGBA, zlib-compressed) of `rgba`.
std::string encode_png(const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_ICON_H_
