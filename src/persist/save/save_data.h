#pragma once

// The contents of one save file: the level being played, every level visited with its stored
// state, and the checkpoint the current level restarts from.

#include "persist/archive/save_archive.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "persist/saved_level.h"
#include "render/snapshot/render_snapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kavel {

inline constexpr size_t kMaxSavedLevels = 256;

struct SaveData {
    std::string currentLevel;
    std::map<std::string, SavedLevel> levels; // at most kMaxSavedLevels
    std::optional<SavedLevel> restartCheckpoint;
};

// Settles a world before it is written: the doubled speed of a speed surprise is undone, the
// effects of a running surprise on the player are taken back, temporary held items are dropped
// and the surprise ends. A world saved during a surprise, or while one waits to start, is restored
// with the surprise over.
void prepareCheckpointForSave(WorldCheckpoint& checkpoint);
// Whether prepareCheckpointForSave would change the world: when not, the save restores the world
// as it stands; when so, as the prepared world.
bool checkpointNeedsPreparing(const WorldCheckpoint& checkpoint);

// The stored layouts of the save's top records (see save_archive.h). A channel's three flags are
// the renderer's bytes stored as bools: a value other than 0 or 1 cannot be saved.
// Where a written save's restart checkpoint begins: the output's length and the charge before its
// presence flag. The restart checkpoint is the save's last record, so the output cut there with an
// absent flag behind it is the save without it, charged as the decode of that will charge.
struct RestartCheckpointCut {
    uint64_t outputBytes = 0;
    uint64_t charged = 0;
};
// Writing marks the cut when given one.
void transferSaveData(SaveArchive& archive, SaveData& save, RestartCheckpointCut* cut = nullptr);
void transferSavedLevel(SaveArchive& archive, SavedLevel& level);
// Writing only: the save as transferSaveData writes it after prepareCheckpointForSave has run on
// every world, with the caller's data left as it was.
void writePreparedSaveData(SaveArchive& archive, const SaveData& save, RestartCheckpointCut* cut = nullptr);
// Reading leaves the snapshot without its in-memory detail.
void transferSceneRenderSnapshot(SaveArchive& archive, SceneRenderSnapshot& snapshot);
void transferRenderChannelState(SaveArchive& archive, RenderChannelState& channel);

} // namespace kavel
