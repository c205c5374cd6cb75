#pragma once

// The state of an exploding actor: its damage, not yet applied, and the playback of its sequence.

#include "content/gaf_playback.h"

#include <cstddef>
#include <optional>

namespace kavel {

struct ExplosionState {
    float damage = 0.0f;       // "Damage"; 0 once applied
    float damageRadius = 0.0f; // "Damage-zone", in navigation-space units
    float damageDelayMs = 0.0f; // 500 at spawn, counts down; -1 once the damage was applied
    float altitude = 0.0f;
    std::optional<size_t> owner;
    AnimationCursorState cursor; // finished until started
    bool cursorStarted = false;
    bool exploding = false;
    bool operator==(const ExplosionState&) const = default;
};

} // namespace kavel
