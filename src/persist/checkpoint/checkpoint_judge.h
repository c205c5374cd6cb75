#pragma once

// The writer's judgement of a capture away from the game thread. What the restore's checks read of
// the loaded level is taken on the game thread into a context that nothing else changes, so the
// checks run in the save task while the world goes on ticking.

#include "content/content_model.h"
#include "content/level.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/content_readings/difficulty.h"
#include "world/game_world.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

struct CheckpointJudgeContext {
    // The level's content as its load fixed it (GameWorld::loadedContent), shared with the world:
    // the judgement reads the level through it as a fresh load's restore reads its own.
    std::shared_ptr<const SceneContent> content;
    // Never changed by the tick; a level load replaces it only once the save task has ended.
    const Level* level = nullptr;
    uint64_t player = 0;
    std::optional<uint32_t> playerClass; // the class of the player's placement
    uint64_t levelFingerprint = 0;
    DifficultySettings difficulty;
    float velocityBound = 0.0f; // the bound a fresh load of the level has
    uint64_t nextAudioIdentity = 0; // as the counter stood at the capture
    // Reads the level's banks; it must be safe to call from the task.
    WorldResourceReader resourceReader;
};

// Taken from a loaded world on the thread that ticks it; shares the content rather than copying it.
CheckpointJudgeContext makeCheckpointJudgeContext(const GameWorld& world);

// The restore's own checks without the commit, as a fresh load of the level runs them: false with
// the restore's message when the load would refuse the checkpoint. Reads only the context.
bool judgeCheckpointIn(const CheckpointJudgeContext& context, const WorldCheckpoint& checkpoint,
                       std::string& error);

} // namespace kavel
