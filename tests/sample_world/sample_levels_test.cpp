/*
 * These tests build the generated levels in memory and read them back through the content loaders,
 * so generator and loaders are checked against each other. One shared world serves the tests
 * through a reader that finds files by canonical name, and loadLevel runs the loading steps for
 * one map. On that base the tests check placements, class settings, benchmark positions, animation
 * banks, the demo recording and the score file. Helpers that use fatal assertions leave only
 * themselves, so a test has to look at HasFatalFailure after calling them.
 */
#include "content/content_loading.h"
#include "content/content_values.h"
#include "content/gaf.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "content/resource_store.h"
#include "content/sample_bank.h"
#include "content/terrain_metadata.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/media_parts.h"
#include "sample_world/sample_world.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/difficulty.h"
#include "world/content_readings/native_tiles.h"
#include "world/math/directions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace kavel {
namespace {

// The levels half alone, built once for every test.
const SampleWorld& levelsWorld() {
    // Handed out as const, so no test can change what another reads. It lives to the end of the
    // run, which the pointers kept by worldReader rely on.
    static const SampleWorld world = [] {
        SampleWorld w;
        addSampleLevels(w);
        return w;
    }();
    return world;
}

// Reads the world's files the way the resource store finds them: ignoring case.
ContentFileReader worldReader(const SampleWorld& world) {
    // The index holds pointers into the world's files, so the world must outlive the reader and
    // its files must not change. The shared pointer lets copies of the reader use one index.
    auto index = std::make_shared<std::map<std::string, const std::vector<uint8_t>*>>();
    for (const auto& [path, bytes] : world.files) {
        (*index)[canonicalResourceName(path)] = &bytes;
    }
    return [index](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = index->find(canonicalResourceName(path));
        if (found == index->end()) {
            return false;
        }
        // The output is replaced whole on success and left untouched when the name is not found.
        out = *found->second;
        return true;
    };
}

// Unlike the type of the same name in sample_level_loading.h, this one keeps the native tiles for
// inspection and holds no running world.
struct LoadedLevel {
    Level level;
    NativeTileSections tiles;
    SceneContent content;
};

// Every loader a level start runs; fails the test with the first problem.
void loadLevel(const std::string& mapPath, LoadedLevel& out) {
    // Each ASSERT returns from this function alone, leaving the output partly filled. Callers must
    // check HasFatalFailure before using the level.
    const ContentFileReader read = worldReader(levelsWorld());
    const std::string base = mapPath.substr(0, mapPath.rfind('.'));
    std::vector<uint8_t> map;
    std::vector<uint8_t> placements;
    std::vector<uint8_t> text;
    ASSERT_TRUE(read(mapPath, map)) << mapPath;
    ASSERT_TRUE(read(base + ".3DI", placements)) << mapPath;
    ASSERT_TRUE(read(base + ".3DX", text)) << mapPath;
    ASSERT_TRUE(loadLevelMap(map, out.level)) << mapPath;
    // Map, metadata and native tiles are loaded in this order because the metadata goes into the
    // level the map has filled, and the animated terrain completes the tiles loaded just before
    // it.
    ASSERT_TRUE(loadTerrainMetadata(placements, text, out.level)) << mapPath;
    std::string error;
    ASSERT_TRUE(loadNativeTiles(placements, text, out.tiles, error)) << mapPath << ": " << error;
    ASSERT_TRUE(loadAnimatedTerrain(out.tiles, mapPath, read, error)) << mapPath << ": " << error;
    ASSERT_TRUE(loadSceneContent(read, mapPath, out.content, error)) << error;
    // The message is evaluated only when the check fails, so front() is called only on a list that
    // holds something.
    EXPECT_TRUE(out.content.diagnostics.empty()) << mapPath << ": " << out.content.diagnostics.front();
    // The table is parsed at each difficulty, since a row missing for one of them would not show
    // at another.
    for (uint32_t difficulty = 0; difficulty <= kMaxDifficultyLevel; ++difficulty) {
        DifficultySettings settings;
        EXPECT_TRUE(parseDifficultyTable(out.content, difficulty, settings, error)) << error;
    }
}

bool onOpenFloor(const Level& level, float x, float y) {
    // Cells are 64 pixels wide and 32 high: the point 5230, 1080 falls in column 81 and row 33.
    const auto column = static_cast<int32_t>(x / 64.0f);
    const auto row = static_cast<int32_t>(y / 32.0f);
    // The sign is tested on the coordinates themselves because the casts cut towards zero: x = -10
    // would give column 0 and pass as inside the map.
    if (x < 0 || y < 0 || column >= level.width || row >= level.height) {
        return false;
    }
    // Cells are stored row by row. The floor counts as open only when all eight bits of the cell's
    // mask are set.
    return level.cellEdgeMasks[static_cast<size_t>(row * level.width + column)] == 0xFF;
}

// Counts placed objects, not class definitions, so a class that is defined but not placed gives 0.
// The name must match in case.
size_t countClass(const SceneContent& content, std::string_view name) {
    size_t count = 0;
    for (const ContentObject& object : content.objects) {
        count += content.classes[object.classIndex].name == name ? 1 : 0;
    }
    return count;
}

TEST(SampleLevels, BuildsWithoutProblemsAndTheSameBytesEveryTime) {
    EXPECT_TRUE(levelsWorld().errors.empty()) << levelsWorld().errors.front();
    SampleWorld again;
    addSampleLevels(again);
    // The second build runs in the same process and must match in paths and contents, which
    // catches state carried over from the first build.
    EXPECT_TRUE(again.files == levelsWorld().files);
    size_t bytes = 0;
    for (const auto& [path, data] : levelsWorld().files) {
        bytes += data.size();
    }
    // Keeps the generated levels below 6 MiB in total.
    EXPECT_LT(bytes, 6u * 1024 * 1024);
}

TEST(SampleLevels, EveryListedLevelLoadsWithItsObjectsOnOpenFloor) {
    // The exact count guards the loop below: a level dropped from the catalogue would otherwise
    // just go untested.
    ASSERT_EQ(sampleLevelCatalogue().size(), 25u);
    for (const SampleLevelSpec& sheet : sampleLevelCatalogue()) {
        SCOPED_TRACE(sheet.mapPath());
        LoadedLevel loaded;
        loadLevel(sheet.mapPath(), loaded);
        // Stops at the first level that cannot be loaded, as the checks below would read a
        // half-filled one.
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(loaded.level.width, sheet.width);
        EXPECT_EQ(loaded.level.height, sheet.height);
        ASSERT_TRUE(loaded.content.playerObject.has_value());
        EXPECT_EQ(countClass(loaded.content, "Kavel"), 1u);
        for (const ContentObject& object : loaded.content.objects) {
            // Applies to each placed object, pickups and scenery included, so a change to the
            // terrain plan can fail here through an object it has walled in.
            EXPECT_TRUE(onOpenFloor(loaded.level, object.position.x, object.position.y))
                << loaded.content.classes[object.classIndex].name << " at " << object.position.x << ", "
                << object.position.y;
        }
        // The water is drawn from its animation.
        bool animatedWater = false;
        for (const NativeTileSource& source : loaded.tiles.sources) {
            // One source that both carries the animated flag and has an animation number is
            // enough; the flag alone would leave it without an animation.
            animatedWater |= (source.flags & kNativeFlagAnimated) != 0 && source.animationNumber != 0;
        }
        EXPECT_TRUE(animatedWater);
    }
}

TEST(SampleLevels, FirstLevelHoldsAPlayableSet) {
    LoadedLevel loaded;
    loadLevel("UNDERGROUND/T1U1.3DG", loaded);
    ASSERT_FALSE(HasFatalFailure());
    const SceneContent& content = loaded.content;
    EXPECT_EQ(loaded.level.width, 40);
    EXPECT_EQ(loaded.level.height, 40);
    EXPECT_EQ(content.levelId, "1.1");
    EXPECT_FALSE(content.levelName.empty());
    EXPECT_EQ(content.paths.size(), 1u);
    EXPECT_EQ(content.classDocuments[2].source, "UNDERGROUND/FX.3DC");

    // Walls, water and an obstacle all shape the terrain.
    bool wall = false;
    bool water = false;
    bool obstacle = false;
    for (const uint8_t flags : loaded.level.cellFlags) {
        // Each bit needs to appear in only one cell of the map. The bits are gathered separately
        // because no single cell has to carry all three.
        wall |= (flags & 4) != 0;
        water |= (flags & 16) != 0;
        obstacle |= (flags & 8) != 0;
    }
    EXPECT_TRUE(wall && water && obstacle);
    EXPECT_FALSE(loaded.level.collisionEdges.empty());

    const ContentObject& player = content.objects[*content.playerObject];
    const TextNodeList& playerProps = *player.properties;
    EXPECT_EQ(content.classes[player.classIndex].name, "Kavel");
    EXPECT_EQ(objectTypeWord(player), "kavel");
    // These blocks are looked up on the placed object, so the check also covers what it takes over
    // from its class.
    for (const char* block : {"Energy", "Shield", "Thrust", "Weight"}) {
        EXPECT_NE(findLastNode(playerProps, block), nullptr) << block;
    }
    EXPECT_GT(readPropertyFloat(playerProps, "Speed-max", 0), 0.0f);
    EXPECT_GT(readPropertyFloat(playerProps, "Turn-timeout", 0), 0.0f);

    for (const char* name :
         {"Tank", "Drone", "Turret", "Energy-Pack", "Money-Bag", "Shell-Box", "Red-Key", "Code-Part-1", "Code-Part-2",
          "Surprise-Box", "Red-Gate", "Code-Gate", "Lift", "Saving-Zone", "Saving-Plot", "Final-Beacon", "Barrel"}) {
        EXPECT_GE(countClass(content, name), 1u) << name;
    }
    for (const char* name : {"Water-Splash", "Bullet-Ground-Impact", "Explosion", "Small-Explosion", "Shock-Wave",
                             "Cannon", "Shell", "Tank-Cannon", "Tank-Shell"}) {
        EXPECT_NE(findClass(content, name), nullptr) << name;
    }
    for (const ContentObject& object : content.objects) {
        const std::string& name = content.classes[object.classIndex].name;
        const TextNodeList& props = *object.properties;
        if (name == "Tank") {
            EXPECT_TRUE(huntsPlayer(object, content));
            ASSERT_EQ(object.patrolRefs.size(), 1u);
            // The patrol names its path by id; pathKnown tells that the id was found among the
            // level's paths.
            EXPECT_TRUE(object.patrolRefs[0].pathKnown);
        } else if (name == "Drone") {
            EXPECT_EQ(object.behaviours, std::vector<std::string>{"Random"});
        } else if (name == "Lift") {
            const TextNode* lift = findTypeNode(props, "lift");
            ASSERT_NE(lift, nullptr);
            EXPECT_EQ(scalarValue(*findLastNode(lift->children, "Scenery")), "UNDERGROUND");
            // T2U1 follows T1U1 in the catalogue, and addSampleLevels passes that successor to the
            // content, so reordering the catalogue changes where this lift leads.
            EXPECT_EQ(scalarValue(*findLastNode(lift->children, "3do-file")), "T2U1.3DO");
            // The fare is stored as a negative count; the text check below turns the sign round to
            // get the number a player reads.
            EXPECT_LT(readPropertyFloat(props, "Kill-Count", 0), 0.0f);
            // A new player learns the fare from the briefing before standing on the lift.
            SampleWorld screens;
            addScreenMedia(screens);
            // The number is searched with a space on both sides, so that a fare of 50 is not found
            // inside 150. The briefing must therefore not put punctuation right after it.
            const std::string fare = std::to_string(-static_cast<int>(readPropertyFloat(props, "Kill-Count", 0)));
            for (const char* briefing : {"UNDERGROUND/T1U1-EN.TXT", "UNDERGROUND/T1U1-FR.TXT"}) {
                const std::vector<uint8_t>& text = screens.files.at(briefing);
                EXPECT_NE(std::string(text.begin(), text.end()).find(" " + fare + " "), std::string::npos) << briefing;
            }
        } else if (name == "Saving-Plot") {
            // The countdown takes the price from the plot standing in the zone.
            EXPECT_LT(readPropertyFloat(props, "Reward", 0), 0.0f);
        } else if (name == "Red-Gate") {
            // Gate and key must carry the same Id, here 1, for the red key to belong to the red
            // gate.
            EXPECT_EQ(readPropertyFloat(findTypeNode(props, "gate")->children, "Id", 0), 1.0f);
        } else if (name == "Red-Key") {
            EXPECT_EQ(readPropertyFloat(findTypeNode(props, "key")->children, "Id", 0), 1.0f);
        }
    }
}

// How far a shot flies, in navigation units: without inertia each step's velocity is a tenth of
// its thrust over its weight, after friction, in units per 14 ms; it moves on every 1/60 s tick of
// its life but the last.
double shotReach(const TextNodeList& ammo) {
    const TextNode* thrust = findLastNode(ammo, "Thrust");
    const TextNode* weightBlock = findLastNode(ammo, "Weight");
    const float speedMax = readPropertyFloat(ammo, "Speed-max", 300);
    // Without a Thrust block the shot is taken to fly at its top speed; a block without an Initial
    // value falls back to the same speed.
    const double speed = thrust != nullptr ? readPropertyFloat(thrust->children, "Initial", speedMax) : speedMax;
    const double weight = weightBlock != nullptr ? readPropertyFloat(weightBlock->children, "Initial", 1) : 1.0;
    const double friction = readPropertyFloat(ammo, "Friction-factor", 0.97f);
    const double tickMs = 1000.0 / 60.0;
    // The small subtraction keeps rounding noise from adding a tick: 1000 ms is 60 ticks, less the
    // last one makes 59. A missing life time gives -1 and so a negative reach, which fails the
    // range check.
    const double ticks = std::ceil(readPropertyFloat(ammo, "Life-time", 0) / tickMs - 1e-6) - 1;
    // With speed 300, weight 1, friction 0.97 and 59 ticks, a tick covers 300 * 0.1 * 0.97 * 16.67
    // / 14 = 34.6 units and the whole flight about 2044.
    return speed * 0.1 / weight * friction * tickMs / 14.0 * ticks;
}

const TextNode* weaponBlockOf(const SceneContent& content, const std::string& weaponName) {
    // Null covers two cases, a class that does not exist and one that has no weapon block, so
    // callers assert on the result before reading from it.
    const ContentClass* weapon = findClass(content, weaponName);
    return weapon != nullptr ? findTypeNode(textNodesOrEmpty(weapon->properties), "weapon") : nullptr;
}

// Where the world reads each setting: class lists, type blocks, placements. Every class of the
// scenario levels is in the table, so a new class has to say whether it acts by itself.
TEST(SampleLevels, SettingsSitInTheBlocksThatReadThem) {
    struct ClassCase {
        const char* name;
        bool managed;      // acts by itself, so it joins the active set at load and spawn
        bool turnsOnPlace; // turns to aim while standing
    };
    const ClassCase cases[] = {
        {"Kavel", true, false},        {"Tank", true, true},
        {"Drone", true, true},         {"Scout", true, true},
        {"Burner", true, true},        {"Generator", true, false},
        {"Turret", true, true},        {"Spider", true, true},
        {"Shell", true, false},        {"Laser-Bolt", true, false},
        {"Tank-Shell", true, false},   {"Flame", true, false},
        {"Explosion", true, false},    {"Small-Explosion", true, false},
        {"Shock-Wave", true, false},   {"Water-Splash", true, false},
        {"Bullet-Ground-Impact", true, false}, {"Drip", true, false},
        {"Red-Gate", true, false},     {"Code-Gate", true, false},
        {"Lift", true, false},         {"Cannon", false, false},
        {"Laser", false, false},       {"Tank-Cannon", false, false},
        {"Flamer", false, false},      {"Energy-Pack", false, false},
        {"Shield-Pack", false, false}, {"Money-Bag", false, false},
        {"Shell-Box", false, false},   {"Red-Key", false, false},
        {"Code-Part-1", false, false}, {"Code-Part-2", false, false},
        {"Surprise-Box", false, false}, {"Saving-Zone", false, false},
        {"Saving-Plot", false, false}, {"Final-Beacon", false, false},
        {"Barrel", false, false},      {"Beacon-Light", false, false},
    };
    // The map points into the table above, which stays in place for the whole test.
    std::map<std::string, const ClassCase*> byName;
    for (const ClassCase& c : cases) {
        byName[c.name] = &c;
    }
    const ContentFileReader read = worldReader(levelsWorld());
    // Collects the classes met in both maps. Compared with the table's size at the end, it also
    // catches a row whose class is in neither level.
    std::set<std::string> seen;
    for (const char* map : {"UNDERGROUND/T1U1.3DG", "HITEK/T2H2.3DG"}) {
        SCOPED_TRACE(map);
        LoadedLevel loaded;
        loadLevel(map, loaded);
        ASSERT_FALSE(HasFatalFailure());
        const SceneContent& content = loaded.content;
        for (const ContentClass& cls : content.classes) {
            SCOPED_TRACE(cls.name);
            const TextNodeList& props = textNodesOrEmpty(cls.properties);
            const auto row = byName.find(cls.name);
            ASSERT_NE(row, byName.end());
            seen.insert(cls.name);
            // A missing setting reads as false, so a class the table marks true has to state it.
            EXPECT_EQ(readPropertyBool(props, "managed", false), row->second->managed);
            EXPECT_EQ(readPropertyBool(props, "Can-turn-on-place", false), row->second->turnsOnPlace);

            // A moving AI vehicle gathers thrust step by step.
            const TextNode* thrust = findLastNode(props, "Thrust");
            // The empty test must come first, as it guards the access to the first behaviour.
            // Classes whose thrust has a Max of 0 cannot move by themselves and are left out.
            if (!cls.behaviours.empty() && cls.behaviours[0] != "Player" && thrust != nullptr &&
                readPropertyFloat(thrust->children, "Max", 0) > 0) {
                EXPECT_GT(readPropertyFloat(props, "Acceleration-step", 0), 0.0f);
                EXPECT_GT(readPropertyFloat(props, "Decceleration-step", 0), 0.0f);
            }
            // A seeker stops to shoot within its weapon's range, which its shots reach.
            const TextNode* seeker = findTypeNode(props, "seeker");
            // A class may add several weapons, so the loop looks at each matching node instead of
            // taking one.
            for (const TextNode& node : props) {
                if (!namesEqualIgnoringCase(node.name, "add") || node.words.empty() ||
                    !namesEqualIgnoringCase(node.words[0], "weapon")) {
                    continue;
                }
                const TextNode* weapon = weaponBlockOf(content, propertyValueOr(node.children, "Name", ""));
                ASSERT_NE(weapon, nullptr);
                const float range = readPropertyFloat(weapon->children, "Fire-Range", 0);
                if (seeker != nullptr) {
                    const float minDistance = readPropertyFloat(seeker->children, "Min-distance", 0);
                    EXPECT_GT(minDistance, 0.0f);
                    // A missing Fire-Range reads as 0 and fails here, because the distance must be
                    // above 0 and yet no larger than the range.
                    EXPECT_LE(minDistance, range);
                }
            }
            // Goes from the weapon to its ammo class by name. With the seeker check this gives a
            // chain: stopping distance, then firing range, then the reach of the shot, each at
            // least as large as the one before.
            if (const TextNode* weapon = findTypeNode(props, "weapon")) {
                const ContentClass* ammo = findClass(content, propertyValueOr(weapon->children, "Ammo", ""));
                ASSERT_NE(ammo, nullptr);
                EXPECT_GE(shotReach(textNodesOrEmpty(ammo->properties)),
                          readPropertyFloat(weapon->children, "Fire-Range", 0));
                // The mixer channels are the class's settings, not the block's.
                EXPECT_EQ(findLastNode(weapon->children, "Sample-channel-range"), nullptr);
                EXPECT_EQ(findLastNode(weapon->children, "Sample-channel-priority"), nullptr);
            }
            // Effects live for their class's "Life-Time"; the block's own would go unread.
            if (const TextNode* fx = findTypeNode(props, "fx")) {
                EXPECT_EQ(findLastNode(fx->children, "Life-time"), nullptr);
                EXPECT_GT(readPropertyFloat(props, "Life-Time", 0), 0.0f);
            }
            // Shots bind one looping sequence per heading from their base sequence.
            if (findTypeNode(props, "ammo") != nullptr) {
                std::vector<uint8_t> bytes;
                GafAnimation bank;
                ASSERT_TRUE(read(cls.body.path, bytes));
                ASSERT_TRUE(decodeGaf(bytes, bank, kGafModeAll));
                // Sequence numbers count from 1, so 24 headings from base b end at b + 23. With
                // base 1 the bank needs 24 sequences, read below at indexes 0 to 23.
                ASSERT_GE(bank.sequences.size(), static_cast<size_t>(cls.body.sequence) + 23);
                for (size_t d = 0; d < 24; ++d) {
                    // The looping flag is needed on each heading, since a shot may stay in the air
                    // longer than one pass of its pictures.
                    EXPECT_NE(bank.sequences[cls.body.sequence - 1 + d].flags & kGafSequenceLoop, 0u) << d;
                }
            }
            // The lift counts its uses in its block, and opens for anyone.
            if (const TextNode* lift = findTypeNode(props, "lift")) {
                EXPECT_GE(readPropertyFloat(lift->children, "Usage-Count", 0), 1.0f);
                EXPECT_EQ(findLastNode(props, "Usage-Count"), nullptr);
                // An Id here would tie the lift to a key, so its absence is part of the rule.
                EXPECT_EQ(findLastNode(lift->children, "Id"), nullptr);
            }
            if (readPropertyBool(props, "Saving-zone", false)) {
                EXPECT_TRUE(readPropertyBool(props, "Indestructible", false));
            }
        }
        // The fallback differs from the expected 100, so a priority that is missing, or sits in
        // the wrong block, fails instead of passing by default.
        EXPECT_EQ(readPropertyFloat(textNodesOrEmpty(findClass(content, "Tank-Cannon")->properties),
                                    "Sample-channel-priority", 129),
                  100.0f);

        // The player starts below every difficulty's maxima, so the first packs are taken.
        const TextNodeList& player = textNodesOrEmpty(findClass(content, "Kavel")->properties);
        for (const char* vital : {"Energy", "Shield"}) {
            const TextNodeList& block = findLastNode(player, vital)->children;
            // Starts at the class's own maximum and is then lowered by the difficulty tables; the
            // smallest of them all is the one that counts.
            float lowest = readPropertyFloat(block, "Max", 0);
            for (uint32_t difficulty = 0; difficulty <= kMaxDifficultyLevel; ++difficulty) {
                DifficultySettings settings;
                std::string error;
                ASSERT_TRUE(parseDifficultyTable(content, difficulty, settings, error)) << error;
                const float max = std::string_view(vital) == "Energy" ? settings.playerNrjMax : settings.playerShieldMax;
                // A table value of 0 is taken as giving no maximum, so it must not pull the lowest
                // value down to 0.
                lowest = max > 0 ? std::min(lowest, max) : lowest;
            }
            // Leaves a margin of five percent: with a lowest maximum of 80 the player must start
            // below 76.
            EXPECT_LT(readPropertyFloat(block, "Initial", 0), 0.95f * lowest) << vital;
        }

        // The money lying in the level pays for a save and the lift.
        double money = 0;
        // Prices are stored as negative values, so subtracting them below makes this sum positive.
        double prices = 0;
        size_t hunters = 0;
        size_t explosions = 0;
        for (const ContentObject& object : content.objects) {
            const std::string& name = content.classes[object.classIndex].name;
            SCOPED_TRACE(name);
            const TextNodeList& props = *object.properties;
            if (const TextNode* item = findTypeNode(props, "item")) {
                money += readPropertyFloat(item->children, "Add-Money", 0);
            }
            if (readPropertyBool(props, "Saving-plot", false)) {
                prices -= readPropertyFloat(props, "Reward", 0);
            }
            if (findTypeNode(props, "lift") != nullptr) {
                prices -= readPropertyFloat(props, "Kill-Count", 0);
            }
            // Patrols run their loops round.
            for (const PatrolRef& patrol : object.patrolRefs) {
                // Both a known path and the Closed setting are needed: with an open path the
                // patrol would not come round to its first point.
                EXPECT_TRUE(patrol.pathKnown);
                EXPECT_TRUE(readPropertyBool(findTypeNode(props, "patrol")->children, "Closed", false));
            }
            // Static generators may count as hunting the player but have no sensor range to check,
            // so they are left out of the hunters.
            if (huntsPlayer(object, content) && objectTypeWord(object) != "staticgen") {
                ++hunters;
                const TextNode* seeker = findTypeNode(props, "seeker");
                ASSERT_NE(seeker, nullptr);
                EXPECT_GT(readPropertyFloat(seeker->children, "Sensor-Range", 0), 0.0f);
            }
            // An object can have more than one explosion block, so all its nodes are walked. Each
            // effect has to name a class that exists and that has an fx block.
            for (const TextNode& node : props) {
                if (node.name != "type" || node.words.empty() || node.words[0] != "explosion") {
                    continue;
                }
                ++explosions;
                const ContentClass* effect = findClass(content, propertyValueOr(node.children, "Boom-fx", ""));
                ASSERT_NE(effect, nullptr);
                EXPECT_NE(findTypeNode(textNodesOrEmpty(effect->properties), "fx"), nullptr);
            }
            // The setting is checked on placed objects, so neither a class nor a single placement
            // may bring it in.
            EXPECT_EQ(findLastNode(props, "Kill-Money"), nullptr);
        }
        // Sums over the whole level: the money must cover one payment at each saving plot and each
        // lift together, not just the dearest.
        EXPECT_GE(money, prices);
        EXPECT_GT(prices, 0.0);
        EXPECT_GE(hunters, std::string_view(map) == "HITEK/T2H2.3DG" ? 3u : 2u);
        EXPECT_GE(explosions, 3u);

        // The scout wanders under the behaviour drive: a type word outside the vehicle tables.
        ASSERT_EQ(countClass(content, "Scout"), 1u);
        for (const ContentObject& object : content.objects) {
            if (content.classes[object.classIndex].name == "Scout") {
                EXPECT_EQ(objectTypeWord(object), "drone");
                EXPECT_FALSE(isVehicleType(object));
                // The order of the behaviours is compared too, not only which ones are present.
                EXPECT_EQ(object.behaviours, (std::vector<std::string>{"Random", "Seeker"}));
            }
        }
    }
    // Each class met was found in the table, so equal sizes mean that no row is left over.
    EXPECT_EQ(seen.size(), std::size(cases));

    // The spider patrols a loop whose legs follow the view's diagonals, the headings it walks.
    LoadedLevel hitek;
    loadLevel("HITEK/T1H2.3DG", hitek);
    ASSERT_FALSE(HasFatalFailure());
    size_t patrolling = 0;
    for (const ContentObject& object : hitek.content.objects) {
        if (hitek.content.classes[object.classIndex].name != "Spider" || object.patrolRefs.empty()) {
            continue;
        }
        ++patrolling;
        EXPECT_TRUE(behavioursInclude(object.behaviours, "patrol"));
        const ContentPath* path = nullptr;
        for (const ContentPath& candidate : hitek.content.paths) {
            // Walks the whole list, so if two paths shared an id the last would be used; the
            // pointer stays null when none matches.
            path = candidate.id == object.patrolRefs[0].pathId ? &candidate : path;
        }
        ASSERT_NE(path, nullptr);
        ASSERT_GE(path->points.size(), 2u);
        for (size_t i = 0; i < path->points.size(); ++i) {
            const ContentPosition& a = path->points[i];
            // The modulo joins the last point to the first, so the closing leg is checked like the
            // others.
            const ContentPosition& b = path->points[(i + 1) % path->points.size()];
            // Cells are twice as wide as high, so a diagonal of the view moves two pixels across
            // for each one down: a leg of 128 across must go 64 up or down.
            EXPECT_FLOAT_EQ(std::abs(b.x - a.x), 2 * std::abs(b.y - a.y)) << i;
            EXPECT_TRUE(onOpenFloor(hitek.level, a.x, a.y)) << i;
        }
    }
    EXPECT_EQ(patrolling, 1u);
}

TEST(SampleLevels, ClassFilesStartWithTheContentVersion) {
    for (const std::string_view category : kClassCategories) {
        const std::string path = "COMMON/" + std::string(category) + ".3DC";
        const auto found = levelsWorld().files.find(path);
        ASSERT_NE(found, levelsWorld().files.end()) << path;
        // Only the first four bytes are compared. The line break is part of them, so a longer
        // version such as 1.31 would not pass.
        EXPECT_EQ(std::string(found->second.begin(), found->second.begin() + 4), "1.3\n") << path;
    }
}

TEST(SampleLevels, BenchmarkScenesFindTheirLevels) {
    struct Scene {
        const char* map;
        float x;
        float y;
        int32_t minWidth;
        int32_t minHeight;
        size_t enemiesNear; // live enemies within 1000 pixels
    };
    // The smallest sizes follow from the positions: 4571, 2841 lies in column 71 and row 88, so
    // that map needs at least 72 by 89 cells.
    const Scene scenes[] = {
        {"CAVE/T1C2.3DG", 5230, 1080, 82, 34, 3},       {"UNDERGROUND/T2U1.3DG", 4870, 2180, 77, 69, 3},
        {"UNDERGROUND/T2U1.3DG", 3968, 348, 77, 69, 0}, {"HITEK/T1H1.3DG", 3670, 2570, 58, 81, 2},
        {"HITEK/T1H1.3DG", 2166, 1107, 58, 81, 3},      {"HITEK/T2H2.3DG", 4571, 2841, 72, 89, 2},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.map);
        LoadedLevel loaded;
        loadLevel(scene.map, loaded);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GE(loaded.level.width, scene.minWidth);
        EXPECT_GE(loaded.level.height, scene.minHeight);
        EXPECT_TRUE(onOpenFloor(loaded.level, scene.x, scene.y));
        size_t near = 0;
        for (const ContentObject& object : loaded.content.objects) {
            const double dx = object.position.x - scene.x;
            const double dy = object.position.y - scene.y;
            // Squared distances are compared, 1000000 being 1000 times 1000, which saves the
            // square root. Only objects that hunt the player count.
            near += huntsPlayer(object, loaded.content) && dx * dx + dy * dy <= 1000000.0 ? 1 : 0;
        }
        // A lower bound only, so crowds may grow freely; the scene with 0 asks for no enemies at
        // all.
        EXPECT_GE(near, scene.enemiesNear);
    }

