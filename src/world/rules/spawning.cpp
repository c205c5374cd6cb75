// Spawning objects during play, and the world operations of scripted starts, the demo and the
// debug menu.

#include "world/game_world.h"
#include "world/setup/actor_instantiation.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kavel {
namespace {

// Brings new actors into the running world and applies direct changes to the player and the
// enemies. An actor and its content object share one index, so spawnObject either refills a dead
// slot of the same class or grows both lists by one. It then indexes the actor, binds its
// graphics, announces it and runs its create commands, and reports a runtime error as kNoIndex.
// The player operations write the motion state, the turn state and the actor itself together,
// because these hold copies of the same values.
constexpr size_t kMaxContentObjects = 100000;
constexpr int64_t kMillion = 1000000;

void eraseValue(std::vector<uint64_t>& list, uint64_t value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

// Returns the slot of the new actor, or kNoIndex for an unknown class, a full object list or
// faulty content. The call can grow actors and content->objects, so a caller must not keep
// references into either list across it.
size_t GameWorld::spawnObject(uint32_t classIndex, ContentPosition position) {
    if (content == nullptr || classIndex >= content->classes.size()) {
        return kNoIndex;
    }
    // Whoever asks for the spawn, the body enters the world within its range.
    position = positionInRange(position);
    std::vector<uint64_t>& free = recyclableSlots[static_cast<int32_t>(classIndex)];
    // Entries can be outdated, so slots out of range or alive again are dropped from the back
    // until a dead one turns up or the list is empty.
    while (!free.empty() &&
           (free.back() >= actors.size() || free.back() >= content->objects.size() || actors[free.back()].alive)) {
        free.pop_back();
    }
    const bool reused = !free.empty();
    uint64_t slot = 0;
    if (reused) {
        slot = free.back();
        free.pop_back();
    } else {
        if (content->objects.size() >= kMaxContentObjects) {
            return kNoIndex;
        }
        slot = content->objects.size();
    }
    ++spawnCounter;
    uint32_t life = 0;
    if (reused) {
        if (auto retired = retiredSlots.find(static_cast<int32_t>(classIndex)); retired != retiredSlots.end()) {
            retired->second.erase(slot);
        }
        eraseValue(pathKillCandidates, slot);
        eraseValue(blinkingActors, slot);
        // Lowers the count to the refilled slot at most: with slot 12, a count of 40 becomes 12
        // and a count of 5 stays 5.
        presenceCount = std::min<uint64_t>(presenceCount, slot);
        life = static_cast<uint32_t>(actors[slot].lifeSerial) + 1u;
    }

    const ContentClass& cls = content->classes[classIndex];
    ContentObject object;
    object.index = static_cast<uint32_t>(slot);
    object.classIndex = classIndex;
    object.position = position;
    object.flags = cls.flags;
    object.body = cls.body;
    object.shadow = cls.shadow;
    object.behaviours = cls.behaviours;
    object.properties = cls.properties;

    // A content fault met while building the actor makes the spawn fail, never the tick.
    try {
        if (!reused) {
            content->objects.push_back(std::move(object));
            ActorState actor;
            try {
                instantiateActor(actor, content->objects.back());
            } catch (const std::runtime_error&) {
                // Without this the object list would stay one longer than the actor list, and
                // later spawns would pair the wrong entries.
                content->objects.pop_back();
                throw;
            }
            actors.push_back(std::move(actor));
        } else {
            stopBodyGraphicsAudio(slot);
            content->objects[slot] = std::move(object);
            ActorState actor;
            instantiateActor(actor, content->objects[slot]);
            actors[slot] = std::move(actor);
        }
    } catch (const std::runtime_error&) {
        if (reused) {
            // The object may already be replaced while the old actor still sits in the slot, so
            // the actor must count as dead.
            actors[slot].alive = false;
        }
        return kNoIndex;
    }
    indexActor(slot);
    // The high half is the spawn number and the low half counts refills of the slot. If
    // spawnCounter is 7 and the old low half was 0, the halves become 7 and 1.
    actors[slot].lifeSerial = (spawnCounter << 32) | life;
    actors[slot].spawnFlag = reused;
    allocateActorHandle(slot);
    try {
        bindActorBodyGraphics(slot);
    } catch (const std::runtime_error&) {
        // The slot is already indexed and has a handle, so the lists are not shortened; the entry
        // stays behind as a dead, invisible actor.
        actors[slot].alive = false;
        actors[slot].visible = false;
        takeOffMap(slot);
        removeActor(slot);
        return kNoIndex;
    }
    showSavingZoneOffer(slot);
    if (actors[slot].pathKillCandidate) {
        pathKillCandidates.push_back(slot);
    }
    emitWorldEvent(5, slot, cls.name);
    if (!loading) {
        // The first vehicle in a world without a graph has the whole graph built; otherwise only
        // this actor's obstacle is updated. Loading skips both.
        if (!navGraph.has_value() && actors[slot].vehicleType) {
            buildNavigationGraph(false);
        } else {
            syncActorNavObstacle(slot, std::nullopt, false);
        }
    }
    runCreateCommands(slot, position, true);
    updateActorCell(slot, true);
    return slot;
}

// Switching on only sets the flag. Switching off also clears the drive command and weapon states
// of actors with a behaviour, so that no order given earlier carries on.
void GameWorld::setEnemyAIEnabled(bool on) {
    enemyAIEnabled = on;
    if (on) {
        return;
    }
    for (size_t a = 0; a < actors.size(); ++a) {
        ActorState& actor = actors[a];
        if (!actor.hasBehaviour) {
            continue;
        }
        actor.animMoved = false;
        actor.driveCommand = 0;
        actor.firedThisStep = false;
        for (WeaponSlot& weapon : actor.weapons) {
            weapon.state = WeaponFireState{};
        }
        emitWorldEvent(1, a, std::string());
    }
}

// Wraps any direction into 0 to 23 and returns its odd ring position: -1 becomes 23 and gives 47.
// The revision skips 0 when it wraps.
int32_t GameWorld::setPlayerDirection(int32_t direction) {
    revision = revision == std::numeric_limits<uint64_t>::max() ? 1 : revision + 1;
    const int32_t d = ((direction % 24) + 24) % 24;
    playerMotion.direction = d;
    if (player < actors.size()) {
        actors[player].direction = d;
    }
    // A time-out of 0 would make the turn step loop for ever.
    const int32_t timeout = playerSpeedOverride.has_value() ? std::max(1, playerSpeedOverride->turnDelayMs) : 18;
    playerTurn.reset(d, timeout);
    return 2 * d + 1;
}

// Moves the player and brings it to rest, keeping its direction.
void GameWorld::placePlayer(float x, float y) {
    if (content != nullptr && player < content->objects.size()) {
        content->objects[player].position = positionInRange({x, y});
    }
    playerMotion.velocityX = 0.0f;
    playerMotion.velocityY = 0.0f;
    playerMotion.speed = 0.0f;
    playerMotion.thrust = 0.0f;
    const int32_t timeout = playerSpeedOverride.has_value() ? std::max(1, playerSpeedOverride->turnDelayMs) : 18;
    playerTurn.reset(playerMotion.direction, timeout);
    playerPreviousPosition = {x, y};
    if (player >= actors.size()) {
        return;
    }
    ActorState& actor = actors[player];
    actor.knockedBack = false;
    // Converts world to navigation coordinates: x = 64, y = 32 gives 1 + 1 and 1 - 1, so about
    // 71.55 and 0.
    const NativeNavPoint point{(y * 0.03125f + x * 0.015625f) * 35.7770881652832f,
                               (y * 0.03125f - x * 0.015625f) * 35.7770881652832f, kNavNoObject};
    if (NavAnchor* anchor = actor.navPoint()) {
        *anchor = NavAnchor{point, x, y};
    }
    updateActorCell(player, true);
}

bool GameWorld::addMillionMoney() {
    if (player >= actors.size()) {
        return false;
    }
    ActorState& actor = actors[player];
    // Compared before adding, since signed overflow is undefined; a refusal leaves the money as it
    // was.
    if (actor.money > std::numeric_limits<int64_t>::max() - kMillion) {
        return false;
    }
    actor.money += kMillion;
    return true;
}

} // namespace kavel
