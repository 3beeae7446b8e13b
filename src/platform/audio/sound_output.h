// Where sounds go: one sound at a time, played from a WAV image in memory. Starting a sound
// stops the one that is playing. play() returns once the sound has started; it never waits
// for the end.
//
// Thread-safe: play() may be called from any thread.
#ifndef ZORVANE_PLATFORM_AUDIO_SOUND_OUTPUT_H_
#define ZORVANE_PLATFORM_AUDIO_SOUND_OUTPUT_H_

#include <string_view>

#include "util/result.h"

namespace zorvane::platform::audio {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // REQUIRES: `wav_image` is a 16-bit PCM WAV image that stays valid for the rest of the
  // process (the program's sounds are embedded). Fails with the system's text when no audio
  // device can be opened or the image is not one that can be played.
  virtual Status play(std::string_view wav_image) = 0;
};

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_SOUND_OUTPUT_H_
