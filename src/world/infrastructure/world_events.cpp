/*
 * Appends events to the world's bounded queue and records when a lift's or gate's animation ends.
 * Both emitters drop the new event once the queue holds kMaxWorldEvents, so the earlier ones stay.
 * One places its event at the actor's content object, the other at the player's position with its
 * timing values.
 */
#include "world/game_world.h"

#include <utility>

namespace kavel {

void GameWorld::emitWorldEvent(int32_t kind, uint64_t actor, std::string text) {
    if (events.size() >= kMaxWorldEvents) {
        return;
    }
    // An event names a live content object; one that names nothing has no place to sound from.
    if (content == nullptr || actor >= content->objects.size()) {
        return;
    }
    WorldEvent event;
    event.kind = kind;
    event.actor = actor;
    event.x = content->objects[actor].position.x;
    event.y = content->objects[actor].position.y;
    event.text = std::move(text);
    events.push_back(std::move(event));
}

void GameWorld::playVoice(std::string name, int32_t delayMs, int32_t spacingMs, int32_t timeoutMs) {
    if (events.size() >= kMaxWorldEvents) {
        return;
    }
    const ContentPosition position = playerPosition();
    WorldEvent event;
    event.kind = kWorldEventVoice;
    event.actor = player;
    event.x = position.x;
    event.y = position.y;
    event.text = std::move(name);
    event.delayMs = delayMs;
    event.spacingMs = spacingMs;
    event.timeoutMs = timeoutMs;
    events.push_back(std::move(event));
}

void GameWorld::noteAnimationFinished(uint64_t actor, uint64_t serial) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    // The serial ties the notice to one animation: with animationSerial at 5, a late notice for 4
    // changes nothing.
    if ((state.lift || state.gate) && state.animationSerial == serial) {
        state.animationFinished = true;
    }
}

} // namespace kavel
