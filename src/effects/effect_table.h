// The table of sound effects shared by the program and the build's sound generator: ten base
// names with their lengths in samples, and the three sets that repeat them (no prefix,
// "modern-", "liquid-"). Every image is a mono 16-bit PCM WAV at 44,100 Hz with the canonical
// 44-byte header. Thread-safe (constants).
#ifndef ZORVANE_EFFECTS_EFFECT_TABLE_H_
#define ZORVANE_EFFECTS_EFFECT_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvane::effects {

struct BaseEffect {
  std::string_view name;
  uint32_t samples;
};

inline constexpr std::array<BaseEffect, 10> kBaseEffects = {{
    {"task-start", 132300},
    {"task-aborted", 21168},
    {"receipt-ready", 28665},
    {"settings-saved", 14112},
    {"import-cancelled", 18522},
    {"notification-error", 31752},
    {"paper-tear", 18522},
    {"page-open", 22932},
    {"page-close", 18522},
    {"print-start", 61740},
}};

// The sets in image order: image i is set i / 10, base effect i % 10.
inline constexpr std::array<std::string_view, 3> kSetPrefixes = {"", "modern-", "liquid-"};
inline constexpr size_t kEffectCount = kBaseEffects.size() * kSetPrefixes.size();

inline constexpr uint32_t kSampleRate = 44100;
inline constexpr uint16_t kChannels = 1;
inline constexpr uint16_t kBitsPerSample = 16;
inline constexpr size_t kWavHeaderBytes = 44;

}  // namespace zorvane::effects

#endif  // ZORVANE_EFFECTS_EFFECT_TABLE_H_
