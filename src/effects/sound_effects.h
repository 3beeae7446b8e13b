// The program's sound effects: 30 names (ten base names, each alone and with "modern-" or
// "liquid-" before it), each bound to a WAV image built into the program, and `play_sound`,
// which starts one. While "print-start" (of any set) plays, every other sound is dropped: a
// request before the 1.4 s quiet period ends plays nothing; a request within its last 300 ms, or
// later, plays and ends the quiet period.
//
// Thread-safe: calls of play_sound never overlap (one lock held while a sound is started).
#ifndef ZORVANE_EFFECTS_SOUND_EFFECTS_H_
#define ZORVANE_EFFECTS_SOUND_EFFECTS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/audio/sound_output.h"
#include "util/result.h"

namespace zorvane::effects {

namespace messages {
inline constexpr std::string_view kUnknownEffect = "未知音效：{}";
inline constexpr std::string_view kStateUnavailable = "音效播放状态不可用";
}  // namespace messages

inline constexpr std::chrono::nanoseconds kPrintQuietPeriod = std::chrono::milliseconds(1400);
// A request this close to the end of the quiet period plays. The page asks for the chime that
// ends a print 1.4 s after it asked for print-start, by its own clock; the period is measured
// here from the arrival of print-start, and on a loaded machine that call may arrive a good
// deal later than the chime's, so the tolerance covers such delays. Requests 1.1 s into the
// print are still dropped.
inline constexpr std::chrono::nanoseconds kQuietTolerance = std::chrono::milliseconds(300);

// The 30 names, base names in the table's order, then the "modern-" and "liquid-" sets.
std::span<const std::string_view> effect_names();
// The embedded WAV image of `name` (exact, case-sensitive match), or none.
std::optional<std::string_view> effect_image(std::string_view name);

class SoundEffects {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // REQUIRES: `output` outlives this object.
  explicit SoundEffects(
      platform::audio::SoundOutput& output,
      Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Starts `effect` and returns at once: "未知音效：{}" for a name not among the 30, the
  // output's text when it cannot play. A sound dropped by the quiet period is success.
  Status play_sound(std::string_view effect);

 private:
  struct QuietState;
  platform::audio::SoundOutput& output_;
  Clock clock_;
  std::shared_ptr<QuietState> quiet_;
};

}  // namespace zorvane::effects

#endif  // ZORVANE_EFFECTS_SOUND_EFFECTS_H_
