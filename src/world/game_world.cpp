#include "world/game_world.h"

#include <stdexcept>

namespace kavel {

namespace {

// The text is the system's own, not whatever the standard library would write.
[[noreturn]] void throwInvalidSubscript() { throw std::out_of_range("invalid vector subscript"); }

} // namespace

ActorState& GameWorld::playerActor() {
    if (player >= actors.size()) {
        throwInvalidSubscript();
    }
    return actors[player];
}

const ActorState& GameWorld::playerActor() const {
    if (player >= actors.size()) {
        throwInvalidSubscript();
    }
    return actors[player];
}

ContentPosition GameWorld::playerPosition() const {
    if (content == nullptr || player >= content->objects.size()) {
        return {};
    }
    return content->objects[player].position;
}

} // namespace kavel
