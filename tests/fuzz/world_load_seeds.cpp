// Whole levels of the sample world, each with the files its loaders read, and small made-up
// levels that bind body graphics, run CREATE lists at load and hold a generator. Beside them the
// shapes that must still save after play and that random mutation rarely builds: bodies as large
// as a float, an item whose list nests as deep as a file can, bodies flung at 1e30, a sample level
// whose capture takes a body size or a speed past what the restore takes, or a shot's motion from
// the far end of the floats, and a level of 34 KB whose spawned objects copy a long list until its
// save passes the size limit.

#include "content/content_loading.h"
#include "content/level.h"
#include "fuzz/level_input.h"
#include "fuzz/sample_levels.h"
#include "fuzz/seeds.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/native_tiles.h"
#include "writers/content_writer.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kavel;

// The level as the world_load target reads it: every file its loaders asked for and found.
std::vector<uint8_t> wholeLevel(const std::string& levelPath, uint8_t options) {
    fuzzlevel::Input input;
    input.options = options;
    input.editField = 32; // the capture restored as taken
    const ContentFileReader reader = [&](const std::string& path, std::vector<uint8_t>& bytes) {
        if (!fuzzsample::readLevelFile(path, bytes)) {
            return false;
        }
        input.files[path] = bytes;
        return true;
    };
    Level level;
    NativeTileSections tiles;
    SceneContent content;
    std::string error;
    sample_levels::readLevel(reader, levelPath, level, tiles, content, error);
    return fuzzlevel::writeInput(input);
}

std::vector<uint8_t> madeUpLevel(const ContentSetBuilder& set, uint8_t options, uint8_t editField = 32,
                                 uint64_t editValue = 0) {
    fuzzlevel::Input input;
    input.options = options;
    input.editField = editField;
    input.editValue = editValue;
    for (const auto& [path, text] : set.texts()) {
        input.files[path] = std::vector<uint8_t>(text.begin(), text.end());
    }
    return fuzzlevel::writeInput(input);
}

ContentSetBuilder baseSet() {
    ContentSetBuilder set;
    set.levelPath = "F/L.3DG";
    set.addClass("THING", "Kavel").statements = {textAssign("behaviour", {"Player"}),
                                                 textAssign("gaf-name", {"kavel/body.gaf"})};
    set.addClass("THING", "Puff").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {}),
                                                textAssign("sub-type", {"thing"}), textAssign("gaf-name", {"fx/p.gaf"}),
                                                textAssign("gaf-index", {"1"})};
    set.addClass("THING", "Chimney").statements = {
        textAssign("sub-type", {"thing"}), textAssign("gaf-name", {"things/chimney.gaf"}),
        textAssign("gaf-index", {"2"}),
        textBlock("create", {}, {textAssign("Name", {"Puff"}), textAssign("Offset", {"4", "-2"})})};
    set.addClass("THING", "Seed").statements = {textAssign("behaviour", {"fixed"}),
                                                textBlock("create", {}, {textAssign("Name", {"Seed"})})};
    set.addClass("THING", "Shell").statements = {textAssign("sub-type", {"ammo"}), textBlock("type", {"ammo"}, {}),
                                                 textAssign("gaf-name", {"ammo/shell.gaf"}),
                                                 textAssign("gaf-index", {"3"})};
    set.addClass("THING", "Gen").statements = {
        textAssign("sub-type", {"staticgen"}), textAssign("Bounding-box-size", {"10"}),
        textBlock("type", {"generator"}, {textAssign("Product", {"Puff"}), textAssign("Birth-delay", {"100"})})};
    set.addObject("Kavel", 100, 120);
    set.addObject("Chimney", 200, 220);
    set.addObject("Shell", 250, 260);
    set.addObject("Gen", 300, 320).statements = {textBlock("type", {"generator"}, {textAssign("Birth-delay", {"5"})})};
    return set;
}

// A class of 30 KB of statements, and three generations of CREATE lists of 33 entries that place
// 35,937 objects of it at load, spread over the level: each object's list is stored whole, so the
// save passes its 1 GiB limit, while the fewest bytes its statements could take do not. Few long
// statements, of objects that neither move nor collide, so that loading and ticking stay cheap.
std::vector<uint8_t> levelPastTheSaveLimit() {
    ContentSetBuilder set = baseSet();
    std::vector<TextNode>& padded = set.addClass("THING", "Padded").statements;
    padded = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {}), textAssign("sub-type", {"thing"})};
    for (int i = 0; i < 6; ++i) {
        padded.push_back(textAssign("Pad-" + std::to_string(i), {std::string(5000, static_cast<char>('a' + i))}));
    }
    const char* generations[] = {"Sower", "Row", "Column", "Padded"};
    for (int g = 0; g < 3; ++g) {
        std::vector<TextNode>& statements = set.addClass("THING", generations[g]).statements;
        statements = {textAssign("behaviour", {"fixed"})};
        for (int i = 0; i < 33; ++i) {
            const std::string step = g == 2 ? "0" : std::to_string(i * 16);
            statements.push_back(textBlock("create", {},
                                           {textAssign("Name", {generations[g + 1]}),
                                            textAssign("Offset", {g == 0 ? step : "0", g == 1 ? step : "0"})}));
        }
    }
    set.addObject("Sower", 100, 100);
    // Its capture goes back with a fingerprint of no level, which the restore refuses: the save is
    // built up to its limit once.
    return madeUpLevel(set, 0, 0, 0);
}

