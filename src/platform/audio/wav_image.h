// Reads the format and the samples out of a PCM WAV image in memory (RIFF chunks walked in
// order; the first "fmt " and "data" chunks count). Thread-safe (pure).
#ifndef ZORVANE_PLATFORM_AUDIO_WAV_IMAGE_H_
#define ZORVANE_PLATFORM_AUDIO_WAV_IMAGE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::platform::audio {

struct WavImage {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  // Interleaved signed 16-bit little-endian frames; a view into the image.
  std::string_view samples;
};

// None unless the image is RIFF/WAVE, 16-bit integer PCM with 1 or 2 channels, and its data
// chunk lies within the image (a partial last frame is left out).
std::optional<WavImage> read_wav_image(std::string_view image);

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_WAV_IMAGE_H_
