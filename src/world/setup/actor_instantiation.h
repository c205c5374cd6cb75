#pragma once

// Pieces of building an actor from its content object that other rules call on their own.
// GameWorld::instantiateActor itself is declared with the world.

#include "content/content_model.h"
#include "world/records/state_ranges.h"

#include <cstdint>
#include <utility>

namespace kavel {

// On-time and off-time (ms) of the invulnerability blink of the first "fx" the object adds whose
// class checks the "bonus-invulnerability" event with both times above 0; (0, 0) when none does.
std::pair<float, float> invulnerabilityFxTimeouts(const SceneContent& content, const ContentObject& object);

// v held to 0..1000000, then truncated toward zero; 0 for not-a-number.
int64_t clampToMillion(float v);

// A position held within the world's position range (state_ranges::kPosition), where content
// places a body and wherever a move takes one.
inline ContentPosition positionInRange(ContentPosition p) {
    return {state_ranges::clampPosition(p.x), state_ranges::clampPosition(p.y)};
}

// The placed objects and the path points of content entering the world, held within that range.
void keepPlacementsInRange(SceneContent& content);

} // namespace kavel
