#pragma once

// The milestone's script on UNDERGROUND/T1U1 with the enemy AI off, shared by the replays of the
// tick and of the checkpoint restore.

#include "replay_harness.h"

#include "world/math/directions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavel::replay::milestone {

inline constexpr int kTicks = 1800; // 30 s
inline constexpr int kHashEvery = 100;
inline constexpr const char* kStartLevel = "UNDERGROUND/T1U1.3DG";

inline uint64_t objectOfClass(const LoadedLevel& level, const std::string& name) {
    for (const ContentObject& object : level.content->objects) {
        if (object.classIndex < level.content->classes.size() && level.content->classes[object.classIndex].name == name) {
            return object.index;
        }
    }
    return kNoIndex;
}

inline WorldInput placed(ContentPosition at, int32_t direction) {
    WorldInput input;
    input.placeDirect = true;
    input.placeX = at.x;
    input.placeY = at.y;
    input.placeDirection = direction;
    input.commands = 0;
    input.reserved = 0;
    return input;
}

inline void append(std::vector<WorldInput>& script, int ticks, const WorldInput& input) {
    script.insert(script.end(), static_cast<size_t>(ticks), input);
}

// A spot about 180 navigation units from the target, in open ground with a clear line to it, and
// the direction from there to the target.
inline std::optional<std::pair<ContentPosition, int32_t>> firingSpot(const LoadedLevel& level, ContentPosition target) {
    for (int32_t d = 0; d < 24; ++d) {
        const Vec2 along = directionVector(d);
        const Vec2 back = projectToView(along.x * 1800.0f, along.y * 1800.0f);
        const ContentPosition spot{target.x - back.x, target.y - back.y};
        if (directionFromVector(target.x - spot.x, target.y - spot.y) != d || !level.level->isGroundAt(spot.x, spot.y) ||
            !level.level->isSegmentClear(spot.x, spot.y, target.x, target.y, 6.0f)) {
            continue;
        }
        return std::pair{spot, d};
    }
    return std::nullopt;
}

// The milestone's script, from the level as loaded: drive and turn, fire, shoot the tank, take the
// pickups, open the red gate with its key, save, take the surprise and ride the lift.
inline ReplayRun makeRun(const ResourceStore& store, std::string& error) {
    ReplayRun run;
    run.store = &store;
    if (!loadLevel(store, kStartLevel, run.current, error)) {
        return run;
    }
    const LoadedLevel& level = run.current;
    auto position = [&level](uint64_t object) { return level.content->objects[object].position; };
    run.tank = objectOfClass(level, "Tank");
    run.gate = objectOfClass(level, "Red-Gate");
    run.initialDirection = static_cast<uint32_t>(level.world->playerTurn.direction);

    std::vector<WorldInput>& s = run.script;
    append(s, 10, WorldInput{});
    WorldInput drive;
    drive.thrust = 1.0f;
    drive.aimPresent = true;
    drive.aimX = 1.0f;
    drive.aimY = 0.4f;
    append(s, 90, drive);
    WorldInput fire;
    fire.fire = true;
    append(s, 30, fire);

    const auto spot = firingSpot(level, position(run.tank));
    if (!spot) {
        error = "no firing spot for the tank";
        return run;
    }
    WorldInput shoot = placed(spot->first, spot->second);
    shoot.fire = true;
    append(s, 300, shoot);

    for (const char* item : {"Energy-Pack", "Shield-Pack", "Money-Bag", "Shell-Box", "Red-Key", "Code-Part-1",
                             "Code-Part-2"}) {
        append(s, 12, placed(position(objectOfClass(level, item)), 0));
    }
    const ContentPosition gate = position(run.gate);
    append(s, 120, placed({gate.x - 100.0f, gate.y}, 6));
    append(s, 420, placed(position(objectOfClass(level, "Saving-Plot")), 0));
    append(s, 30, placed(position(objectOfClass(level, "Surprise-Box")), 0));
    append(s, 640, placed(position(objectOfClass(level, "Lift")), 0));
    drive.aimX = -1.0f;
    append(s, kTicks, drive);
    return run;
}

} // namespace kavel::replay::milestone
