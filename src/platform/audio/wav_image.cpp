/*
 * Parses a RIFF/WAVE image in place, walking chunks from offset 12. It takes the format from the
 * first "fmt " chunk and returns the first later "data" chunk as a view into the image. Any
 * malformed or unsupported chunk ends the parse with no result.
 */
#include "platform/audio/wav_image.h"

namespace zorvane::platform::audio {
namespace {

uint32_t u32_at(std::string_view s, size_t at) {
  uint32_t v = 0;
  // Little-endian: bytes are shifted in from the highest index down, so 44 AC 00 00 gives 44100.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

uint16_t u16_at(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}

}  // namespace

std::optional<WavImage> read_wav_image(std::string_view image) {
  if (image.size() < 12 || image.substr(0, 4) != "RIFF" || image.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::optional<WavImage> format;
  size_t at = 12;
  while (image.size() - at >= 8) {
    const std::string_view id = image.substr(at, 4);
    const uint32_t size = u32_at(image, at + 4);
    const size_t body = at + 8;
    // Compared with the bytes that remain, so a huge declared size cannot overflow body + size.
    if (size > image.size() - body) return std::nullopt;
    if (id == "fmt " && !format) {
      if (size < 16) return std::nullopt;
      const uint16_t audio_format = u16_at(image, body);
      const uint16_t channels = u16_at(image, body + 2);
      const uint16_t bits = u16_at(image, body + 14);
      if (audio_format != 1 || bits != 16 || channels < 1 || channels > 2) return std::nullopt;
      format = WavImage{channels, u32_at(image, body + 4), {}};
      if (format->sample_rate == 0) return std::nullopt;
    } else if (id == "data") {
      if (!format) return std::nullopt;
      const size_t frame_bytes = 2u * format->channels;
      // Drops a partial last frame: a stereo frame is 4 bytes, so a 10-byte chunk keeps 8.
      format->samples = image.substr(body, size - size % frame_bytes);
      return format;
    }
    // Chunks are padded to an even length.
    at = body + size + (size & 1);
    // An odd last chunk whose pad byte is missing puts `at` past the end; stopping here keeps the
    // unsigned subtraction in the loop test from wrapping.
    if (at > image.size()) break;
  }
  return std::nullopt;
}

}  // namespace zorvane::platform::audio
