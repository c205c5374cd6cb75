#pragma once

// The levels of the benchmarks that tick, capture or save a world: UNDERGROUND/T1U1 of the sample
// world, a large open map crowded with actors of the sample classes, and the largest map with up
// to the world's most actors. Reads the sample world the build generates (run from the build
// folder, or set KAVEL_BINARY_DIR).

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"
#include "writers/content_shapes.h"
#include "writers/content_writer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel::bench_levels {

inline constexpr float kStep = 1.0f / 60.0f;

inline const ResourceStore* sampleStore() {
    static ResourceStore store;
    static const bool opened = store.open(sample_levels::sampleWorldTree().string());
    return opened ? &store : nullptr;
}

using Loaded = sample_levels::LoadedLevel;

inline bool loadSample(const ResourceStore& store, Loaded& out, std::string& error) {
    return sample_levels::loadLevel(store, "UNDERGROUND/T1U1.3DG", out, error);
}

// A crowd on an open map of 200 x 400 cells: the sample's class files, objects written here.
inline bool loadCrowd(const ResourceStore& store, int64_t actors, Loaded& out, std::string& error) {
    ContentSetBuilder objects;
    objects.levelPath = "BENCH/CROWD.3DG";
    objects.addObject("Kavel", 6400.0f, 6400.0f);
    const char* kinds[] = {"Tank", "Drone", "Barrel", "Turret", "Scout", "Burner", "Energy-Pack", "Money-Bag"};
    for (int64_t i = 1; i < actors; ++i) {
        const float x = 200.0f + 96.0f * static_cast<float>(i % 128);
        const float y = 200.0f + 48.0f * static_cast<float>(i / 128);
        objects.addObject(kinds[i % 8], x, y);
    }
    const std::string base = objects.basePath();
    const ContentFileTexts written = {{base + ".3DO", objects.objectFileText()}, {base + ".3DP", objects.pathFileText()}};
    const ContentFileReader own = contentReaderOver(written);
    const ContentFileReader reader = [&store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        return own(name, bytes) || store.read(name, bytes);
    };
    out.level.width = 200;
    out.level.height = 400;
    out.level.pixelWidth = 200 * 64;
    out.level.pixelHeight = 400 * 32;
    if (!loadSceneContent(reader, objects.levelPath, out.content, error)) {
        return false;
    }
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

// The largest worlds a save must hold, on an open map of the largest size the terrain accepts
// (1,024 x 2,048 cells): the player and `actors` - 1 placements of the sample classes.
inline bool loadLargest(const ResourceStore& store, int64_t actors, Loaded& out, std::string& error) {
    ContentSetBuilder objects;
    objects.levelPath = "BENCH/LARGEST.3DG";
    objects.addObject("Kavel", 6400.0f, 6400.0f);
    const char* kinds[] = {"Tank", "Drone", "Barrel", "Turret", "Scout", "Burner", "Energy-Pack", "Money-Bag"};
    for (int64_t i = 1; i < std::min<int64_t>(actors, 9); ++i) {
        objects.addObject(kinds[i % 8], 200.0f + 96.0f * static_cast<float>(i), 200.0f);
    }
    const std::string base = objects.basePath();
    const ContentFileTexts written = {{base + ".3DO", objects.objectFileText()}, {base + ".3DP", objects.pathFileText()}};
    const ContentFileReader own = contentReaderOver(written);
    const ContentFileReader reader = [&store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        return own(name, bytes) || store.read(name, bytes);
    };
    out.level.width = kTerrainMaxColumns;
    out.level.height = kTerrainMaxRows;
    out.level.pixelWidth = kTerrainMaxColumns * 64;
    out.level.pixelHeight = kTerrainMaxRows * 32;
    if (!loadSceneContent(reader, objects.levelPath, out.content, error)) {
        return false;
    }
    // More placements than the text format's token limit allows: copies of the eight models.
    std::vector<ContentObject>& placed = out.content.objects;
    const size_t models = placed.size();
    for (int64_t i = static_cast<int64_t>(models); i < actors; ++i) {
        ContentObject copy = placed[1 + static_cast<size_t>(i) % (models - 1)];
        copy.index = static_cast<uint32_t>(i);
        copy.position = {200.0f + 96.0f * static_cast<float>(i % 512), 200.0f + 48.0f * static_cast<float>(i / 512)};
        placed.push_back(std::move(copy));
    }
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

// The level at the token limit whose placements are all of one decor class of one statement
// (content_shapes.h), on a map of `columns` x `rows` cells, loaded and captured at its start.
inline bool captureTokenLimitLevel(int columns, int rows, std::string& levelPath, WorldCheckpoint& out,
                                   std::string& error) {
    const ContentShape shape = tokenLimitOneStatementDecorShape(columns, rows);
    Level level;
    level.width = columns;
    level.height = rows;
    level.pixelWidth = columns * 64;
    level.pixelHeight = rows * 32;
    SceneContent content;
    auto world = std::make_unique<GameWorld>();
    world->resourceReader = shape.reader();
    if (!loadSceneContent(shape.reader(), shape.levelPath, content, error) || !world->load(content, level, error, 1)) {
        return false;
    }
    levelPath = shape.levelPath;
    out = world->captureCheckpoint();
    return true;
}

} // namespace kavel::bench_levels
