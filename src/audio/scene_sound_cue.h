#pragma once

// One sound command of a frame, queued by the scene renderer for its channels and terrain cells and
// played by the game audio: start a sound, keep it alive, or stop it.

#include <cstdint>
#include <string>

namespace kavel {

inline constexpr int32_t kSceneCueStart = 0;
inline constexpr int32_t kSceneCueRunning = 1;
inline constexpr int32_t kSceneCueStop = 2;

// The owner of a terrain cell's cue: no actor places it.
inline constexpr uint64_t kSceneCueTerrainOwner = ~uint64_t{0};

struct SceneSoundCue {
    uint64_t owner = kSceneCueTerrainOwner; // object index whose actor places the sound
    std::string bankName;                   // normalised bank path; empty for running and stop cues
    int32_t sound = 0;                      // 1-based sample of the bank; 0 for running and stop cues
    int32_t kind = kSceneCueStart;
    uint64_t emitter = 0; // the cue id, unique within one renderer, from 1 up
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    int32_t positioned = 0; // 1 when x, y and height hold the sound's place
    uint8_t loop = 0;       // the loop flag of the step that started the sound

    bool operator==(const SceneSoundCue&) const = default;
};

} // namespace kavel
