// HeldClassEntry: int32 id, bool isCode, int32 codePartId, int32 codePartCount, string codeString;
//   from version 9 optional CarriedItem source (absent when reading older versions).
// CarriedItem: ContentObject object, string levelPath, string className, float remainingTimeoutMs,
//   float authoredTimeoutMs.
// HeldItem (the world's list from version 12): ContentObject object, ActorState actor, string
//   levelPath, string className, u64 holder, bool temporary.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferCarriedItem(SaveArchive& archive, CarriedItem& item) {
    SaveDepth depth(archive);
    transferContentObject(archive, item.object);
    archive.transferString(item.levelPath);
    archive.transferString(item.className);
    archive.transferFloat(item.remainingTimeoutMs);
    archive.transferFloat(item.authoredTimeoutMs);
}

void transferHeldClassEntry(SaveArchive& archive, HeldClassEntry& entry) {
    SaveDepth depth(archive);
    archive.transferInt32(entry.id);
    archive.transferBool(entry.isCode);
    archive.transferInt32(entry.codePartId);
    archive.transferInt32(entry.codePartCount);
    archive.transferString(entry.codeString);
    if (archive.since(9)) {
        transferOptional(archive, entry.source, transferCarriedItem);
    } else if (archive.reading) {
        entry.source.reset();
    }
}

void transferHeldItem(SaveArchive& archive, HeldItem& item) {
    SaveDepth depth(archive);
    transferContentObject(archive, item.object);
    transferActorState(archive, item.actor);
    archive.transferString(item.levelPath);
    archive.transferString(item.className);
    archive.transferU64(item.holder);
    archive.transferBool(item.temporary);
}

} // namespace kavel
