#pragma once

#include <cstdint>

namespace kavel {

// The category every sound is started with: it picks the voice's gain and, in balanced mix, its bus.
enum class AudioCategory : int32_t {
    Fx = 0,
    Voice = 1,
    Movie = 2,
    Cue = 3,
    Ambient = 4,
    Interface = 5,
    Music = 6,
};

inline constexpr int32_t kAudioCategoryCount = 7;

inline constexpr bool isAudioCategory(int32_t category) {
    return category >= 0 && category < kAudioCategoryCount;
}

} // namespace kavel
