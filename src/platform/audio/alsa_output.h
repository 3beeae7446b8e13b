// SoundOutput through ALSA: play() opens the PCM device ("default" unless told otherwise),
// hands the samples to one player thread that writes them out and closes the device at the
// end, and returns. A new sound first stops the current one (its device dropped and closed).
//
// Thread-safe. The player thread lives as long as the AlsaOutput.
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
  // Waits until nothing plays any more (for tests and an orderly end).
  void wait_idle();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_ALSA_OUTPUT_H_
