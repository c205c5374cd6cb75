// The writer's load check: while it encodes, the writer charges what decoding the written file will
// charge, byte for byte, through the decoder's own charges, and refuses a save whose decode would
// pass the ceiling, without decoding it. The saves: a mid-game capture of a sample level, the level
// at the token limit, the statement shapes that cost the most per stored byte, and lists whose
// equal statements and recurring sources the decode shares.

#include "persist/save/save_container.h"
#include "save_folder_fixture.h"
#include "world/tick/milestone_script.h"
#include "writers/content_shapes.h"
#include "writers/save_shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavel {
namespace {

using save_shapes::Shape;

// The milestone run at tick 520: the level's items carried, shots and enemies about; restarting
// from its first tick.
SaveData midGameSave() {
    SaveData save;
    ResourceStore store;
    if (!store.open((replay::sampleWorld() / "tree").string())) {
        ADD_FAILURE() << "no sample world";
        return save;
    }
    std::string error;
    replay::ReplayRun run = replay::milestone::makeRun(store, error);
    if (!error.empty()) {
        ADD_FAILURE() << error;
        return save;
    }
    GameWorld& world = *run.current.world;
    world.setEnemyAIEnabled(true);
    save.currentLevel = replay::milestone::kStartLevel;
    save.restartCheckpoint.emplace().world = world.captureCheckpoint();
    for (int tick = 0; tick < 520; ++tick) {
        world.tick(replay::kStep, run.script[static_cast<size_t>(tick)]);
    }
    save.levels[save.currentLevel].world = world.captureCheckpoint();
    return save;
}

// The level at the token limit on a small map, captured as loaded: many small records.
SaveData tokenLimitSave() {
    SaveData save;
    const ContentShape shape = tokenLimitOneStatementDecorShape(100, 100);
    Level level;
    level.width = 100;
    level.height = 100;
    level.pixelWidth = 100 * 64;
    level.pixelHeight = 100 * 32;
    SceneContent content;
    auto world = std::make_unique<GameWorld>();
    world->resourceReader = shape.reader();
    std::string error;
    if (!loadSceneContent(shape.reader(), shape.levelPath, content, error) || !world->load(content, level, error, 1)) {
        ADD_FAILURE() << error;
        return save;
    }
    save.currentLevel = shape.levelPath;
    save.levels[save.currentLevel].world = world->captureCheckpoint();
    return save;
}

// 23 statements recurring within and across lists, from more sources than the decode keeps at
// hand, with children of their own sources: what the decode shares and what it builds again.
SaveData sharedStatementsSave() {
    const auto statement = [](int i) {
        TextNode node;
        node.kind = TextNode::kBlock;
        node.name = "s" + std::to_string(i % 7);
        node.words = {"w" + std::to_string(i % 3)};
        node.values = {"value of statement " + std::to_string(i % 5), "v"};
        node.source = SharedString("levels/source-" + std::to_string(i % 11) + ".txt");
        node.line = static_cast<uint64_t>(i % 4);
        TextNode child;
        child.kind = TextNode::kBare;
        child.name = "c";
        child.source = SharedString("classes/child-" + std::to_string(i % 13) + ".txt");
        node.children.push_back(child);
        return node;
    };
    std::vector<TextNodeList> lists(40);
    for (size_t list = 0; list < lists.size(); ++list) {
        for (int i = 0; i < 30; ++i) {
            lists[list].push_back(statement((static_cast<int>(list) * 3 + i) % 23));
        }
    }
    SaveData save = save_shapes::saveOfStatements(lists);
    // An object's own statement: its children are looked up as the lists' statements are.
    ContentObject& object = save.levels.at(save_shapes::kLevel).world.objects.at(1);
    object.source = statement(2);
    for (int i = 0; i < 50; ++i) {
        object.source.children.push_back(statement(i % 23));
    }
    return save;
}

struct Case {
    const char* name;
    std::function<SaveData()> make;
};

std::vector<Case> cases() {
    const int depth = save_shapes::deepestSavableNesting();
    const auto shaped = [depth](Shape shape) {
        return [shape, depth] { return save_shapes::shapedSave(shape, 400'000, depth); };
    };
    return {
        {"mid-game sample level", midGameSave},
        {"token limit level", tokenLimitSave},
        {"equal one-byte statements", shaped(Shape::kOneByteStrings)},
        {"distinct short statements", shaped(Shape::kShortStrings)},
        {"long random statements", shaped(Shape::kLongRandomStrings)},
        {"deep statements", shaped(Shape::kDeepNodes)},
        {"shared statements and sources", sharedStatementsSave},
    };
}

// The writer's charge and budget equal the decoder's for the file written, and for the plain form.
TEST(SaveDecodeCharge, TheWriterChargesWhatTheDecodeCharges) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const SaveData save = c.make();
        std::string error;
        std::vector<uint8_t> file;
        SaveDecodeCharge written;
        ASSERT_TRUE(encodeAndPackSaveWithin(save, kSaveDecodeCeiling, file, written, error)) << error;
        std::vector<uint8_t> plain;
        ASSERT_TRUE(encodeSave(save, plain, error)) << error;
        for (const bool packed : {true, false}) {
            SCOPED_TRACE(packed ? "as written" : "plain");
            SaveData back;
            SaveDecodeCharge read;
            ASSERT_TRUE(decodeSaveWithin(packed ? file : plain, kSaveDecodeCeiling, back, read, error)) << error;
            EXPECT_EQ(written.charged, read.charged);
            EXPECT_EQ(packed ? written.budget : saveDecodeBuildBudget(plain.size(), false, 0), read.budget);
        }
    }
}

// At a ceiling that leaves the decode exactly what it needs, the writer and the decoder both take
// the save; a byte lower, both refuse it, and the save file on disk stays as it was. Both for a
// packed file and for one kept plain (random bytes do not pack).
TEST(SaveDecodeCharge, TheWriterRefusesWhatTheDecodeWouldRefuse) {
    const int depth = save_shapes::deepestSavableNesting();
    struct Save {
        const char* name;
        std::function<SaveData()> make;
        bool packed;
    };
    const std::vector<Save> saves = {
        {"mid-game sample level", midGameSave, true},
        {"long random statements",
         [depth] { return save_shapes::shapedSave(Shape::kLongRandomStrings, 4'000'000, depth); }, false},
    };
    TempFolder folder;
    const std::string path = (folder.root / "slot1.kvs").string();
    for (const Save& c : saves) {
        SCOPED_TRACE(c.name);
        const SaveData save = c.make();
        std::string error;
        std::vector<uint8_t> file;
        SaveDecodeCharge charge;
        ASSERT_TRUE(encodeAndPackSaveWithin(save, kSaveDecodeCeiling, file, charge, error)) << error;
        ASSERT_EQ(std::string(file.begin(), file.begin() + 8) == "KAVLPACK", c.packed);
        // The budget is the ceiling less what the decode holds, so this ceiling leaves the charge.
        const uint64_t exact = kSaveDecodeCeiling - charge.budget + charge.charged;
        // An earlier save in the slot, which a refused one must leave whole.
        ASSERT_TRUE(writeSaveFile(path, save_shapes::shapedSave(Shape::kShortStrings, 1000, depth), error)) << error;
        const std::vector<uint8_t> earlier = readBytes(path);
        for (const uint64_t ceiling : {exact - 1, exact}) {
            SCOPED_TRACE("ceiling " + std::to_string(ceiling));
            const bool fits = ceiling == exact;
            std::vector<uint8_t> out;
            SaveDecodeCharge again;
            EXPECT_EQ(encodeAndPackSaveWithin(save, ceiling, out, again, error), fits);
            EXPECT_EQ(error, fits ? "" : "Save exceeds load memory limit");
            SaveData back;
            SaveDecodeCharge read;
            EXPECT_EQ(decodeSaveWithin(file, ceiling, back, read, error), fits);
            EXPECT_EQ(error, fits ? "" : "Save allocation limit exceeded");
            EXPECT_EQ(writeSaveFileWithin(path, save, ceiling, error), fits);
            EXPECT_EQ(error, fits ? "" : "Save exceeds load memory limit");
            EXPECT_TRUE(readBytes(path) == (fits ? file : earlier));
        }
    }
}

} // namespace
} // namespace kavel
