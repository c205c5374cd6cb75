// Releasing a spider's AI block. Destruction needs it below the AI, so it lives with the records.

#include "world/game_world.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <set>

namespace kavel {

void GameWorld::releaseSpiderAI(uint64_t actor) {
    if (actor >= actors.size() || !actors[actor].spiderAI) {
        return;
    }
    const SpiderAI& ai = *actors[actor].spiderAI;
    if (navGraph) {
        // A probe shared by two routes is removed once.
        std::set<uint64_t> probes;
        for (const SpiderRouteSlot* slot : {&ai.patrol, &ai.seek}) {
            probes.merge(collectRouteProbes(slot->current));
            if (slot->alternate) {
                probes.merge(collectRouteProbes(*slot->alternate));
            }
        }
        for (const uint64_t probe : probes) {
            navGraph->remove(probe);
        }
    }
    actors[actor].spiderAI.reset();
    markActorDirty(actor);
}

} // namespace kavel
