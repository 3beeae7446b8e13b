/*
 * Builds small WAV images byte by byte and checks that read_wav_image accepts 16-bit PCM mono or
 * stereo with fmt before data, and refuses every other case in the table. For an accepted image it
 * returns the channels, the rate and only the whole-frame sample bytes. The helpers build
 * little-endian fields, a 16-byte fmt chunk at 44100 Hz and the RIFF header around the chunks. One
 * table drives every case through the same assertions.
 */
#include "platform/audio/wav_image.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane::platform::audio {
namespace {

// Appends the four bytes of v least significant first, so u32(16) gives 0x10 0x00 0x00 0x00.
std::string u32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string u16(uint16_t v) { return u32(v).substr(0, 2); }

std::string fmt_chunk(uint16_t format, uint16_t channels, uint16_t bits) {
  // Byte rate and block align follow from channels and bits: stereo 16-bit gives 44100*2*16/8 =
  // 176400 and a block of 4.
  return "fmt " + u32(16) + u16(format) + u16(channels) + u32(44100) +
         u32(44100 * channels * bits / 8) + u16(channels * bits / 8) + u16(bits);
}

std::string riff(const std::string& chunks) {
  // The RIFF size counts the four bytes of "WAVE" plus the chunks.
  return "RIFF" + u32(4 + chunks.size()) + "WAVE" + chunks;
}

TEST(WavImage, ReadsFormatAndSamplesOrRefusesTheImage) {
  const std::string samples = "\x01\x02\x03\x04";
  const std::string data = "data" + u32(4) + samples;
  struct Case {
    const char* what;
    std::string image;
    bool readable;
    uint16_t channels;
    size_t sample_bytes;
  };
  // The LIST chunk declares 3 bytes and is followed by one pad byte. Six stereo data bytes hold
  // one whole 4-byte frame, so only the first four are kept.
  const Case cases[] = {
      {"canonical mono", riff(fmt_chunk(1, 1, 16) + data), true, 1, 4},
      {"stereo", riff(fmt_chunk(1, 2, 16) + data), true, 2, 4},
      {"a padded odd chunk before data",
       riff(fmt_chunk(1, 1, 16) + "LIST" + u32(3) + std::string("abc\0", 4) + data), true, 1, 4},
      {"a partial last frame is left out",
       riff(fmt_chunk(1, 2, 16) + "data" + u32(6) + samples + "\x05\x06"), true, 2, 4},
      {"not RIFF", "RIFX" + riff(fmt_chunk(1, 1, 16) + data).substr(4), false, 0, 0},
      {"8-bit samples", riff(fmt_chunk(1, 1, 8) + data), false, 0, 0},
      {"floating point", riff(fmt_chunk(3, 1, 16) + data), false, 0, 0},
      {"three channels", riff(fmt_chunk(1, 3, 16) + data), false, 0, 0},
      {"data before fmt", riff(data + fmt_chunk(1, 1, 16)), false, 0, 0},
      {"data longer than the image", riff(fmt_chunk(1, 1, 16) + "data" + u32(400) + samples), false,
       0, 0},
      {"no data chunk", riff(fmt_chunk(1, 1, 16)), false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<WavImage> wav = read_wav_image(c.image);
    ASSERT_EQ(wav.has_value(), c.readable);
    // A refused image has no fields to compare.
    if (!wav) continue;
    EXPECT_EQ(wav->channels, c.channels);
    EXPECT_EQ(wav->sample_rate, 44100u);
    EXPECT_EQ(wav->samples, samples.substr(0, c.sample_bytes));
  }
}

}  // namespace
}  // namespace zorvane::platform::audio
