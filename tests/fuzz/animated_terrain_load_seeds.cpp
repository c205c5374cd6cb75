// The terrain of each sample level: its .3DI and .3DX pair and the GAF files its animated pieces
// name, in the layout of level_input.h.

#include "fuzz/level_input.h"
#include "fuzz/sample_levels.h"
#include "fuzz/seeds.h"
#include "sample_world/levels_catalogue.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"

#include <string>
#include <vector>

namespace {

using namespace kavel;

fuzzseeds::Registration reg("animated_terrain_load", [](fuzzseeds::Sink& s) {
    for (const SampleLevelSpec& sampleLevel : sampleLevelCatalogue()) {
        const std::string levelPath = sampleLevel.mapPath();
        // Drops the last four characters, the dot and extension, so that the paths of the pair can
        // be formed.
        const std::string base = levelPath.substr(0, levelPath.size() - 4);
        fuzzlevel::Input input;
        // Records each file it reads successfully. Handing this same reader to loadAnimatedTerrain
        // puts the GAF files it requests into the seed without listing them here.
        const ContentFileReader reader = [&input](const std::string& path, std::vector<uint8_t>& bytes) {
            if (!fuzzsample::readLevelFile(path, bytes)) {
                return false;
            }
            input.files[path] = bytes;
            return true;
        };
        std::vector<uint8_t> placements, text;
        NativeTileSections sections;
        std::string error;
        // The order matters: both files must be read before loadNativeTiles can fill the sections,
        // and loadAnimatedTerrain then completes those sections. The first failure stops the
        // chain, and the level is reported and skipped while the loop goes on.
        if (!reader(base + ".3DI", placements) || !reader(base + ".3DX", text) ||
            !loadNativeTiles(placements, text, sections, error) ||
            !loadAnimatedTerrain(sections, levelPath, reader, error)) {
            s.fail("sample terrain of " + levelPath + " does not load: " + error);
            continue;
        }
        s.add(sampleLevel.folder + "-" + sampleLevel.name + ".bin", fuzzlevel::writeInput(input));
    }
});

} // namespace
