#pragma once

// The simple movement of actors without a route AI (track the player, patrol a path, guard a place)
// and the random free-cell picker of wandering.

#include "content/content_model.h"
#include "world/records/behaviour_config.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kavel {

struct MovementStepContext {
    float elapsed = 0.0f; // ms
    ContentPosition own;
    ContentPosition player;
    int32_t facing = 0; // 0..23
    int32_t playerClass = 0;
    bool playerAlive = false;
    bool playerVisible = false;
    bool lineOfSight = false;
    float fireRange = 0.0f; // of the current weapon; 0 without weapons
    std::span<const ContentPosition> path;
    bool reachedPoint = false;
    bool trackingAllowed = true;
    bool noPursuitWalk = false; // spiders never walk toward the target
    bool sixStepFacing = false; // spiders aim only on facings that are multiples of 6
    bool walker = false;        // walks toward the target even when Fixed
};

struct MovementStep {
    std::optional<ContentPosition> moveTarget;
    std::optional<ContentPosition> lookTarget;
    bool fire = false;
    bool idle = false;
    bool patrolPoint = false;
};

MovementStep chooseMovementStep(const BehaviourConfig& behaviour, MovementStepState& state,
                                const MovementStepContext& context);

// Tries up to 10 random cells (column, then row, drawn with draw(low, high), bounds included) around
// the centre, or over the whole grid for a radius of 0, and returns the centre of the first whose 5 × 5
// block passes the test. Nothing for missing callbacks, an empty grid, an invalid radius or centre, a
// draw outside its range, or after 10 failures.
std::optional<ContentPosition> pickRandomFreeCell(ContentPosition centre, float radius, int32_t columns, int32_t rows,
                                                  const std::function<int32_t(int32_t, int32_t)>& draw,
                                                  const std::function<bool(int32_t, int32_t)>& cellFree);

} // namespace kavel
