// PNG files of RGBA images, for the tray and the bundle icons. Pure function; thread-safe.
#ifndef ZORVANE_SHELL_PNG_H_
#define ZORVANE_SHELL_PNG_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::shell {

// A PNG file (8-bit RGBA, zlib-compressed) of `rgba`: `width` x `height` pixels, 4 bytes each
// (red, green, blue, alpha), rows top to bottom.
std::string encode_png(const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_PNG_H_
