// The legal worlds whose saves build the most per stored byte: a level at the text format's token
// limit whose placements are all of one decor class of one statement, on a small map and on the
// largest (many small records), and a class of 300,000 distinct bare one-word statements (statements
// of about eight times their bytes). Each save, written and read as the game does, plain and
// packed, decodes within the 1.5 GB ceiling at every tick tried and restores. The peak heap of each
// decode (heap_counting.h, the file's own bytes included) is printed against twice the plain bytes
// plus 64 MB, which both pass, and the ceiling, which nothing passes.

#include "heap_counting.h"

#include "content/content_loading.h"
#include "content/level.h"
#include "content/terrain_metadata.h"
#include "persist/archive/stored_records.h"
#include "persist/save/save_container.h"
#include "save_folder_fixture.h"
#include "world/game_world.h"
#include "writers/content_shapes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr uint64_t kMegabyte = 1'000'000;

struct TokenWorld {
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world;
};

bool loadTokenWorld(const ContentShape& shape, int columns, int rows, TokenWorld& out, std::string& error) {
    out.level.width = columns;
    out.level.height = rows;
    out.level.pixelWidth = columns * 64;
    out.level.pixelHeight = rows * 32;
    if (!loadSceneContent(shape.reader(), shape.levelPath, out.content, error)) {
        return false;
    }
    out.world = std::make_unique<GameWorld>();
    out.world->resourceReader = shape.reader();
    return out.world->load(out.content, out.level, error, 1);
}

// One load of the save, counted: the plain form from memory (its bytes included), the packed one
// from its file as the game reads it.
bool loadCounted(const std::vector<uint8_t>* plain, const std::string& path, SaveData& out, uint64_t& peak,
                 std::string& error) {
    const uint64_t before = heap_counting::restartPeak();
    const bool decoded = plain != nullptr ? decodeSave(*plain, out, error) : readSaveFile(path, out, error);
    peak = heap_counting::peak() - before + (plain != nullptr ? heap_counting::blockBytes(plain->size()) : 0);
    return decoded;
}

void report(const char* what, int tick, uint64_t plain, uint64_t file, uint64_t peak) {
    std::printf("%s tick %d: plain %.1f MB, file %.1f MB, peak %.1f MB (%.2f x plain); twice plain + 64 MB: %.1f MB, "
                "ceiling %.1f MB\n",
                what, tick, static_cast<double>(plain) / 1e6, static_cast<double>(file) / 1e6,
                static_cast<double>(peak) / 1e6, static_cast<double>(peak) / static_cast<double>(plain),
                static_cast<double>(2 * plain + 64 * kMegabyte) / 1e6, static_cast<double>(kSaveDecodeCeiling) / 1e6);
}

// The world restored from `saved` stores what the world it was captured from stores.
void expectRestores(GameWorld& fresh, const WorldCheckpoint& saved, const WorldCheckpoint& captured) {
    std::string error;
    ASSERT_TRUE(fresh.restoreCheckpoint(saved, error)) << error;
    WorldCheckpoint prepared = captured;
    prepareCheckpointForSave(prepared);
    WorldCheckpoint again = fresh.captureCheckpoint();
    prepareCheckpointForSave(again);
    std::vector<uint8_t> want;
    std::vector<uint8_t> got;
    ASSERT_TRUE(encodeWorldCheckpoint(prepared, want, error)) << error;
    ASSERT_TRUE(encodeWorldCheckpoint(again, got, error)) << error;
    EXPECT_TRUE(got == want) << "the restored world differs from the captured one";
}

struct Map {
    int columns;
    int rows;
    std::vector<int> ticks;
    int restoredAt; // a restore takes seconds: one capture of each map is restored
};

void roundTrip(const ContentShape& shape, const Map& map, size_t objects) {
    TokenWorld played;
    std::string error;
    ASSERT_TRUE(loadTokenWorld(shape, map.columns, map.rows, played, error)) << error;
    ASSERT_EQ(played.content.objects.size(), objects);
    // The world the saves are restored into, loaded once.
    TokenWorld fresh;
    ASSERT_TRUE(loadTokenWorld(shape, map.columns, map.rows, fresh, error)) << error;
    TempFolder folder;
    int tick = 0;
    for (const int at : map.ticks) {
        SCOPED_TRACE("tick " + std::to_string(at));
        for (; tick < at; ++tick) {
            played.world->tick(kStep, WorldInput{});
        }
        SaveData save;
        save.currentLevel = shape.levelPath;
        save.levels[save.currentLevel].world = played.world->captureCheckpoint();
        const WorldCheckpoint& captured = save.levels.at(save.currentLevel).world;

        // The plain form, and the packed file the game writes and reads back.
        std::vector<uint8_t> plain;
        ASSERT_TRUE(encodeSave(std::as_const(save), plain, error)) << error;
        const std::string path = (folder.root / "slot1.kvs").string();
        ASSERT_TRUE(writeSaveFile(path, std::as_const(save), error)) << error;
        const uint64_t packedBytes = readBytes(path).size();
        ASSERT_LT(packedBytes, plain.size());
        for (const bool isPacked : {false, true}) {
            SaveData back;
            uint64_t peak = 0;
            ASSERT_TRUE(loadCounted(isPacked ? nullptr : &plain, path, back, peak, error)) << error;
            report(isPacked ? "packed" : "plain", at, plain.size(), isPacked ? packedBytes : plain.size(), peak);
            EXPECT_LE(peak, kSaveDecodeCeiling);
            if (isPacked && at == map.restoredAt) {
                expectRestores(*fresh.world, back.levels.at(save.currentLevel).world, captured);
            }
        }
    }
}

constexpr size_t kTokenLimitObjects = (kTextMaxTokens - 34) / 12 + 1;

TEST(TokenLimitRoundTrip, OnASmallMap) {
    roundTrip(tokenLimitOneStatementDecorShape(100, 100), {100, 100, {0, 37}, 37}, kTokenLimitObjects);
}

TEST(TokenLimitRoundTrip, OnTheLargestMap) {
    roundTrip(tokenLimitOneStatementDecorShape(kTerrainMaxColumns, kTerrainMaxRows),
              {kTerrainMaxColumns, kTerrainMaxRows, {0}, 0}, kTokenLimitObjects);
}

// About 57 stored bytes a statement, 176 built and its table slots: beyond twice the plain form,
// well within the ceiling.
TEST(TokenLimitRoundTrip, DistinctBareStatements) {
    roundTrip(distinctBareStatementsShape(300'000), {100, 100, {0, 5}, 5}, 2);
}

} // namespace
} // namespace kavel
