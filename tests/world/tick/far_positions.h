#pragma once

// Sample levels whose actors stand far outside the map, up to infinity, and a check that what the
// world computes from such positions stays finite: for the tick's tests and the checkpoint's.

#include "world/tick/replay_harness.h"

#include <cmath>
#include <string>
#include <vector>

namespace kavel::far_positions {

// Every third actor (from `first`) moves to (x, y), the player too when withPlayer (so that the
// far ones stand in its view and take their steps), and the world loads again from the changed
// content.
inline bool placeFar(replay::LoadedLevel& level, uint64_t first, float x, float y, bool withPlayer,
                     std::string& error) {
    SceneContent& content = *level.content;
    for (uint64_t i = first; i < content.objects.size(); i += 3) {
        if (i != level.world->player) {
            content.objects[i].position = ContentPosition{x, y};
        }
    }
    if (withPlayer && level.world->player < content.objects.size()) {
        content.objects[level.world->player].position = ContentPosition{x, y};
    }
    if (!level.world->load(content, *level.level, error, replay::kDifficulty)) {
        return false;
    }
    level.world->setEnemyAIEnabled(true);
    return true;
}

inline bool finite(const NativeNavPoint& p) { return std::isfinite(p.u) && std::isfinite(p.v); }

inline bool finite(const std::vector<NativeNavPoint>& points) {
    for (const NativeNavPoint& p : points) {
        if (!finite(p)) {
            return false;
        }
    }
    return true;
}

inline bool finite(const NativeEnemyRouteState& route) {
    if (!finite(route.points) || !finite(route.reservations) || !finite(route.legStart) || !finite(route.legEnd) ||
        !std::isfinite(route.goal.x) || !std::isfinite(route.goal.y)) {
        return false;
    }
    if (route.plannedRoute && !finite(route.plannedRoute->reservations)) {
        return false;
    }
    for (const NativeEnemyRouteState& saved : route.saved) {
        if (!finite(saved)) {
            return false;
        }
    }
    return true;
}

// The first actor whose AI's routes or motion hold a number that is not finite; the actor count
// when none does. The positions themselves are the level's, whatever they are.
inline uint64_t firstNonFiniteAI(const std::vector<ActorState>& actors) {
    for (uint64_t a = 0; a < actors.size(); ++a) {
        const ActorState& actor = actors[a];
        if (!std::isfinite(actor.velocityX) || !std::isfinite(actor.velocityY) || !std::isfinite(actor.thrust) ||
            !std::isfinite(actor.currentSpeed)) {
            return a;
        }
        if (actor.enemyAI && (!finite(actor.enemyAI->pursuit) || !finite(actor.enemyAI->wander))) {
            return a;
        }
    }
    return actors.size();
}

// Ticks the world with the AI on: the player turns, drives and fires now and then.
inline void tickWithInput(GameWorld& world, int ticks) {
    WorldInput input;
    input.aimPresent = true;
    for (int tick = 0; tick < ticks; ++tick) {
        input.aimX = tick % 60 < 30 ? 1.0f : -1.0f;
        input.thrust = tick % 40 < 20 ? 1.0f : 0.0f;
        input.fire = tick % 7 == 0;
        world.tick(replay::kStep, input);
        world.events.clear();
    }
}

} // namespace kavel::far_positions
