/*
 * Builds a scripted replay in which one enemy is given a target, and measures the captures taken
 * from it. The level is loaded first, then the placement of the wanted class is looked up, and two
 * open spots around it are searched for in the freshly loaded world before any tick has run. Those
 * spots become per-tick inputs in the script, which the caller plays with step(). The two
 * checkpoint helpers read a finished capture only and do not touch the world.
 */
#pragma once

// Levels of the generated sample world loaded as the game loads them, and the replay with the enemy
// AI on, for the checkpoint tests.

#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/tick/replay_harness.h"

#include "ai/enemy_route.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavel::checkpoint_test {

using replay::LoadedLevel;
using replay::ReplayRun;

// Every level path of the sample world, upper case with slashes, sorted.
inline std::vector<std::string> sampleLevelPaths() {
    std::vector<std::string> paths;
    const std::filesystem::path tree = replay::sampleWorld() / "tree";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        std::string name = entry.path().lexically_relative(tree).generic_string();
        std::string upper = name;
        // The upper-case copy serves the extension test alone; the path handed back keeps the
        // spelling found on disk, with forward slashes.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        if (entry.is_regular_file() && upper.size() > 4 && upper.substr(upper.size() - 4) == ".3DG") {
            paths.push_back(name);
        }
    }
    // Directory iteration has no fixed order, so sorting makes each run visit the levels in the
    // same sequence.
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline bool validates(const WorldCheckpoint& c) {
    return validateNavigationCheckpoint(c) && validateMissileNavigation(c);
}

// Route points holding a graph object, over every route the checkpoint's AIs and missiles keep.
inline uint64_t reservedPoints(const WorldCheckpoint& c) {
    // This counts occurrences, not distinct objects: a point found in both a route's reservations
    // and one of its legs adds two.
    uint64_t count = 0;
    const auto points = [&count](const std::vector<NativeNavPoint>& list) {
        for (const NativeNavPoint& p : list) {
            count += p.object != kNavNoObject ? 1 : 0;
        }
    };
    const auto route = [&](const std::optional<NativeRoute>& r) {
        if (r) {
            points(r->reservations);
            for (const NativeRouteLeg& leg : r->legs) {
                points(leg.points);
            }
        }
    };
    for (const ActorState& a : c.actors) {
        if (a.spiderAI) {
            // Both slots are walked whichever one the spider is following, since the capture keeps
            // both.
            for (const SpiderRouteSlot* slot : {&a.spiderAI->seek, &a.spiderAI->patrol}) {
                points(slot->current.points);
                route(slot->current.plannedRoute);
            }
        }
        if (a.enemyAI) {
            for (const NativeEnemyRouteState* s : {&a.enemyAI->pursuit, &a.enemyAI->wander}) {
                points(s->points);
                points(s->reservations);
                route(s->plannedRoute);
            }
        }
    }
    for (const Projectile& p : c.projectiles) {
        if (p.guidance) {
            points(p.guidance->route.legPoints);
            points(p.guidance->route.reservations);
            route(p.guidance->route.planned);
        }
    }
    return count;
}

// Gives the first placement in content order, or kNoIndex when the class has none. The class index
// is range-checked before it is used as a subscript.
inline uint64_t objectOfClass(const LoadedLevel& level, const std::string& name) {
    for (const ContentObject& object : level.content->objects) {
        if (object.classIndex < level.content->classes.size() && level.content->classes[object.classIndex].name == name) {
            return object.index;
        }
    }
    return kNoIndex;
}

inline WorldInput placed(ContentPosition at) {
    WorldInput input;
    input.placeDirect = true;
    input.placeX = at.x;
    input.placeY = at.y;
    input.placeDirection = 0;
    input.commands = kCommandNoTurn;
    input.reserved = 0;
    return input;
}

// Open ground `distance` navigation units from the hunter, in its sight.
inline std::optional<ContentPosition> spotFrom(const LoadedLevel& level, uint64_t hunter, float distance) {
    // The hunter must be a valid subscript, so callers rule out kNoIndex first. The search starts
    // from the placement in the content, not from where the actor stands now.
    const ContentPosition from = level.content->objects[hunter].position;
    const NativeNavPoint start = navSpacePoint(from.x, from.y);
    // Steps of 15 degrees: the four directions along the u and v axes are tried first, then the
    // diagonals between them.
    for (const int32_t d : {6, 0, 12, 18, 3, 9, 15, 21}) {
        const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
        const double u = start.u + std::sin(angle) * distance;
        const double v = start.v + std::cos(angle) * distance;
        // Turns the u, v point back into map x and y. With d = 6 and distance 250, u grows by 250
        // and v stays, so the spot lies about 223.6 further in x and 111.8 in y.
        const ContentPosition at{static_cast<float>((u - v) * 0.8944271802902222),
                                 static_cast<float>((u + v) * 0.4472135901451111)};
        const bool graphClear = !enemyObstacleQuery(*level.world, hunter, level.world->player, start,
                                                    navSpacePoint(at.x, at.y), {24.0f, 24.0f}, false);
        if (level.level->isGroundAt(at.x, at.y) && level.level->isSegmentClear(from.x, from.y, at.x, at.y, 16.0f) &&
            graphClear) {
            return at;
        }
    }
    return std::nullopt;
}

// The replay with the AI on: the player stands in the hunter's sight, then close to it, then drives
// off firing.
inline ReplayRun huntRun(const ResourceStore& store, const std::string& path, const std::string& hunterClass,
                         int driveTicks, std::string& error) {
    // On failure the run comes back with an empty script and the reason in error, so callers test
    // error before stepping. The run keeps a pointer to the store, which must outlive it.
    ReplayRun run;
    run.store = &store;
    if (!replay::loadLevel(store, path, run.current, error)) {
        return run;
    }
    run.world().setEnemyAIEnabled(true);
    run.world().godMode = true;
    const uint64_t hunter = objectOfClass(run.current, hunterClass);
    if (hunter == kNoIndex) {
        error = "no " + hunterClass;
        return run;
    }
    const auto far = spotFrom(run.current, hunter, 250.0f);
    const auto near = spotFrom(run.current, hunter, 110.0f);
    if (!far || !near) {
        error = "no open spot near the hunter";
        return run;
    }
    auto append = [&run](int ticks, const WorldInput& input) {
        run.script.insert(run.script.end(), static_cast<size_t>(ticks), input);
    };
    // The phases take 60 + 700 + 400 = 1160 ticks before the drive starts; with driveTicks 300 the
    // script holds 1460 inputs.
    append(60, WorldInput{});
    // The placing input is repeated for every tick of the phase, not given once at its start.
    append(700, placed(*far));
    append(400, placed(*near));
    WorldInput drive;
    drive.thrust = 1.0f;
    drive.aimPresent = true;
    drive.aimX = -1.0f;
    drive.aimY = 0.3f;
    drive.fire = true;
    append(driveTicks, drive);
    return run;
}

} // namespace kavel::checkpoint_test
