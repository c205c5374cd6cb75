/*
 * The level half of the sample world comes from one catalogue of level sheets. For each sheet the
 * terrain is planned first, and that plan then feeds the map files, the placed content and, for
 * the demo level, the recording, so that all of them agree on the same floor. Files that several
 * levels share are written once, tracked by path. The score table is added after the levels.
 */
#include "content/content_loading.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/levels_content.h"
#include "sample_world/levels_graphics.h"
#include "sample_world/levels_terrain.h"
#include "sample_world/sample_world.h"
#include "writers/content_writer.h"
#include "writers/demo_writer.h"
#include "writers/score_writer.h"

#include <set>

namespace kavel {

const std::vector<SampleLevelSpec>& sampleLevelCatalogue() {
    // Built on the first call and kept for the whole run, so callers may hold references to the
    // sheets.
    static const std::vector<SampleLevelSpec> levels = [] {
        std::vector<SampleLevelSpec> out;
        // The returned reference points into the vector and holds only until the next add, which
        // may move the elements. Finish setting up one sheet before adding another.
        auto add = [&out](std::string folder, std::string name, std::string title, std::string id) -> SampleLevelSpec& {
            SampleLevelSpec sheet;
            sheet.folder = std::move(folder);
            sheet.name = std::move(name);
            sheet.title = std::move(title);
            sheet.id = std::move(id);
            out.push_back(std::move(sheet));
            return out.back();
        };
        SampleLevelSpec& t1u1 = add("UNDERGROUND", "T1U1", "Service Tunnels", "1.1");
        t1u1.width = 40;
        t1u1.height = 40;
        // Room beyond the scene positions: the original maps reach a little further.
        SampleLevelSpec& t2u1 = add("UNDERGROUND", "T2U1", "Pumping Station", "2.1");
        // The map must reach past its farthest spot. At 64 by 32 pixels a cell, spot 4870, 2180
        // lies in column 76 and row 68, so at least 77 by 69 cells are needed.
        t2u1.width = 86;
        t2u1.height = 78;
        t2u1.hasStart = true;
        t2u1.start = {3968, 348};
        t2u1.openSpots = {{3968, 348}, {4870, 2180}};
        t2u1.crowds = {{4870, 2180}};
        add("UNDERGROUND", "T2U2", "Flooded Gallery", "2.2");
        add("UNDERGROUND", "T3U1", "Deep Sumps", "3.1");
        add("UNDERGROUND", "T3U2", "Collector", "3.2");
        add("UNDERGROUND", "T3U3", "Underground Core", "3.3");
        add("CAVE", "T1C1", "Crystal Mouth", "1.1");
        SampleLevelSpec& t1c2 = add("CAVE", "T1C2", "Long Cavern", "1.2");
        t1c2.width = 90;
        t1c2.height = 44;
        // The benchmark scene test looks for open floor at these spots and for enemies near them,
        // so its table must change along with them.
        t1c2.openSpots = {{5230, 1080}};
        t1c2.crowds = {{5230, 1080}};
        add("CAVE", "T2C1", "Stalactite Hall", "2.1");
        add("CAVE", "T2C2", "Echo Pits", "2.2");
        add("CAVE", "T2C3", "Lava Shelf", "2.3");
        add("CAVE", "T3C1", "Blind Passage", "3.1");
        add("CAVE", "T3C2", "Sunken Lake", "3.2");
        add("CAVE", "T3C3", "Cave Heart", "3.3");
        SampleLevelSpec& demo = add("CAVE", "DEMO", "Demonstration", "0.0");
        demo.width = 48;
        demo.height = 40;
        demo.hasStart = true;
        demo.start = {640, 480};
        demo.openSpots = {{640, 480}, {1100, 560}};
        SampleLevelSpec& t1h1 = add("HITEK", "T1H1", "Assembly Line", "1.1");
        t1h1.width = 66;
        t1h1.height = 90;
        t1h1.openSpots = {{3670, 2570}, {2166, 1107}};
        t1h1.burners = {{3670, 2570}};
        t1h1.crowds = {{2166, 1107}};
        add("HITEK", "T1H2", "Clean Rooms", "1.2");
        add("HITEK", "T2H1", "Laser Works", "2.1");
        SampleLevelSpec& t2h2 = add("HITEK", "T2H2", "Burner Yard", "2.2");
        t2h2.width = 80;
        t2h2.height = 98;
        t2h2.openSpots = {{4571, 2841}};
        t2h2.burners = {{4571, 2841}};
        add("HITEK", "T3H1", "Control Deck", "3.1");
        add("HITEK", "T3H2", "Reactor Ring", "3.2");
        add("HITEK", "T3H3", "Hitek Summit", "3.3");
        add("CPU", "T2P1", "Bus Lines", "2.1");
        add("CPU", "T3P1", "Cache Banks", "3.1");
        SampleLevelSpec& t3p2 = add("CPU", "T3P2", "Generator Hall", "3.2");
        t3p2.width = 50;
        t3p2.height = 52;
        t3p2.generators = kSampleGeneratorCount;
        return out;
    }();
    return levels;
}

namespace {

std::vector<uint8_t> sampleScoreTable() {
    static const char* const names[kScoreRows] = {"NOVA",   "RIVET",  "GLITCH", "TORQUE", "EMBER",  "SPARROW", "BOLT",
                                                  "QUARTZ", "DYNAMO", "PIXEL",  "COBALT", "FENNEC", "ORBIT",   "ZEPHYR",
                                                  "MAGMA",  "TUNDRA", "RADAR",  "VECTOR", "GADGET", "ROOKIE"};
    std::array<ScoreRowSpec, kScoreRows> rows{};
    for (size_t i = 0; i < kScoreRows; ++i) {
        const auto rank = static_cast<uint32_t>(i);
        ScoreRowSpec& row = rows[i];
        row.name = names[i];
        // Ranks 0 to 6 get tower 3, ranks 7 to 13 tower 2, and ranks 14 to 19 tower 1.
        const uint32_t tower = 3 - rank / 7;       // 3, 2, 1: better players reached higher towers
        // Within a group of seven, three ranks get level 3, three get level 2 and the last gets
        // level 1.
        const uint32_t level = 3 - (rank % 7) / 3; // 3, 2, 1 within a tower
        // The arithmetic is unsigned, so each falling column must stay above zero down to the last
        // row. At rank 19 the first ones are 240 - 209 = 31 and 98000 - 89300 = 8700.
        row.numbers = {0,
                       0,
                       tower,
                       level,
                       240 - rank * 11,
                       98000 - rank * 4700,
                       82 - rank * 2,
                       3100 - rank * 120,
                       rank / 10,
                       (17 + rank * 7) % 60,
                       (rank * 23) % 60,
                       0,
                       0};
    }
    return writeScoreFile(rows);
}

} // namespace

void addSampleLevels(SampleWorld& world) {
    addSampleObjectBanks(world);
    std::set<std::string> written;
    const std::vector<SampleLevelSpec>& levels = sampleLevelCatalogue();
    for (size_t i = 0; i < levels.size(); ++i) {
        const SampleLevelSpec& sheet = levels[i];
        // The last level wraps round to the first, so each sheet has a successor to hand to its
        // content.
        const SampleLevelSpec& next = levels[(i + 1) % levels.size()];
        const TerrainPlan plan = planTerrain(sheet);
        LevelDescription terrain = describeTerrain(plan);
        // The tiles must be raised before the three writers below run, since all of them read this
        // description.
        if (sheet.mapPath() == "UNDERGROUND/T1U1.3DG") {
            addRaisedTiles(terrain, samplePlayerStart(sheet, plan));
        }
        const std::string base = sheet.folder + "/" + sheet.name;
        world.add(base + ".3DG", writeLevelMap(terrain));
        world.add(base + ".3DI", writePlacements(terrain));
        world.add(base + ".3DX", writeTerrainText(terrain));
        const std::string waterGaf = sheet.folder + "/DATA/ANIM/WATER/WATER.GAF";
        // Levels of one folder share the water animation; insert reports true only for a new path,
        // so the six UNDERGROUND levels add it once.
        if (written.insert(waterGaf).second) {
            world.add(waterGaf, waterTerrainGaf());
        }

        const ContentSetBuilder content = sampleLevelContent(sheet, next, plan);
        for (const auto& [path, text] : content.texts()) {
            // Levels also share class texts. The first text under a path is kept and later ones
            // are dropped, so a shared path must not depend on the level.
            if (written.insert(path).second) {
                world.addText(path, text);
            }
        }
        if (sheet.folder == "CAVE" && sheet.name == "DEMO") {
            world.add("CAVE/DEMO.3DR", writeDemoFile(sampleDemoRecords(sheet, plan)));
        }
    }
    world.add("kv.sco", sampleScoreTable());
}

} // namespace kavel
