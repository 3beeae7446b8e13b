// Private to the ALSA output and its test door: the state the player thread shares with the
// AlsaOutput. Guarded as each member says.
#ifndef ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_INTERNAL_H_
#define ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_INTERNAL_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/alsa_output.h"
#include "platform/audio/wav_image.h"
#include "util/result.h"

typedef struct _snd_pcm snd_pcm_t;  // as <alsa/pcm.h> declares it

namespace zorvane::platform::audio {

namespace internal {

// One play() handed to the player.
struct PlayRequest {
  uint64_t id = 0;
  WavImage wav;
};

}  // namespace internal

// Shared with the player thread, which may outlive the AlsaOutput when it is stuck in a device.
struct AlsaOutput::State {
  std::string device;
  std::mutex mu;
  std::condition_variable changed;
  std::optional<internal::PlayRequest> next;  // guarded by mu
  uint64_t last_id = 0;                       // guarded by mu
  // The newest request whose open has ended, and how; guarded by mu.
  uint64_t opened_id = 0;
  Status opened;
  uint64_t abandoned_id = 0;  // a request whose play() stopped waiting; guarded by mu
  bool playing = false;       // guarded by mu
  bool closing = false;       // guarded by mu
  bool ended = false;         // guarded by mu
  std::atomic<bool> stop{false};

  void run();
  void play_through(snd_pcm_t* pcm, const WavImage& wav);
};

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_INTERNAL_H_
