#include "platform/audio/alsa_output.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/alsa_output_internal.h"
#include "platform/audio/wav_image.h"
#include "util/os_error.h"

namespace zorvane::platform::audio {
namespace {

// How long the device may lag behind the program: short, so a new sound replaces the old one
// at once.
constexpr unsigned kLatencyMicroseconds = 80000;
constexpr snd_pcm_uframes_t kChunkFrames = 1024;

// ALSA writes its own complaints to standard error; the program reports failures as texts.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

Error alsa_error(int code) {
  const int number = -code;
  // Most ALSA failures are negated errno values; the rest have ALSA's own texts.
  if (number > 0 && number < SND_ERROR_BEGIN) return os_error(number);
  return make_error(snd_strerror(code));
}

// How long play() waits for the player to have the device open. A device that takes longer
// (an exclusive device in use, a stalled sound server, a pipe nobody reads) fails the play, so
// no caller ever waits on the device.
constexpr auto kOpenWait = std::chrono::milliseconds(50);
// How long the end waits for a player that is stuck in the device before leaving it behind.
constexpr auto kEndWait = std::chrono::milliseconds(500);

// Opens the device for `wav`, without waiting for a device that is in use; the open device
// blocks while it is written.
Result<snd_pcm_t*> open_device(const std::string& device, const WavImage& wav) {
  snd_pcm_t* pcm = nullptr;
  if (int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      err < 0) {
    return alsa_error(err);
  }
  int err = snd_pcm_nonblock(pcm, 0);
  if (err >= 0) {
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                             wav.channels, wav.sample_rate, 1, kLatencyMicroseconds);
  }
  if (err < 0) {
    snd_pcm_close(pcm);
    return alsa_error(err);
  }
  return pcm;
}

}  // namespace

void AlsaOutput::State::play_through(snd_pcm_t* pcm, const WavImage& wav) {
  const size_t frame_bytes = 2u * wav.channels;
  const char* data = wav.samples.data();
  snd_pcm_uframes_t left = wav.samples.size() / frame_bytes;
  while (left > 0 && !stop.load()) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, std::min(left, kChunkFrames));
    if (n < 0) {
      // An underrun or a suspended device: recover once, else give this sound up.
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) break;
      continue;
    }
    data += static_cast<size_t>(n) * frame_bytes;
    left -= static_cast<snd_pcm_uframes_t>(n);
  }
  // Let the tail play out without blocking, so a new sound can still cut it short.
  snd_pcm_nonblock(pcm, 1);
  if (!stop.load() && snd_pcm_drain(pcm) == -EAGAIN) {
    while (!stop.load() && snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  snd_pcm_drop(pcm);
  snd_pcm_close(pcm);
}

void AlsaOutput::State::run() {
  std::unique_lock lock(mu);
  while (true) {
    changed.wait(lock, [&] { return next.has_value() || closing; });
    if (closing) break;
    const internal::PlayRequest request = *next;
    next.reset();
    stop = false;
    playing = true;
    lock.unlock();
    // The one place that may wait on the device: no caller waits here.
    Result<snd_pcm_t*> pcm = open_device(device, request.wav);
    lock.lock();
    opened_id = request.id;
    opened = pcm.ok() ? Status() : Status(pcm.error());
    changed.notify_all();
    const bool wanted = abandoned_id != request.id && !closing;
    // Without the lock: closing a device may wait on it too.
    lock.unlock();
    if (pcm.ok() && wanted) {
      play_through(*pcm, request.wav);
    } else if (pcm.ok()) {
      snd_pcm_close(*pcm);
    }
    lock.lock();
    playing = false;
    changed.notify_all();
  }
  ended = true;
  changed.notify_all();
}

AlsaOutput::AlsaOutput(std::string device) : state_(std::make_shared<State>()) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa_errors); });
  state_->device = std::move(device);
  std::thread([state = state_] { state->run(); }).detach();
}

AlsaOutput::~AlsaOutput() {
  std::unique_lock lock(state_->mu);
  state_->closing = true;
  state_->stop = true;
  state_->next.reset();
  state_->changed.notify_all();
  // A player stuck in the device is left behind (it holds its own share of the state), so the
  // program can still end.
  state_->changed.wait_for(lock, kEndWait, [&] { return state_->ended; });
}

Status AlsaOutput::play(std::string_view wav_image) {
  std::optional<WavImage> wav = read_wav_image(wav_image);
  if (!wav) return os_error(EINVAL);
  std::unique_lock lock(state_->mu);
  const uint64_t id = ++state_->last_id;
  // The sound that plays stops; the player closes its device before it opens the new one, so a
  // device that allows one user at a time is free again.
  state_->next = internal::PlayRequest{id, *wav};
  state_->stop = true;
  state_->changed.notify_all();
  if (!state_->changed.wait_for(lock, kOpenWait, [&] { return state_->opened_id >= id; })) {
    if (state_->next && state_->next->id == id) {
      state_->next.reset();
    } else {
      state_->abandoned_id = id;
    }
    return os_error(EBUSY);
  }
  // A newer request that came meanwhile replaced this one, as it would have stopped it.
  if (state_->opened_id > id) return {};
  return state_->opened;
}

}  // namespace zorvane::platform::audio
