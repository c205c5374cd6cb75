#pragma once

// The new velocities of two bodies in contact, and the reflection of a velocity on a wall. Only the
// velocity component along the contact normal takes part; the result is that component's alone.

#include "world/math/vec2.h"

namespace kavel {

struct CollisionResponse {
    Vec2 selfVelocity;
    Vec2 otherVelocity;
    bool valid = false;      // when false the velocities are the inputs, unchanged
    bool applySelf = false;  // set by the navigation response only
    bool applyOther = false;
};

// Circle bodies: n points from the mover to the other. The mover must close in within a quarter
// turn of n; a movable other needs positive masses.
CollisionResponse resolveCircleCollision(Vec2 vA, Vec2 vB, Vec2 n, float mA, float mB, float eA, float eB,
                                         bool otherMovable);
// Navigation-mode bodies: the normal runs from the contact point pc to the mover's position pA and,
// for the other, from pc to pB; the weights count a tenth each.
CollisionResponse resolveNavCollision(Vec2 vA, Vec2 vB, Vec2 pA, Vec2 pB, Vec2 pc, float mA, float mB, float eA,
                                      float eB, bool selfFriction, bool otherMovable);
// Spiders with a contact vector; not valid unless both results are finite.
CollisionResponse resolveSpiderCollision(Vec2 vA, Vec2 vB, Vec2 pA, Vec2 pB, Vec2 pc, float mA, float mB,
                                         float eA, float eB, bool selfFriction, bool otherMovable);
// v reflected on a wall of the normal and scaled by e when it moves into the wall; v unchanged when
// it does not; (0, 0) for invalid input or a non-finite result.
Vec2 reflectVelocity(Vec2 v, Vec2 wallNormal, float elasticity);

} // namespace kavel
