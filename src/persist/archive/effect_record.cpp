// The effect record of an exploding actor (ExplosionState; optional in the actor from version 6,
// present exactly while it explodes):
//   floats damage, damageRadius, damageDelayMs, altitude; optional u64 owner; AnimationCursorState
//   cursor; bool cursorStarted.
// A freshly read record starts with damageDelayMs 500 and a finished cursor.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferExplosionState(SaveArchive& archive, ExplosionState& explosion) {
    SaveDepth depth(archive);
    archive.transferFloat(explosion.damage);
    archive.transferFloat(explosion.damageRadius);
    archive.transferFloat(explosion.damageDelayMs);
    archive.transferFloat(explosion.altitude);
    transferOptionalSize(archive, explosion.owner);
    transferAnimationCursor(archive, explosion.cursor);
    archive.transferBool(explosion.cursorStarted);
}

} // namespace kavel
