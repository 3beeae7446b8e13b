/*
 * Lets a test block until the ALSA player thread reports it is no longer playing.
 */
#include "platform/audio/test_peer.h"

#include <mutex>

#include "platform/audio/alsa_output_internal.h"

namespace zorvane::platform::audio {

void AlsaOutputTestPeer::wait_idle() {
  AlsaOutput::State& state = *output_.state_;
  std::unique_lock lock(state.mu);
  // run() clears playing under mu and notifies.
  state.changed.wait(lock, [&] { return !state.playing; });
}

}  // namespace zorvane::platform::audio
