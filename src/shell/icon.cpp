/*
 * Draws the icon into an RGBA buffer and turns such buffers into PNG files. draw_icon() scales the
 * 16 x 16 kDesign grid to any size by mapping each pixel to one cell, and clips the corners with
 * inside_rounded(); default_window_icon() draws the 32 x 32 copy once. encode_png() writes the
 * signature and then the IHDR, IDAT and IEND chunks through put_chunk(), which frames each body
 * with its length and a crc32() checksum; zlib_deflate() compresses the pixel rows.
 */
#include "shell/icon.h"

#include <array>
#include <cassert>
#include <cmath>

#include <zlib.h>

namespace zorvane::shell {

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
  // The corner radius is 19% of the side; at size 32 it is 6.08.
  const double radius = size * 0.19;
  const double cx = x + 0.5, cy = y + 0.5;
  const double lo = radius, hi = size - radius;
  // dx and dy are how far the centre lies outside the inner square [lo, hi] on each axis, and zero
  // within it, so only pixels near a corner can fall outside. At size 32, pixel (1, 1) gives dx =
  // dy = 4.58 and 41.95 > 36.97, so it stays transparent, while (2, 2) gives 25.63 and is drawn.
  const double dx = cx < lo ? lo - cx : (cx > hi ? cx - hi : 0);
  const double dy = cy < lo ? lo - cy : (cy > hi ? cy - hi : 0);
  return dx * dx + dy * dy <= radius * radius;
}

void put_u32_be(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t crc32(const std::string& data, size_t from) {
  // Built once, on first use; the table handles a whole byte per step instead of eight single-bit
  // shifts.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i) {
    c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

void put_chunk(std::string& out, const char* type, const std::string& body) {
  put_u32_be(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out.append(body);
  // The CRC covers the type and the body but not the length field, which is why it starts at
  // `start`.
  put_u32_be(out, crc32(out, start));
}

std::string zlib_deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    // On failure the result is empty.
    return std::string();
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  assert(size >= 16);
  // Zero-filled, so the pixels skipped below keep alpha 0.
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!inside_rounded(x, y, size)) continue;  // transparent corner
      // Integer scaling keeps cx and cy within 0..15 for every x and y below size; at size 48, x =
      // 47 gives 752 / 48 = 15.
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
  // A function-local static: drawn once, on the first call, then shared by all later callers.
  static const std::vector<uint8_t> icon = draw_icon(kDefaultIconSize);
  static_assert(kDefaultIconSize * kDefaultIconSize * 4 == 4096);
  return icon;
}

std::string encode_png(const std::vector<uint8_t>& rgba, int width, int height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32_be(header, static_cast<uint32_t>(width));
  put_u32_be(header, static_cast<uint32_t>(height));
  header.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", header);
  std::string raw;
  // Each row is one filter byte plus width * 4 pixel bytes; 32 x 32 gives 32 * 129 = 4,128 bytes.
  raw.reserve(static_cast<size_t>(height) * (width * 4 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * width * 4]),
               static_cast<size_t>(width) * 4);
  }
  put_chunk(out, "IDAT", zlib_deflate(raw));
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace zorvane::shell
