// CreateEntry (an actor's CREATE list from version 13), every field since its list:
//   uint32 classIndex; five floats offsetX, offsetY, dueMs, repeatMs, trailStep; optional
//   (float, float) trail point (trailX, trailY, present = trailSet); int32 direction; bool done;
//   bool atCurrentPosition.
// statementIndex is not stored: a read entry names none, and the restore finds the statement again
// in the object's properties.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferCreateEntry(SaveArchive& archive, CreateEntry& entry) {
    SaveDepth depth(archive);
    archive.transferUInt32(entry.classIndex);
    archive.transferFloat(entry.offsetX);
    archive.transferFloat(entry.offsetY);
    archive.transferFloat(entry.dueMs);
    archive.transferFloat(entry.repeatMs);
    transferEntryTrail(archive, entry.trailStep, entry.trailX, entry.trailY, entry.trailSet);
    archive.transferInt32(entry.direction);
    archive.transferBool(entry.done);
    archive.transferBool(entry.atCurrentPosition);
    if (archive.reading) {
        entry.statementIndex = kNoCreateStatement;
    }
}

} // namespace kavel