    LoadedLevel crossfire;
    loadLevel("HITEK/T2H2.3DG", crossfire);
    ASSERT_FALSE(HasFatalFailure());
    size_t burners = 0;
    for (const ContentObject& object : crossfire.content.objects) {
        const double dx = object.position.x - 4571.0;
        const double dy = object.position.y - 2841.0;
        // A tighter circle than above, 600 pixels instead of 1000, and only burners count, because
        // the scene is about their fire crossing.
        burners += objectTypeWord(object) == "burner" && dx * dx + dy * dy <= 600.0 * 600.0 ? 1 : 0;
    }
    EXPECT_GE(burners, 2u);

    LoadedLevel tour;
    loadLevel("CPU/T3P2.3DG", tour);
    ASSERT_FALSE(HasFatalFailure());
    size_t generators = 0;
    for (const ContentObject& object : tour.content.objects) {
        if (findTypeNode(*object.properties, "generator") != nullptr) {
            ++generators;
            // The point tested is 100 pixels right and 50 down, more than one cell each way, so
            // the floor must stay open beyond the generator's own cell.
            EXPECT_TRUE(onOpenFloor(tour.level, object.position.x + 100, object.position.y + 50));
        }
    }
    // An exact count, unlike the enemy checks: one generator too many fails as well.
    EXPECT_EQ(generators, static_cast<size_t>(kSampleGeneratorCount));
}

