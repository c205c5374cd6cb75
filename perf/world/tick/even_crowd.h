#pragma once

// A crowd of the sample classes at one density whatever its size: actors stand 96 px apart across
// and 48 px apart down (about 66 to a 640 x 480 screen), on a square field in the middle of an
// open map that grows with the crowd, the player at the field's centre. Per-actor costs measured
// on it compare like with like; the shared crowd lays rows of 128 and grows denser as it grows.

#include "sample_world/bench_levels.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace kavel::bench_levels {

inline bool loadEvenCrowd(const ResourceStore& store, int64_t actors, Loaded& out, std::string& error) {
    constexpr float kAcross = 96.0f;
    constexpr float kDown = 48.0f;
    constexpr int32_t kMarginCells = 8;
    // Columns of 96 px and rows of 48 px: twice the rows make the field square.
    const auto columns = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(actors) / 2.0)));
    const int64_t rows = (actors + columns - 1) / columns;
    const float fieldWidth = kAcross * static_cast<float>(columns);
    const float fieldHeight = kDown * static_cast<float>(rows);
    const float left = 64.0f * kMarginCells;
    const float top = 32.0f * kMarginCells;

    ContentSetBuilder objects;
    objects.levelPath = "BENCH/EVEN.3DG";
    objects.addObject("Kavel", left + fieldWidth / 2.0f, top + fieldHeight / 2.0f);
    const char* kinds[] = {"Tank", "Drone", "Barrel", "Turret", "Scout", "Burner", "Energy-Pack", "Money-Bag"};
    for (int64_t i = 1; i < actors; ++i) {
        const float x = left + kAcross * (static_cast<float>(i % columns) + 0.5f);
        const float y = top + kDown * (static_cast<float>(i / columns) + 0.5f);
        objects.addObject(kinds[i % 8], x, y);
    }
    const std::string base = objects.basePath();
    const ContentFileTexts written = {{base + ".3DO", objects.objectFileText()}, {base + ".3DP", objects.pathFileText()}};
    const ContentFileReader own = contentReaderOver(written);
    const ContentFileReader reader = [&store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        return own(name, bytes) || store.read(name, bytes);
    };
    out.level.width = static_cast<int32_t>(std::ceil(fieldWidth / 64.0f)) + 2 * kMarginCells;
    out.level.height = static_cast<int32_t>(std::ceil(fieldHeight / 32.0f)) + 2 * kMarginCells;
    out.level.pixelWidth = out.level.width * 64;
    out.level.pixelHeight = out.level.height * 32;
    if (!loadSceneContent(reader, objects.levelPath, out.content, error)) {
        return false;
    }
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

} // namespace kavel::bench_levels
