#pragma once

#include "audio/audio_category.h"

#include <array>
#include <cstdint>

namespace kavel {

// The mixer's counters; the engine's snapshot also fills the category counts. Counters and peaks
// only grow and minLimiterGain only falls, until the engine is closed.
struct AudioStats {
    std::array<uint32_t, kAudioCategoryCount> activeByCategory{};
    uint64_t requests = 0;       // start requests of playClip and play
    uint64_t drops = 0;          // requests that started no voice
    uint64_t steals = 0;         // starts that took over a busy voice
    uint64_t underruns = 0;      // reads a streamed voice found missing from its ring
    uint64_t peaksOverFull = 0;  // output frames whose mix exceeded full scale before the limiter
    uint64_t hardClips = 0;      // frames still beyond full scale, or not finite, after it (balanced)
    uint64_t duplicateDrops = 0; // requests refused by the duplicate and ambience limits
    float peak = 0.0f;           // largest mix level before the output limiter
    float outputPeak = 0.0f;     // largest output level
    float minLimiterGain = 1.0f; // smallest limiter gain applied
    uint64_t callbacks = 0;
    uint64_t callbackTicks = 0;    // performance-counter ticks spent in the callback
    uint64_t maxCallbackTicks = 0; // the longest callback
};

} // namespace kavel
