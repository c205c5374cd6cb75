#pragma once

// How fast anything of a level may move: the bound of every velocity and thrust, from the level's
// content as loaded.

namespace kavel {

struct GameWorld;

// The level's bound of a velocity or thrust component, in pixels per 14 ms step, read from every
// class, the placed objects' lists as loaded and where the world's bodies stand: at least 257.
float levelVelocityBound(const GameWorld& world);

} // namespace kavel
