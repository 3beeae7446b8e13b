// A door into the ALSA output for tests only, built into zorvane_platform_audio_test_peer,
// which no part of the program links. Thread-safe.
#ifndef ZORVANE_PLATFORM_AUDIO_TEST_PEER_H_
#define ZORVANE_PLATFORM_AUDIO_TEST_PEER_H_

#include "platform/audio/alsa_output.h"

namespace zorvane::platform::audio {

class AlsaOutputTestPeer {
 public:
  explicit AlsaOutputTestPeer(AlsaOutput& output) : output_(output) {}

  // Waits until the player holds no device: the sound it was given has played out or was
  // given up, and the device is closed.
  void wait_idle();

 private:
  AlsaOutput& output_;
};

}  // namespace zorvane::platform::audio

#endif  // ZORVANE_PLATFORM_AUDIO_TEST_PEER_H_
