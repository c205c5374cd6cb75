#pragma once

// One level as a save keeps it: the world's checkpoint and, beside it, the animation state of the
// level's render channels. Plain data: the save tasks copy it off the main thread.

#include "persist/checkpoint/world_checkpoint.h"
#include "render/snapshot/render_snapshot.h"

namespace kavel {

struct SavedLevel {
    WorldCheckpoint world;
    SceneRenderSnapshot render;
};

} // namespace kavel
