#pragma once

// Pieces of building an actor from its content object that other rules call on their own.
// GameWorld::instantiateActor itself is declared with the world.

#include "content/content_model.h"

#include <cstdint>
#include <utility>

namespace kavel {

// On-time and off-time (ms) of the invulnerability blink of the first "fx" the object adds whose
// class checks the "bonus-invulnerability" event with both times above 0; (0, 0) when none does.
std::pair<float, float> invulnerabilityFxTimeouts(const SceneContent& content, const ContentObject& object);

// v held to 0..1000000, then truncated toward zero; 0 for not-a-number.
int64_t clampToMillion(float v);

} // namespace kavel
