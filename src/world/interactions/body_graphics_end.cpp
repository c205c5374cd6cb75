// Ammunition and things that leave play when their body animation ends.

#include "world/game_world.h"

namespace kavel {

// Reports true only when the actor is dead afterwards. A refusal changes nothing: the actor must
// be living ammunition or a living thing whose body is neither hidden nor disabled.
bool GameWorld::destroyActorAtBodyGraphicsEnd(uint64_t a) {
    if (a >= actors.size()) {
        return false;
    }
    const ActorState& actor = actors[a];
    const NativeBodyGraphicsState* state = actor.bodyGraphics.get();
    const bool bodyKind = actor.kind == static_cast<int32_t>(ActorKind::Ammo) ||
                          actor.kind == static_cast<int32_t>(ActorKind::Thing);
    if (!actor.alive || actor.bodyGraphicsDisabled || state == nullptr || !bodyKind || actor.bodyHidden) {
        return false;
    }
    if (state->binding == NativeBodyGraphicsBinding::None) {
        return false;
    }
    // A bound body must have finished the sequence of the direction it shows, 0 to 23; the other
    // directions do not matter. A binding other than None or Bound skips this test and ends at
    // once.
    if (state->binding == NativeBodyGraphicsBinding::Bound) {
        if (actor.direction < 0 || actor.direction > 23) {
            return false;
        }
        const BodyGraphicsDirection& shown = state->directions[static_cast<size_t>(actor.direction)];
        if (shown.sequence == 0 || (shown.cursor.flags & kCursorFinished) == 0) {
            return false;
        }
    }
    stopBodyGraphicsAudio(a);
    destroyActor(a, std::nullopt);
    return !actors[a].alive;
}

} // namespace kavel
