#include "app/app_icon.h"

#include <array>
#include <cassert>
#include <cmath>

namespace zorvane::app {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The design on a 16 x 16 grid of cells; each output pixel samples the cell under its centre,
// so every size stays crisp pixel art.
//   . background   # case   s screen   t screen text   k keys   p paper
constexpr std::array<const char*, 16> kDesign = {
    "................",  //
    "......pppp......",  //
    "......pttp......",  //
    "......pppp......",  //
    "..############..",  //
    "..#ssssssssss#..",  //
    "..#sttstttsss#..",  //
    "..#ssssssssss#..",  //
    "..############..",  //
    ".##############.",  //
    ".#k#k#k#k#k#k##.",  //
    ".##############.",  //
    ".#k#k#k#k#k#k##.",  //
    ".##############.",  //
    "................",  //
    "................",  //
};

Rgb color_of(char cell) {
  switch (cell) {
    case '#':
      return {0xD9, 0xB4, 0x5A};  // brass case
    case 's':
      return {0x8B, 0xE2, 0x8B};  // CRT green
    case 't':
      return {0x1F, 0x3A, 0x1F};  // screen text
    case 'k':
      return {0x3A, 0x2E, 0x1C};  // keys
    case 'p':
      return {0xF4, 0xF1, 0xE6};  // paper
    default:
      return {0x16, 0x19, 0x14};  // background, the page's theme colour
  }
}

// Whether the pixel centre (x + 0.5, y + 0.5) lies inside the rounded square.
bool inside_rounded(int x, int y, int size) {
  const double radius = size * 0.19;
  const double cx = x + 0.5, cy = y + 0.5;
  const double lo = radius, hi = size - radius;
  const double dx = cx < lo ? lo - cx : (cx > hi ? cx - hi : 0);
  const double dy = cy < lo ? lo - cy : (cy > hi ? cy - hi : 0);
  return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  assert(size >= 16);
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!inside_rounded(x, y, size)) continue;  // transparent corner
      const int cx = x * 16 / size, cy = y * 16 / size;
      const Rgb c = color_of(kDesign[cy][cx]);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 0xFF;
    }
  }
  return rgba;
}

const std::vector<uint8_t>& default_window_icon() {
  static const std::vector<uint8_t> icon = draw_icon(shell::kDefaultIconSize);
  static_assert(shell::kDefaultIconSize * shell::kDefaultIconSize * 4 == 4096);
  return icon;
}

}  // namespace zorvane::app
