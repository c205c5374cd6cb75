#include "world/game_world.h"

#include <cassert>

namespace kavel {

// The behaviour drive comes with the enemy AI; until then the actor step never calls this, since it
// asks for the drive only while enemyAIEnabled.
bool GameWorld::advanceActorAI(uint64_t actor, float dt) {
    (void)actor;
    (void)dt;
    assert(!enemyAIEnabled);
    return false;
}

} // namespace kavel
