// Shapes shared by many records.
//
// AnimationCursorState: uint32 step shown, uint32 flags, double time left (ms).
// ContentPosition: float x, float y.
// NativeNavPoint: float u, float v, u64 graph object (all ones = none; a fresh point has none).
// SpiderAnchor (NavAnchor): NativeNavPoint, then float x, float y of the same place in the world.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferAnimationCursor(SaveArchive& archive, AnimationCursorState& cursor) {
    SaveDepth depth(archive);
    archive.transferUInt32(cursor.number);
    archive.transferUInt32(cursor.flags);
    archive.transferDouble(cursor.timeLeft);
}

void transferPosition(SaveArchive& archive, ContentPosition& position) {
    SaveDepth depth(archive);
    archive.transferFloat(position.x);
    archive.transferFloat(position.y);
}

void transferNavPoint(SaveArchive& archive, NativeNavPoint& point) {
    SaveDepth depth(archive);
    archive.transferFloat(point.u);
    archive.transferFloat(point.v);
    archive.transferU64(point.object);
}

void transferNavAnchor(SaveArchive& archive, NavAnchor& anchor) {
    SaveDepth depth(archive);
    transferNavPoint(archive, anchor.point);
    archive.transferFloat(anchor.worldX);
    archive.transferFloat(anchor.worldY);
}

} // namespace kavel
