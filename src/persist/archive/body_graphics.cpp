// NativeBodyGraphicsState (owned by an actor from version 37):
//   #  encoding                                      member
//   1  uint32                                        binding: 0, 1 or 2
//   2  uint32                                        kind: the direction count, 16 or 21
//   3  uint32                                        baseSequence
//   4  24 times: uint32, AnimationCursorState        directions[i].sequence, directions[i].cursor
// audioIdentity and sounding are not stored: read as 0 and false, the restore hands out identities.
// Checked after the transfer, both ways.

#include "persist/archive/record_shapes.h"

#include <cmath>

namespace kavel {

namespace {

// Recomputes the sequence each slot must hold from binding, kind and baseSequence, then checks the
// slot's cursor against it; the first mismatch ends the search.
bool directionsConsistent(const NativeBodyGraphicsState& graphics) {
    const auto binding = static_cast<uint32_t>(graphics.binding);
    const auto count = static_cast<uint32_t>(graphics.kind);
    if (binding < 2 && graphics.baseSequence != 0) {
        return false;
    }
    for (uint32_t i = 0; i < kBodyGraphicsDirections; ++i) {
        uint64_t expected = 0;
        if (binding == 2 && graphics.baseSequence != 0) {
            // With baseSequence 100, kind 16 expects 100 in slot 0 and 123 in slot 23, while kind
            // 21 expects 100 in every slot.
            expected = count == 16 ? uint64_t{graphics.baseSequence} + i : graphics.baseSequence;
        }
        // The sum is made in 64 bits so that a base near the top of the range is refused here
        // instead of wrapping round to a small sequence.
        if (expected > UINT32_MAX) {
            return false;
        }
        const BodyGraphicsDirection& slot = graphics.directions[i];
        if (slot.sequence != expected) {
            return false;
        }
        const AnimationCursorState& cursor = slot.cursor;
        // A slot without a sequence has one valid cursor: number 0, the finished flag alone and no
        // time left.
        if (slot.sequence == 0) {
            if (cursor.number != 0 || cursor.flags != kCursorFinished || cursor.timeLeft != 0.0) {
                return false;
            }
        } else if (!std::isfinite(cursor.timeLeft) ||
                   ((cursor.flags & kCursorFinished) == 0 && (cursor.number == 0 || !(cursor.timeLeft > 0.0)))) {
            // A running cursor needs a nonzero number and time above zero; a finished one needs
            // only a finite time.
            return false;
        }
    }
    return true;
}

} // namespace

void transferBodyGraphicsState(SaveArchive& archive, NativeBodyGraphicsState& graphics) {
    SaveDepth depth(archive);
    // Both enums pass through plain integers, so a stored value is range-checked before it is
    // cast.
    auto binding = static_cast<uint32_t>(graphics.binding);
    auto count = static_cast<uint32_t>(graphics.kind);
    archive.transferUInt32(binding);
    archive.transferUInt32(count);
    archive.transferUInt32(graphics.baseSequence);
    for (BodyGraphicsDirection& slot : graphics.directions) {
        archive.transferUInt32(slot.sequence);
        transferAnimationCursor(archive, slot.cursor);
        if (archive.reading) {
            slot.audioIdentity = 0;
            slot.sounding = false;
        }
    }
    if (binding > 2 || (count != 16 && count != 21)) {
        SaveArchive::fail("Invalid body graphics binding");
    }
    // Set before the consistency check, which takes binding and kind from the record. By then a
    // read has already overwritten the slots, so a failure leaves them changed.
    graphics.binding = static_cast<NativeBodyGraphicsBinding>(binding);
    graphics.kind = static_cast<NativeBodyGraphicsKind>(count);
    if (!directionsConsistent(graphics)) {
        SaveArchive::fail("Invalid directional body graphics state");
    }
}

} // namespace kavel