fuzzseeds::Registration reg("world_load", [](fuzzseeds::Sink& sink) {
    const ContentSetBuilder set = baseSet();
    sink.add("level.bin", madeUpLevel(set, 0));
    sink.add("level-ai.bin", madeUpLevel(set, 1));
    sink.add("level-one-sequence.bin", madeUpLevel(set, 2));
    sink.add("level-bad-bank.bin", madeUpLevel(set, 4));

    ContentSetBuilder chain = set;
    chain.addObject("Seed", 400, 400);
    sink.add("create-chain.bin", madeUpLevel(chain, 1));

    ContentSetBuilder noPlayer = set;
    noPlayer.objects.erase(noPlayer.objects.begin());
    sink.add("no-player.bin", madeUpLevel(noPlayer, 1));

    for (const SampleLevelSpec& sampleLevel : sampleLevelCatalogue()) {
        sink.add("sample-" + sampleLevel.folder + "-" + sampleLevel.name + ".bin", wholeLevel(sampleLevel.mapPath(), 1));
    }

    // Bodies as large as a float beside the player, one a CREATE'd body flung at 1e30.
    ContentSetBuilder huge = set;
    huge.addClass("THING", "Boulder").statements = {textAssign("behaviour", {"fixed"}),
                                                    textAssign("Bounding-box-size", {"3e38"})};
    huge.addClass("THING", "Flung").statements = {textAssign("Bounding-box-size", {"3.4e38"}),
                                                  textAssign("Life-Time", {"100"})};
    huge.addClass("THING", "Sling").statements = {
        textAssign("behaviour", {"fixed"}),
        textBlock("create", {}, {textAssign("Name", {"Flung"}), textAssign("Repeat-timeout", {"20"}),
                                 textAssign("Set-speed", {"true"}), textAssign("Speed", {"1e30"})})};
    huge.addObject("Boulder", 140, 120);
    huge.addObject("Sling", 160, 140);
    sink.add("huge-bodies.bin", madeUpLevel(huge, 1));

    // An item whose list nests statements as deep as the text format allows, where the player
    // stands, so that it is carried.
    TextNode nested = textAssign("Deepest", {"1"});
    for (int level = 1; level < kTextMaxDepth; ++level) {
        nested = textBlock("Nest", {}, {nested});
    }
    ContentSetBuilder deep = set;
    deep.addClass("THING", "Deep-Item").statements = {textAssign("Carry", {"true"}), textBlock("type", {"item"}, {}),
                                                      nested};
    deep.addObject("Deep-Item", 100, 120);
    sink.add("deep-item.bin", madeUpLevel(deep, 0));

    // A key taken where the player stands, its carried body then moving as fast as a float allows
    // (the header's field 36).
    ContentSetBuilder key = set;
    key.addClass("THING", "Key").statements = {textAssign("Carry", {"yes"}), textBlock("type", {"item"}, {}),
                                               textBlock("type", {"key"}, {textAssign("Id", {"1"})})};
    key.addObject("Key", 100, 120);
    sink.add("carried-key-far.bin", madeUpLevel(key, 0, 36, 0x7f7fffffull));

    // The capture of a played sample level takes a body size, a speed, or a shot's motion, from
    // the far end of the floats (the header's fields 33 to 35).
    const std::string played = sampleLevelCatalogue().front().mapPath();
    const uint64_t kFar = 0x7f7fffffull; // the largest float
    for (const uint8_t field : {uint8_t{33}, uint8_t{34}, uint8_t{35}}) {
        std::vector<uint8_t> bytes = wholeLevel(played, 1);
        bytes[1] = field;
        for (size_t i = 0; i < 8; ++i) {
            bytes[2 + i] = static_cast<uint8_t>((kFar | kFar << 32) >> (8 * i));
        }
        sink.add("sample-far-edit-" + std::to_string(field) + ".bin", bytes);
    }
    // The player's speed at 1e30 and another actor's body at 3e38, which the restore refuses.
    const fuzzsample::ReadLevel* read = fuzzsample::readLevel(played);
    const std::unique_ptr<fuzzsample::LoadedWorld> loaded = read != nullptr ? fuzzsample::loadWorld(*read) : nullptr;
    if (loaded == nullptr) {
        sink.fail(played + " does not load");
        return;
    }
    const GameWorld& world = loaded->world;
    uint64_t other = 0;
    while (other < world.actors.size() && (other == world.player || !world.actors[other].alive)) {
        ++other;
    }
    struct OneValue {
        const char* name;
        uint8_t field;
        uint64_t actor;
        float value;
    };
    for (const OneValue& edit : {OneValue{"sample-player-speed-1e30.bin", 34, world.player, 1e30f},
                                 OneValue{"sample-body-3e38.bin", 33, other, 3e38f}}) {
        std::vector<uint8_t> bytes = wholeLevel(played, 1);
        bytes[1] = edit.field;
        const uint64_t value = edit.actor << 40 | std::bit_cast<uint32_t>(edit.value);
        for (size_t i = 0; i < 8; ++i) {
            bytes[2 + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        sink.add(edit.name, bytes);
    }

    // Too slow to mutate: its save is built up to the limit.
    sink.addLarge("past-save-limit.bin", levelPastTheSaveLimit());
});

} // namespace
