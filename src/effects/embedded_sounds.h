// The WAV images the build generates (resources/sounds/make_sounds.cpp). Thread-safe.
#ifndef ZORVANE_EFFECTS_EMBEDDED_SOUNDS_H_
#define ZORVANE_EFFECTS_EMBEDDED_SOUNDS_H_

#include <cstddef>
#include <string_view>

namespace zorvane::effects::internal {

// Image `index` in the order of effect_table.h (set index / 10, base effect index % 10); empty
// past the last. The bytes live for the whole process.
std::string_view embedded_image(size_t index);

}  // namespace zorvane::effects::internal

#endif  // ZORVANE_EFFECTS_EMBEDDED_SOUNDS_H_
