/*
 * Moves the contents of a save between memory and an archive; the same functions read and write,
 * and archive.reading tells which. The order of the transfer calls is the stored layout, so a
 * field added in a later format version sits behind since() and gets a default when an older save
 * is read. Worlds are also settled here before they are written: prepareCheckpointForSave ends a
 * surprise in place, while writePreparedSaveData does so on a copy of the levels that need it.
 * transferSaveData and writePreparedSaveData share one template and differ only in how they
 * transfer a level.
 */
#include "persist/save/save_data.h"

#include "persist/archive/stored_records.h"

#include "render/snapshot/render_snapshot.h"

#include <algorithm>

namespace kavel {

namespace {

// The player's surprise effects taken back as the world does when a surprise ends.
void undoPlayerSurprise(WorldCheckpoint& w) {
    // playerIndex is used unchecked below; prepareCheckpointForSave calls this only after testing
    // it against both actors and objects.
    const SurpriseState& surprise = w.surprise;
    ActorState& me = w.actors[w.playerIndex];
    ContentObject& object = w.objects[w.playerIndex];
    switch (surprise.type) {
    case kSurpriseAutoShield:
        if (me.shieldRegenStepSet) {
            // Takes back a step of 10 and stops at zero: 14 becomes 4, 6 becomes 0.
            const float lowered = me.shieldRegenStep - 10.0f;
            me.shieldRegenStep = lowered > 0.0f ? lowered : 0.0f;
        }
        break;
    case kSurpriseAllWeapons: {
        // Works on a copy because matched entries are erased: a later stock of the same name finds
        // none left and keeps its count, as does a stock that was not saved.
        std::vector<AmmoStock> saved = surprise.savedAmmo;
        for (AmmoStock& stock : me.ammoStocks) {
            for (auto it = saved.begin(); it != saved.end();) {
                if (it->name == stock.name) {
                    stock.count = it->count;
                    it = saved.erase(it);
                } else {
                    ++it;
                }
            }
        }
        break;
    }
    case kSurpriseInvisibleDrone: {
        const ContentPosition start = surprise.droneStart;
        object.position = start;
        if (NavAnchor* anchor = me.navPoint()) {
            // Turns the start position into nav coordinates: (64, 32) gives 1 + 1 = 2 and 1 - 1 =
            // 0, hence a point of about (71.55, 0).
            const NativeNavPoint point{(start.y * 0.03125f + start.x * 0.015625f) * 35.7770881652832f,
                                       (start.y * 0.03125f - start.x * 0.015625f) * 35.7770881652832f, kNavNoObject};
            *anchor = NavAnchor{point, start.x, start.y};
        }
        object.flags.invisible = surprise.savedHidden;
        // As the live world ends it: a player destroyed while hidden stays out of contacts.
        me.visible = surprise.savedSolid && me.alive;
        w.playerMotion.velocityX = 0.0f;
        w.playerMotion.velocityY = 0.0f;
        w.playerMotion.speed = 0.0f;
        w.playerMotion.thrust = 0.0f;
        if (w.cellGrid) {
            ActorCellGrid& grid = *w.cellGrid;
            uint64_t cell = kNoIndex;
            // A held player, or a dead one whose itemTimerMs is below zero, belongs in no cell.
            if (!me.isHeld && (me.alive || me.itemTimerMs >= 0.0f)) {
                cell = cellIndexAt(grid, start.x, start.y);
            }
            const uint64_t current = w.playerIndex < grid.cellOf.size() ? grid.cellOf[w.playerIndex] : kNoIndex;
            // A stamp is drawn only for a real change of cell, so an unmoved player leaves
            // nextCellStamp as it was.
            if (cell != current) {
                std::optional<uint64_t> stamp;
                if (w.cellStateRecorded) {
                    stamp = w.nextCellStamp++;
                }
                grid.moveActor(w.playerIndex, cell, stamp);
            }
        }
        break;
    }
    default:
        break;
    }
}

void transferFlagByte(SaveArchive& archive, uint8_t& value) {
    // Stored as a bool, a 2 would come back as 1, so writing refuses it instead of changing it
    // silently.
    if (!archive.reading && value > 1) {
        SaveArchive::fail("Invalid save boolean");
    }
    bool flag = value != 0;
    archive.transferBool(flag);
    value = flag ? 1 : 0;
}

} // namespace

void transferRenderChannelState(SaveArchive& archive, RenderChannelState& channel) {
    SaveDepth depth(archive);
    archive.transferU64(channel.owner);
    transferFlagByte(archive, channel.shadow);
    archive.transferString(channel.bankName);
    archive.transferUInt32(channel.sequence);
    transferAnimationCursor(archive, channel.cursor);
    archive.transferU64(channel.finalToken);
    transferFlagByte(archive, channel.extra);
    archive.transferU64(channel.actorValue);
    transferFlagByte(archive, channel.lift);
    if (archive.since(11)) {
        archive.transferU64(channel.attachment);
    } else if (archive.reading) {
        // Older saves lack the field; clearing it keeps a value already in the channel from
        // surviving the read.
        channel.attachment = 0;
    }
}

void transferSceneRenderSnapshot(SaveArchive& archive, SceneRenderSnapshot& snapshot) {
    archive.transferU64(snapshot.objectCount);
    transferVector(archive, snapshot.channels, transferRenderChannelState);
    if (archive.reading) {
        // The detail is not stored, so what the target held before would not belong to the
        // channels just read.
        snapshot.detail.reset();
    }
}

namespace {

// Whether the preparation changes a member the save stores.
bool preparingChangesStoredMembers(const WorldCheckpoint& w) {
    // These tests must match the steps of prepareCheckpointForSave: a stored member changed there
    // but not tested here would be written unprepared by writePreparedSaveData.
    return (w.speedMode && w.speedMode->surpriseScaled) ||
           (w.playerIndex < w.actors.size() && w.playerIndex < w.objects.size() && w.surprise.started) ||
           std::any_of(w.heldItems.begin(), w.heldItems.end(), [](const HeldItem& item) { return item.temporary; });
}

} // namespace

bool checkpointNeedsPreparing(const WorldCheckpoint& w) {
    // The save holds no surprise: one still waiting to start, or the shake and the fire a surprise
    // leaves behind, end with the preparation as a running one does.
    return preparingChangesStoredMembers(w) || w.surprise != SurpriseState{};
}

void prepareCheckpointForSave(WorldCheckpoint& w) {
    if (w.speedMode && w.speedMode->surpriseScaled) {
        w.speedMode->speed = w.speedMode->unscaledSpeed;
        // With the flag cleared, preparing the same world again changes nothing.
        w.speedMode->surpriseScaled = false;
    }
    if (w.playerIndex < w.actors.size() && w.playerIndex < w.objects.size() && w.surprise.started) {
        undoPlayerSurprise(w);
    }
    std::erase_if(w.heldItems, [](const HeldItem& item) { return item.temporary; });
    // Comes last because undoPlayerSurprise reads the type and the saved values from it.
    w.surprise = SurpriseState{};
}

void transferSavedLevel(SaveArchive& archive, SavedLevel& level) {
    SaveDepth depth(archive);
    transferWorldCheckpoint(archive, level.world);
    transferSceneRenderSnapshot(archive, level.render);
}

namespace {

template <class TransferLevel>
void transferSaveDataWith(SaveArchive& archive, SaveData& save, RestartCheckpointCut* cut,
                          TransferLevel&& transferLevel) {
    SaveDepth depth(archive);
    archive.transferString(save.currentLevel);
    transferMap(
        archive, save.levels, [](SaveArchive& a, std::string& key) { a.transferString(key); }, transferLevel);
    // Marked before transferOptional writes the presence flag; a reading archive leaves the cut
    // untouched.
    if (cut != nullptr && !archive.reading) {
        *cut = RestartCheckpointCut{archive.output.size(), archive.charged};
    }
    if (archive.since(4)) {
        transferOptional(archive, save.restartCheckpoint, transferLevel);
    } else if (archive.reading) {
        save.restartCheckpoint.reset();
    }
}

} // namespace

void transferSaveData(SaveArchive& archive, SaveData& save, RestartCheckpointCut* cut) {
    // Levels go out as they stand, so a caller that writes has to prepare their worlds first.
    transferSaveDataWith(archive, save, cut, transferSavedLevel);
}

// The archive must be a writing one: a reading archive would store through the const_cast into the
// caller's const data.
void writePreparedSaveData(SaveArchive& archive, const SaveData& save, RestartCheckpointCut* cut) {
    // Writing only reads what it transfers. A surprise seldom runs: the level it changes is the
    // only one copied.
    transferSaveDataWith(archive, const_cast<SaveData&>(save), cut, [](SaveArchive& a, SavedLevel& level) {
        // A surprise still waiting to start needs no copy, since it alters no stored member.
        if (!preparingChangesStoredMembers(level.world)) {
            transferSavedLevel(a, level);
            return;
        }
        SavedLevel prepared = level;
        prepareCheckpointForSave(prepared.world);
        transferSavedLevel(a, prepared);
    });
}

} // namespace kavel