TEST(SampleLevels, EveryNamedBankDecodesWithTheSequencesItsKindNeeds) {
    const ContentFileReader read = worldReader(levelsWorld());
    std::map<std::string, GafAnimation> banks;
    // Decodes each bank once and keeps it. References into a map stay valid when more entries are
    // added, so results of earlier calls may be held. The checks inside do not stop the test, and
    // a bank that fails is kept too, so it is reported once.
    auto bank = [&](const std::string& path) -> const GafAnimation& {
        auto found = banks.find(path);
        if (found == banks.end()) {
            std::vector<uint8_t> bytes;
            GafAnimation animation;
            EXPECT_TRUE(read(path, bytes)) << path;
            EXPECT_TRUE(decodeGaf(bytes, animation, kGafModeAll)) << path;
            found = banks.emplace(path, std::move(animation)).first;
        }
        return found->second;
    };
    for (const SampleLevelSpec& sheet : sampleLevelCatalogue()) {
        SceneContent content;
        std::string error;
        ASSERT_TRUE(loadSceneContent(read, sheet.mapPath(), content, error)) << error;
        for (const ContentClass& cls : content.classes) {
            for (const GafSequenceRef* ref : {&cls.body, &cls.shadow}) {
                if (!ref->path.empty()) {
                    // Sequences count from 1, so a number equal to the size is still the last
                    // valid one. An empty path means the class has no such picture and is passed
                    // over.
                    EXPECT_LE(static_cast<size_t>(ref->sequence), bank(ref->path).sequences.size()) << ref->path;
                }
            }
        }
    }
    auto steps = [&](const std::string& path, size_t sequence) {
        const GafAnimation& animation = bank(path);
        // A sequence past the end gives 0 steps, so the checks below fail with a plain count
        // instead of reading outside the bank.
        return sequence <= animation.sequences.size() ? animation.sequences[sequence - 1].steps.size() : 0;
    };
    const std::string player = "COMMON/DATA/OBJECT/KAVEL/KAVEL.GAF";
    EXPECT_GE(bank(player).sequences.size(), 31u);
    // 24 headings at two steps each make the 48 steps.
    EXPECT_EQ(steps(player, 25), 48u);
    for (size_t s = 2; s <= 5; ++s) {
        EXPECT_EQ(steps("COMMON/DATA/OBJECT/KAVEL/KAVEL-SHADOW.GAF", s), 48u);
    }
    EXPECT_GE(steps("COMMON/DATA/OBJECT/TANK/TANK.GAF", 25), 24u);
    EXPECT_GE(bank("COMMON/DATA/OBJECT/TURRET/TURRET.GAF").sequences.size(), 25u);
    EXPECT_GE(bank("COMMON/DATA/OBJECT/TURRET/TURRET-SHADOW.GAF").sequences.size(), 26u);
    EXPECT_GE(steps("COMMON/DATA/OBJECT/SPIDER/SPIDER.GAF", 5), 24u);
    EXPECT_GE(steps("COMMON/DATA/OBJECT/BURNER/BURNER.GAF", 25), 48u);
    EXPECT_GE(steps("COMMON/DATA/OBJECT/FX/EXPLOSION.GAF", 1), 6u);

    // The renderer picks headings by sequence and step: a direction run shows one heading all
    // along, heading frames come two steps per heading, a spider stands and a turret top fires
    // one step per heading. Pictures 0 to 23 (and each further set of 24) are the headings.
    auto heading = [&](const std::string& path, size_t sequence, size_t step) {
        const GafAnimation& animation = bank(path);
        // The remainder drops the set a picture belongs to: pictures 1, 25 and 49 all show heading
        // 1. The at() calls throw on a bad index, which fails the test rather than reading stray
        // memory.
        return animation.sequences.at(sequence - 1).steps.at(step).image % 24;
    };
    for (const char* name : {"TANK/TANK", "ROLLER/DRONE", "TURRET/TURRET", "BURNER/BURNER", "KAVEL/KAVEL"}) {
        const std::string path = "COMMON/DATA/OBJECT/" + std::string(name) + ".GAF";
        for (size_t sequence = 1; sequence <= 24; ++sequence) {
            for (size_t step = 0; step < bank(path).sequences[sequence - 1].steps.size(); ++step) {
                // Sequence 1 shows heading 0 and sequence 24 heading 23, in whatever number of
                // steps the sequence has.
                EXPECT_EQ(heading(path, sequence, step), sequence - 1) << path << " " << sequence;
            }
        }
        for (size_t step = 0; step < 48; ++step) {
            // Steps 0 and 1 show heading 0, steps 46 and 47 show heading 23.
            EXPECT_EQ(heading(path, 25, step), step / 2) << path;
        }
    }
    for (size_t step = 0; step < 24; ++step) {
        EXPECT_EQ(heading("COMMON/DATA/OBJECT/SPIDER/SPIDER.GAF", 5, step), step);
        EXPECT_EQ(heading("COMMON/DATA/OBJECT/TURRET/TURRET-SHADOW.GAF", 26, step), step);
        EXPECT_EQ(heading("COMMON/DATA/OBJECT/TANK/TANK-SHADOW.GAF", 1, step), step);
        // This shadow has two steps per heading like the body's sequence 25, so only the first
        // step of each pair is read; the three above have one.
        EXPECT_EQ(heading("COMMON/DATA/OBJECT/BURNER/BURNER-SHADOW.GAF", 1, 2 * step), step);
    }

    // Gates and lifts: sequence 1 opens (rises) and holds there; sequence 2 plays it backwards
    // and holds shut.
    for (const char* name : {"GATE/GATE", "GATE/CODE-GATE", "LIFT/LIFT"}) {
        const GafAnimation& doors = bank("COMMON/DATA/OBJECT/" + std::string(name) + ".GAF");
        ASSERT_GE(doors.sequences.size(), 2u) << name;
        const std::vector<GafSubframe>& opening = doors.sequences[0].steps;
        const std::vector<GafSubframe>& closing = doors.sequences[1].steps;
        ASSERT_EQ(opening.size(), closing.size()) << name;
        ASSERT_GE(opening.size(), 2u) << name;
        // Without this a gate with one unchanging picture would pass the mirror check below.
        EXPECT_NE(opening.front().image, opening.back().image) << name;
        for (size_t i = 0; i < opening.size(); ++i) {
            // Mirrored order: the first opening picture is the last closing one, so a gate can
            // change direction at either end without a jump.
            EXPECT_EQ(opening[i].image, closing[closing.size() - 1 - i].image) << name;
        }
        // The flags are joined so that one check covers both sequences. A loop would make the gate
        // start over instead of holding its last picture.
        EXPECT_EQ((doors.sequences[0].flags | doors.sequences[1].flags) & kGafSequenceLoop, 0u) << name;
    }

    // Steps that play sounds find them in the sample bank beside the pictures.
    for (const std::string& path : {player, std::string("COMMON/DATA/OBJECT/FX/EXPLOSION.GAF"),
                                    std::string("COMMON/DATA/OBJECT/TURRET/TURRET-SHADOW.GAF")}) {
        std::vector<uint8_t> bytes;
        // The file is read again because the sounds are parsed from its raw bytes, while the
        // cached bank holds only the decoded animation.
        ASSERT_TRUE(read(path, bytes));
        std::vector<PcmData> sounds;
        std::string error;
        ASSERT_TRUE(parseGafSampleBank(bytes, sounds, error)) << path << ": " << error;
        uint32_t highest = 0;
        for (const GafSequence& sequence : bank(path).sequences) {
            for (const GafSubframe& step : sequence.steps) {
                highest = std::max(highest, gafStepSound(step));
            }
        }
        EXPECT_GE(highest, 1u) << path;
        // Sound numbers count from 1, so the highest may equal the number of sounds. The check
        // before it makes sure that at least one step plays a sound.
        EXPECT_LE(highest, sounds.size()) << path;
    }
}

