/*
 * Sound effect names and playback with a print quiet period. The 30 names are built once in image
 * order: index i is prefix i / 10 plus base i % 10, the order embedded_image uses. A name maps to
 * its image by linear search over them. play_sound checks and updates the quiet period under the
 * mutex, then hands the image to the SoundOutput.
 */
#include "effects/sound_effects.h"

#include <array>
#include <string>

#include "effects/effect_table.h"
#include "effects/embedded_sounds.h"
#include "util/poison_mutex.h"
#include "util/text.h"

namespace zorvane::effects {
namespace {

constexpr std::string_view kQuietingEffect = "print-start";

std::array<std::string, kEffectCount> make_names() {
  std::array<std::string, kEffectCount> names;
  for (size_t set = 0; set < kSetPrefixes.size(); ++set) {
    for (size_t base = 0; base < kBaseEffects.size(); ++base) {
      // Example: set 1 and base 2 give index 12, "modern-receipt-ready".
      names[set * kBaseEffects.size() + base] =
          std::string(kSetPrefixes[set]) + std::string(kBaseEffects[base].name);
    }
  }
  return names;
}

const std::array<std::string, kEffectCount>& name_strings() {
  static const std::array<std::string, kEffectCount> names = make_names();
  return names;
}

std::optional<size_t> index_of(std::string_view name) {
  const auto& names = name_strings();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> effect_names() {
  // The views point into the static strings of name_strings, which live for the whole process.
  static const std::array<std::string_view, kEffectCount> views = [] {
    std::array<std::string_view, kEffectCount> out;
    for (size_t i = 0; i < kEffectCount; ++i) out[i] = name_strings()[i];
    return out;
  }();
  return views;
}

std::optional<std::string_view> effect_image(std::string_view name) {
  std::optional<size_t> index = index_of(name);
  if (!index) return std::nullopt;
  return internal::embedded_image(*index);
}

struct SoundEffects::QuietState {
  PoisonMutex mu;
  // While it holds an instant, sounds other than print-start wait for it to pass.
  std::optional<std::chrono::steady_clock::time_point> quiet_until;  // guarded by mu
};

SoundEffects::SoundEffects(platform::audio::SoundOutput& output, Clock clock)
    : output_(output), clock_(std::move(clock)), quiet_(std::make_shared<QuietState>()) {}

Status SoundEffects::play_sound(std::string_view effect) {
  std::optional<size_t> index = index_of(effect);
  if (!index) return make_error(text::format(messages::kUnknownEffect, {text::refused_value(effect).joined()}));
  PoisonMutex::Guard lock(quiet_->mu);
  if (lock.poisoned()) return make_error(std::string(messages::kStateUnavailable));
  const auto now = clock_();
  // Taking the index modulo the ten bases gives the base name, so print-start from any set quiets
  // the others.
  const std::string_view base = kBaseEffects[*index % kBaseEffects.size()].name;
  if (base == kQuietingEffect) {
    // A new print-start restarts the period from now, even while one is running.
    quiet_->quiet_until = now + kPrintQuietPeriod;
  } else if (quiet_->quiet_until) {
    // Example: print-start arrives at t. A request before t + 1.4 s − 0.3 s = t + 1.1 s is dropped
    // and still answers success. A request at or after that time plays and clears the period.
    if (now < *quiet_->quiet_until - kQuietTolerance) return {};
    quiet_->quiet_until.reset();
  }
  // The lock is still held here, so starting a sound is serialized with the quiet-period check.
  return output_.play(internal::embedded_image(*index));
}

}  // namespace zorvane::effects
