#pragma once

// How fast anything of a level may move: the bound of every velocity and thrust, from the level's
// content as loaded.

namespace kavel {

struct GameWorld;

// The level's bound of a velocity or thrust component, in pixels per 14 ms step, read from every
// class, the placed objects' lists as loaded and where the world's bodies stand: at least 257.
float levelVelocityBound(const GameWorld& world);

// Every actor's velocity and thrust and the player's motion held within the world's bound; a world
// without one (built by hand, not loaded) is left as it is.
void keepVelocitiesInRange(GameWorld& world);

} // namespace kavel