// The blend modes that leave a transparent texel's colour out of the frame: blending by alpha, or
// an alpha test before adding light (7) or darkening (9).
bool keysTransparentTexels(uint32_t mode) {
    // Leaves out modes 0, 6 and 8; with these a transparent texel's colour would still reach the
    // frame.
    return (mode >= 1 && mode <= 5) || mode == 7 || mode == 9 || mode >= 10;
}

// The levels' banks and the media's (HUD, menus, effects).
TEST(SampleLevels, EveryPictureWithTransparentTexelsDrawsKeyed) {
    SampleWorld media;
    addSampleMedia(media);
    std::map<std::string, std::vector<uint8_t>> files = media.files;
    // Insert keeps what is already there, so a path found in both worlds is tested with the
    // media's bytes.
    files.insert(levelsWorld().files.begin(), levelsWorld().files.end());
    size_t keyedSteps = 0;
    for (const auto& [path, bytes] : files) {
        if (!path.ends_with(".GAF")) {
            continue;
        }
        GafAnimation animation;
        ASSERT_TRUE(decodeGaf(bytes, animation, kGafModeAll)) << path;
        for (size_t s = 0; s < animation.sequences.size(); ++s) {
            for (const GafSubframe& step : animation.sequences[s].steps) {
                // A step may name a picture beyond the bank's last one; it has nothing to draw and
                // is passed over.
                if (step.image >= animation.images.size()) {
                    continue;
                }
                const GafImage& picture = animation.images[step.image];
                // One pixel that holds the transparent index is enough for the picture to need a
                // keyed mode.
                const bool transparent = std::find(picture.pixels.begin(), picture.pixels.end(),
                                                   picture.transparentColor) != picture.pixels.end();
                if (transparent) {
                    ++keyedSteps;
                    EXPECT_TRUE(keysTransparentTexels(gafStepBlendMode(step)))
                        << path << " sequence " << s + 1 << " mode " << gafStepBlendMode(step);
                }
            }
        }
    }
    // Guards against an empty pass: if no picture had transparent pixels, the loop above would
    // have checked nothing.
    EXPECT_GT(keyedSteps, 0u);
}

