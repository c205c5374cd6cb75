#pragma once

// The table of the twenty surprises, the random pick and the reader of an effect class's vertical
// bobbing, which the scene renderer uses too.

#include "content/content_model.h"
#include "world/records/native_random.h"
#include "world/records/surprise_state.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kavel {

struct SurpriseKind {
    std::string_view name; // shown at activation
    int32_t weight;        // chance out of kSurpriseWeightTotal in the random pick
    float durationMs;
};

// Indexed by type 0..20. Type 1 is never stored: activation replaces it by a drawn type.
inline constexpr std::array<SurpriseKind, kSurpriseCount + 1> kSurpriseKinds{{
    {"", 0, 0.0f},
    {"Random Surprise", 0, 0.0f},
    {"Reversed Commands !", 10, 10000.0f},
    {"Trap !", 10, 1.0f},
    {"Weapon Jam !", 5, 10000.0f},
    {"No Light !", 10, 20000.0f},
    {"XTC !", 5, 10000.0f},
    {"Thrust Loss !", 10, 20000.0f},
    {"Pinball Effect !", 0, 20000.0f},
    {"No Inertia Control !", 10, 15000.0f},
    {"Blocked Motor !!!", 1, 5000.0f},
    {"Destroy Around !!!", 5, 1.0f},
    {"Touch & Destroy !", 5, 8000.0f},
    {"Auto Shield Up", 10, 15000.0f},
    {"Invisible Drone !", 10, 16000.0f},
    {"Circular Fire !", 5, 10000.0f},
    {"Time Warp !", 5, 12000.0f},
    {"All Weapons Available !!!", 5, 15000.0f},
    {"Invulnerability !", 10, 10000.0f},
    {"Triple Fire !!!", 10, 20000.0f},
    {"Nothing Happens", 10, 1.0f},
}};
inline constexpr uint32_t kSurpriseWeightTotal = 136;


// One draw of the stream picks a type 2..20 by weight; never type 8, whose weight is 0.
int32_t drawSurpriseType(NativeRandomState& stream);

VerticalOscillation readVerticalOscillation(const ContentClass& cls);

} // namespace kavel
