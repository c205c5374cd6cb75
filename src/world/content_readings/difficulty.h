#pragma once

// The authored difficulty table: up to four levels (0 to 3) of player maxima and enemy, mine and
// item ratios, set by top-level statements of the class files.

#include "content/content_model.h"

#include <cstdint>
#include <string>

namespace kavel {

inline constexpr uint32_t kMaxDifficultyLevel = 3;
inline constexpr float kMaxDifficultyValue = 1000000.0f;

struct DifficultySettings {
    int32_t level = 1;
    float playerShieldMax = 0.0f;
    float playerNrjMax = 0.0f;
    float nmyScanDelayRatio = 1.0f;
    float nmyScanRangeRatio = 1.0f;
    float nmyShieldUpStepRatio = 1.0f;
    float playerShieldUpStepRatio = 1.0f;
    float mineRandomCountRatio = 1.0f;
    float nmyFireDelayRatio = 1.0f;
    float shieldUpItemValueRatio = 1.0f;
    float nrjUpItemValueRatio = 1.0f;
    bool operator==(const DifficultySettings&) const = default;
};

// On success fills out for the requested level and clears error; on failure leaves out alone.
bool parseDifficultyTable(const SceneContent& content, uint32_t level, DifficultySettings& out, std::string& error);

} // namespace kavel