// The nose of the player's picture of direction d, from its thruster (orange) through its hull
// (blue), as an angle in the picture; none when either part is missing.
std::optional<double> pictureNose(const GafImage& picture) {
    std::vector<uint8_t> rgba;
    if (!convertGafImageToRgba(picture, rgba)) {
        return std::nullopt;
    }
    // Each part gathers the sum of x, the sum of y and the number of pixels, from which its centre
    // is worked out at the end.
    double hull[3] = {};
    double rear[3] = {};
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
            // Transparent pixels are dropped first, then colours are sorted by margins: 60, 100,
            // 200 counts as hull and 255, 160, 40 as rear. Pixels that fit neither are ignored, so
            // repainting the player can break this.
            double* part = p[3] == 0                                    ? nullptr
                           : p[2] > p[0] + 80 && p[2] > p[1] + 40       ? hull
                           : p[0] > 200 && p[1] > 100 && p[2] < 100    ? rear
                                                                        : nullptr;
            if (part != nullptr) {
                part[0] += x;
                part[1] += y;
                part[2] += 1;
            }
        }
    }
    // Too few pixels would make a centre unreliable. The thruster is small, so two pixels are
    // enough for it; the limits also keep the divisions below from dividing by zero.
    if (hull[2] < 20 || rear[2] < 2) {
        return std::nullopt;
    }
    // The angle runs from the rear's centre to the hull's centre. Picture rows count downwards, so
    // y grows down here.
    return std::atan2(hull[1] / hull[2] - rear[1] / rear[2], hull[0] / hull[2] - rear[0] / rear[2]);
}

