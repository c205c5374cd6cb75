#pragma once

// The owner filter of AI route queries: which graph objects block a spider's or a missile's route.

#include "content/content_model.h"
#include "world/game_world.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavel {

// Whether the object's sub-type (its "Sub-type", else the folder holding its body file) equals
// word, ASCII case ignored.
bool classHasSubType(const ContentObject& object, std::string_view word);

// Decor blocks block unless out of range or water; projectiles never; actors unless they are self,
// the ignored actor, ammunition, no obstacle, or an item that is only for the player.
bool blocksNavigation(const GameWorld& world, uint64_t self, std::optional<uint64_t> ignored, uint64_t owner);

} // namespace kavel
