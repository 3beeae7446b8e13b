// SoundOutput through ALSA: play() hands the sound to one player thread, which opens the PCM
// device ("default" unless told otherwise), writes the samples out and closes the device at the
// end. play() waits only for the open, and at most 50 ms: a device in use, a stalled sound
// server or one that cannot be opened soon fails the play ("Device or resource busy (os error
// 16)"), the sound never plays, and later plays still answer as quickly. A new sound first stops
// the current one (its device dropped and closed).
//
// Thread-safe. The player thread ends with the AlsaOutput, unless it is stuck in a device: then
// the end waits half a second and leaves it behind.
#ifndef ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_H_
#define ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/sound_output.h"
#include "util/result.h"

namespace zorvane::platform::audio {

class AlsaOutput : public SoundOutput {
 public:
  explicit AlsaOutput(std::string device = "default");
  ~AlsaOutput() override;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  Status play(std::string_view wav_image) override;

 private:
  friend class AlsaOutputTestPeer;  // the test-only door (test_peer.h)
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_H_