TEST(SampleLevels, VehiclePicturesPointAlongTheirDirection) {
    GafAnimation player;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(worldReader(levelsWorld())("COMMON/DATA/OBJECT/KAVEL/KAVEL.GAF", bytes));
    ASSERT_TRUE(decodeGaf(bytes, player, kGafModeAll));
    // Index 24 is sequence 25, the one with two steps per heading, which is why the loop below
    // reads step 2 * d.
    const GafSequence& headings = player.sequences.at(24);
    for (int32_t d = 0; d < 24; ++d) {
        const Vec2 along = directionVector(d);
        // Directions are given in the world's plane, so they are projected first; the angle
        // measured in the picture is one in the view.
        const Vec2 seen = projectToView(along.x, along.y);
        const std::optional<double> nose = pictureNose(player.images.at(headings.steps.at(2 * d).image));
        ASSERT_TRUE(nose.has_value()) << d;
        // Brings the difference into the range from -pi to pi, so angles of 3.1 and -3.1 count as
        // about 0.08 apart and not as 6.2.
        const double off = std::remainder(*nose - std::atan2(seen.y, seen.x), 2 * 3.14159265358979323846);
        // 0.2 radians is about 11.5 degrees, which leaves room for centres taken from whole
        // pixels.
        EXPECT_LT(std::abs(off), 0.2) << "direction " << d;
    }
}

