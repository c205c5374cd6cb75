/*
 * Moves the player by a given offset and settles the results at once: kills first, then pickups,
 * then gates and lifts with no time passing. It also tells whether an actor is active, which for
 * some depends on being in view.
 */
#include "world/game_world.h"

namespace kavel {

void GameWorld::walkPlayer(float dx, float dy) {
    if (!playerActor().alive) {
        return;
    }
    moveBody(player, dx, dy, false, nullptr);
    processQueuedKills();
    std::vector<uint64_t> victims;
    // Emptied by swapping before the loop, because destroying an actor may add to killList.
    victims.swap(killList);
    for (uint64_t victim : victims) {
        destroyActor(victim, player);
    }
    collectPickups();
    for (size_t i = 0; i < actors.size(); ++i) {
        if (actors[i].gate) {
            advanceGate(i, 0.0f);
        }
        if (actors[i].lift) {
            advanceLift(i, 0.0f);
        }
    }
}

bool GameWorld::isActorActive(uint64_t actor) const {
    // An actor without the in-view limit, or without a known position, counts as active.
    if (actor >= actors.size() || !actors[actor].searchOnlyInView) {
        return true;
    }
    if (content == nullptr || actor >= content->objects.size()) {
        return true;
    }
    const ContentPosition at = content->objects[actor].position;
    return isPointInView(at.x, at.y);
}

} // namespace kavel
