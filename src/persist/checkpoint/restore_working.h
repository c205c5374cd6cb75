#pragma once

// What the checks of a checkpoint restore hand to its commit: the adjusted copies of the
// checkpoint's parts and what was derived from content. Private to the restore.

#include "persist/checkpoint/world_checkpoint.h"
#include "world/content_readings/difficulty.h"

#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavel {

struct RestoreWorking {
    DifficultySettings difficulty;
    std::vector<ActorState> actors;
    // Objects whose owner link the commit drops (trails of Ammo classes no longer in play).
    std::vector<uint64_t> droppedOwners;
    std::vector<Projectile> projectiles;
    std::set<uint64_t> rejectedLifts;
    std::optional<LevelTransition> pendingTransition;
    std::string statusText;
    SurpriseState surprise;
    std::mt19937 random;
    // Each object's invulnerability on- and off-timeouts, in object order.
    std::vector<std::pair<float, float>> protectionTimeouts;
    // The checkpoint's graph, with the reservations of AI blocks the checks released taken out.
    std::optional<NativeNavGraph> navGraph;
    // The largest velocity or thrust a body of this level reaches in play, per axis.
    float velocityBound = 0.0f;
    // Statements whose nesting was checked, by the deepest place they were found to fit.
    std::unordered_map<const TextNode*, uint32_t> nestingChecked;
};

} // namespace kavel

namespace kavel {

struct GameWorld;

// The 624 numbers of a checkpoint's random state read as the engine's stream input reads them
// (white space between unsigned decimal numbers below 2^32): false when one cannot be read. On
// success `cleanEnd` tells whether only white space follows them.
bool parseCheckpointRandomState(const std::string& text, std::mt19937& engine, bool& cleanEnd);

// The second half of the restore: moves the working copies into the world and rebuilds what the
// world derives from them. Fails only in its last step, the actor pool.
bool commitCheckpointRestore(GameWorld& world, const WorldCheckpoint& checkpoint, RestoreWorking& working,
                             std::string& error);

} // namespace kavel