TEST(SampleLevels, DemoRecordingDrivesOnTheDemoLevelsFloor) {
    const std::vector<uint8_t>& bytes = levelsWorld().files.at("CAVE/DEMO.3DR");
    ASSERT_GE(bytes.size(), 4u);
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    ASSERT_GE(count, 1u);
    // A count of four bytes is followed by records of 20 bytes, so three records make 64 bytes.
    // This must be fatal, as the loop below reads as many records as the count says.
    ASSERT_EQ(bytes.size(), 4u + 20u * count);
    LoadedLevel loaded;
    loadLevel("CAVE/DEMO.3DG", loaded);
    ASSERT_FALSE(HasFatalFailure());
    uint32_t previous = 0;
    uint32_t turns = 0;
    uint32_t fires = 0;
    uint32_t weaponChanges = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t time = 0;
        uint32_t flags = 0;
        float x = 0;
        float y = 0;
        uint32_t direction = 0;
        const uint8_t* record = bytes.data() + 4 + 20 * i;
        // The fields are copied out because the bytes carry no promise of alignment: time, flags,
        // x, y and direction, four bytes each.
        std::memcpy(&time, record, 4);
        std::memcpy(&flags, record + 4, 4);
        std::memcpy(&x, record + 8, 4);
        std::memcpy(&y, record + 12, 4);
        std::memcpy(&direction, record + 16, 4);
        // Times may repeat but must not go back.
        EXPECT_GE(time, previous);
        previous = time;
        EXPECT_LT(direction, 24u);
        EXPECT_TRUE(onOpenFloor(loaded.level, x, y)) << x << ", " << y;
        // Either of the two bits counts as a turn, and a record with both still counts once.
        turns += (flags & 0xC0) != 0 ? 1 : 0;
        fires += (flags & 0x2) != 0 ? 1 : 0;
        // The mask covers the nine bits 16 to 24; a record counts once however many of them are
        // set.
        weaponChanges += (flags & 0x1FF0000) != 0 ? 1 : 0;
    }
    // The three counts only ask that the recording shows each kind of action at least once.
    EXPECT_GT(turns, 0u);
    EXPECT_GT(fires, 0u);
    EXPECT_GT(weaponChanges, 0u);
}

TEST(SampleLevels, ScoreTableHoldsTwentyRecords) {
    const std::vector<uint8_t>& scores = levelsWorld().files.at("kv.sco");
    // 20 records of 72 bytes each, with no room for a header.
    EXPECT_EQ(scores.size(), 1440u);
}

} // namespace
} // namespace kavel
