/*
 * Encodes an RGBA buffer as a PNG file. encode_png() writes the signature and three chunks: IHDR
 * with the size and pixel format, IDAT with the zlib-compressed rows, and an empty IEND.
 * put_chunk() frames each body as length, type, body and a CRC-32 from crc32(), computed over the
 * type and body only.
 */
#include "shell/png.h"

#include <array>

#include <zlib.h>

namespace zorvane::shell {

namespace {

void put_u32_be(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t crc32(const std::string& data, size_t from) {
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
  // crc32 reads from `start`, the first byte of the type, to the end of `out`; for IEND that is
  // just the four type letters.
  put_u32_be(out, crc32(out, start));
}

std::string zlib_deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    // Returns an empty string on failure, which put_chunk then stores as an empty IDAT body.
    return std::string();
  }
  out.resize(size);
  return out;
}

}  // namespace

std::string encode_png(const std::vector<uint8_t>& rgba, int width, int height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32_be(header, static_cast<uint32_t>(width));
  put_u32_be(header, static_cast<uint32_t>(height));
  header.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", header);
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (width * 4 + 1));
  for (int y = 0; y < height; ++y) {
    // Filter type 0 leaves the row as it is; PNG expects this byte at the head of every row.
    raw.push_back('\0');  // filter: none
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * width * 4]),
               static_cast<size_t>(width) * 4);
  }
  put_chunk(out, "IDAT", zlib_deflate(raw));
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace zorvane::shell
