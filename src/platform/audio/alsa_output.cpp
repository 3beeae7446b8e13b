#include "platform/audio/alsa_output.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

struct Job {
  snd_pcm_t* pcm = nullptr;
  WavImage wav;
};

}  // namespace

struct AlsaOutput::State {
  std::string device;
  std::mutex mu;
  std::condition_variable changed;
  std::optional<Job> next;  // guarded by mu
  bool playing = false;     // guarded by mu
  bool closing = false;     // guarded by mu
  std::atomic<bool> stop{false};
  std::thread player;

  void run();
  void play_through(Job& job);
};

void AlsaOutput::State::play_through(Job& job) {
  const size_t frame_bytes = 2u * job.wav.channels;
  const char* data = job.wav.samples.data();
  snd_pcm_uframes_t left = job.wav.samples.size() / frame_bytes;
  while (left > 0 && !stop.load()) {
    const snd_pcm_sframes_t n = snd_pcm_writei(job.pcm, data, std::min(left, kChunkFrames));
    if (n < 0) {
      // An underrun or a suspended device: recover once, else give this sound up.
      if (snd_pcm_recover(job.pcm, static_cast<int>(n), 1) < 0) break;
      continue;
    }
    data += static_cast<size_t>(n) * frame_bytes;
    left -= static_cast<snd_pcm_uframes_t>(n);
  }
  // Let the tail play out without blocking, so a new sound can still cut it short.
  snd_pcm_nonblock(job.pcm, 1);
  if (!stop.load() && snd_pcm_drain(job.pcm) == -EAGAIN) {
    while (!stop.load() && snd_pcm_state(job.pcm) == SND_PCM_STATE_DRAINING) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  snd_pcm_drop(job.pcm);
  snd_pcm_close(job.pcm);
}

void AlsaOutput::State::run() {
  std::unique_lock lock(mu);
  while (true) {
    changed.wait(lock, [&] { return next.has_value() || closing; });
    if (!next) return;
    Job job = *next;
    next.reset();
    lock.unlock();
    play_through(job);
    lock.lock();
    playing = false;
    changed.notify_all();
  }
}

AlsaOutput::AlsaOutput(std::string device) : state_(std::make_unique<State>()) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa_errors); });
  state_->device = std::move(device);
  state_->player = std::thread([state = state_.get()] { state->run(); });
}

AlsaOutput::~AlsaOutput() {
  {
    std::lock_guard lock(state_->mu);
    state_->closing = true;
    state_->stop = true;
    if (state_->next) {
      snd_pcm_close(state_->next->pcm);
      state_->next.reset();
    }
  }
  state_->changed.notify_all();
  state_->player.join();
}

Status AlsaOutput::play(std::string_view wav_image) {
  std::optional<WavImage> wav = read_wav_image(wav_image);
  if (!wav) return os_error(EINVAL);
  std::unique_lock lock(state_->mu);
  // Stop the sound that plays and wait for its device to be closed, so a device that allows one
  // user at a time is free again.
  state_->stop = true;
  state_->changed.wait(lock, [&] { return !state_->playing; });
  state_->stop = false;

  snd_pcm_t* pcm = nullptr;
  if (int err = snd_pcm_open(&pcm, state_->device.c_str(), SND_PCM_STREAM_PLAYBACK, 0); err < 0) {
    return alsa_error(err);
  }
  if (int err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                   wav->channels, wav->sample_rate, 1, kLatencyMicroseconds);
      err < 0) {
    snd_pcm_close(pcm);
    return alsa_error(err);
  }
  state_->next = Job{pcm, *wav};
  state_->playing = true;
  state_->changed.notify_all();
  return {};
}

void AlsaOutput::wait_idle() {
  std::unique_lock lock(state_->mu);
  state_->changed.wait(lock, [&] { return !state_->playing; });
}

}  // namespace zorvane::platform::audio
