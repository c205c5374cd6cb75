#pragma once

// The worlds at the object limit: a written level whose last placement is a stone, copied more
// times than an object file may hold, on an open 400 x 400 map with the enemy AI off.

#include "content/level.h"
#include "sample_world/bench_levels.h"
#include "world/game_world.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kavel::bench_levels {

// Copies of the content's last placement, one a cell onwards from it in rows of `perRow`, until the
// content holds `objects` placements; then the world loaded from it.
inline bool loadWithStoneCopies(Loaded& out, size_t objects, int64_t perRow, std::string& error) {
    const ContentObject stone = out.content.objects.back();
    for (int64_t i = 1; out.content.objects.size() < objects; ++i) {
        ContentObject copy = stone;
        copy.index = static_cast<uint32_t>(out.content.objects.size());
        copy.position = {stone.position.x + 64.0f * static_cast<float>(i % perRow),
                         stone.position.y + 32.0f * static_cast<float>(i / perRow)};
        out.content.objects.push_back(std::move(copy));
    }
    out.level.width = 400;
    out.level.height = 400;
    if (!out.world->load(out.content, out.level, error, 1)) {
        return false;
    }
    out.world->setEnemyAIEnabled(false);
    return true;
}

} // namespace kavel::bench_levels
