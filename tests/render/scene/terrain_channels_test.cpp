// Terrain channels: loading from the native tile sections, start delays, order, shared banks,
// stepping and the sound cues of terrain cells.

#include "scene_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Builds tile grids by hand, loads them as terrain and checks the resulting channels: their order,
// start delays, cursors, banks and sound cues. A grid's cells name sources by number, and an
// animated source named by a cell becomes a channel there. TerrainFixture supplies the water bank
// from memory without placing any object, and SoundFixture puts a sound on its first step. After
// loading, scene.advance moves the terrain clock and the cursors, and scene.takeSoundCues hands
// over the cues that have gathered.
constexpr const char* kWater = "TERRAIN/ANIM/WATER.GAF";

NativeTileSource animated(const std::string& path, uint32_t number, int32_t kind = 15) {
    NativeTileSource source;
    source.sourceKind = kNativeSourceAnim;
    source.terrainKind = kind;
    source.flags = kNativeFlagAnimated;
    source.resolvedPath = path;
    // Sequence numbers count from 1; the Refusals test has 0 turned down.
    source.animationNumber = number;
    return source;
}

NativeTileSections grid(int32_t width, int32_t height) {
    NativeTileSections tiles;
    tiles.width = width;
    tiles.height = height;
    // Source 0 is an empty entry, so a cell slot left at 0 has no tile.
    tiles.sources.emplace_back();
    tiles.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return tiles;
}

// A cell packs four 16-bit source numbers, slot 0 in the lowest bits: source 1 in slot 2 adds 1 <<
// 32. The number is OR-ed in, so the slot must still be empty; 1 followed by 2 would read as 3.
void put(NativeTileSections& tiles, int32_t column, int32_t row, uint32_t slot, uint16_t source) {
    tiles.cells[static_cast<size_t>(row * tiles.width + column)] |= uint64_t{source} << (16 * slot);
}

NativeRandomState randomOf(uint32_t value, int32_t counter) {
    NativeRandomState random;
    random.value = value;
    random.counter = counter;
    return random;
}

// A scene with nothing placed, reading banks from memory.
struct TerrainFixture : SceneFixture {
    TerrainFixture() {
        readContent();
        // Terrain banks are read through this reader, and no scene load runs here to set it.
        scene.resourceReader = reader();
        servePath(kWater, makeBank(3, 2, 1));
    }
    bool load(const NativeTileSections& tiles, NativeRandomState random, std::string& error) {
        return scene.loadTerrain(tiles, error, random);
    }
};

TEST(SceneTerrain, Refusals) {
    struct Case {
        const char* what;
        void (*make)(TerrainFixture&, NativeTileSections&);
        const char* error;
    };
    // In the negative size row -2 × -1 is 2, just the number of cells present, so a check of the
    // product alone would let it pass. Sequence 4 is refused because the bank has 3.
    const Case cases[] = {
        {"cells do not fill the grid", [](TerrainFixture&, NativeTileSections& t) { t.cells.pop_back(); },
         "invalid terrain render grid"},
        {"negative size", [](TerrainFixture&, NativeTileSections& t) { t.width = -2; t.height = -1; },
         "invalid terrain render grid"},
        {"bank missing", [](TerrainFixture& f, NativeTileSections&) { f.files.clear(); },
         "cannot decode terrain animation: TERRAIN/ANIM/WATER.GAF"},
        {"sequence beyond the bank",
         [](TerrainFixture&, NativeTileSections& t) { t.sources[1].animationNumber = 4; },
         "invalid terrain animation sequence: TERRAIN/ANIM/WATER.GAF"},
        {"empty sequence", [](TerrainFixture& f, NativeTileSections&) { f.servePath(kWater, makeBank(3, 0)); },
         "invalid terrain animation sequence: TERRAIN/ANIM/WATER.GAF"},
        // Each animated tile is decoded, then its sequence checked, before any cell asks for it.
        {"no sequence", [](TerrainFixture&, NativeTileSections& t) { t.sources[1].animationNumber = 0; },
         "invalid terrain animation sequence: TERRAIN/ANIM/WATER.GAF"},
        {"no path", [](TerrainFixture&, NativeTileSections& t) { t.sources[1].resolvedPath.clear(); },
         "cannot decode terrain animation: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainFixture f;
        NativeTileSections tiles = grid(2, 1);
        tiles.sources.push_back(animated(kWater, 2));
        put(tiles, 1, 0, 0, 1);
        // The tiles are valid up to here, so a refusal comes from what the row's make changes.
        c.make(f, tiles);
        std::string error;
        EXPECT_FALSE(f.load(tiles, {}, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(f.scene.terrainChannels.empty());
        EXPECT_TRUE(f.scene.terrainChannelIndex.empty());
    }

    TerrainFixture f;
    NativeTileSections tiles = grid(1, 1);
    tiles.sources.push_back(animated(kWater, 1));
    put(tiles, 0, 0, 0, 1);
    std::string error;
    ASSERT_TRUE(f.load(tiles, {}, error)) << error;
    // The same tiles have just loaded, so the refusal is due to the channels already there and not
    // to the input.
    EXPECT_FALSE(f.load(tiles, {}, error));
    EXPECT_EQ(error, "terrain renderer must be cleared before reload");
}

TEST(SceneTerrain, ChannelsComeColumnByColumnWithTheirDelays) {
    TerrainFixture f;
    NativeTileSections tiles = grid(2, 2);
    tiles.sources.push_back(animated(kWater, 2, 3)); // 1: used by every cell
    tiles.sources.push_back(animated(kWater, 1));    // 2: used by no cell, still takes its draw
    NativeTileSource still;                          // 3: a picture, never a channel
    still.sourceKind = kNativeSourceBitmap;
    still.resolvedPath = kWater;
    still.animationNumber = 3;
    tiles.sources.push_back(std::move(still));
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t r = 0; r < 2; ++r) {
            put(tiles, c, r, 2, 1);
        }
    }
    put(tiles, 1, 1, 0, 3);
    put(tiles, 0, 0, 1, 4); // the source count itself: skipped

    // Two draws go to the animated sources; the channels take the next four.
    const NativeRandomState start = randomOf(0x80000000u, 0);
    // This copy of the stream repeats the loader's draws, so the delays can be predicted. The
    // still picture takes no draw; if it did, the delays would shift by one.
    NativeRandomState expected = start;
    expected.draw();
    expected.draw();
    std::vector<uint32_t> delays;
    for (int i = 0; i < 4; ++i) {
        // The upper half of draw × 10000 scales 32 bits to a delay of 0 to 9999 ms: a draw of
        // 0x80000000 gives 5000.
        delays.push_back(static_cast<uint32_t>((uint64_t{expected.draw()} * 10000) >> 32));
    }
    std::string error = "stale";
    ASSERT_TRUE(f.load(tiles, start, error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(f.scene.terrainChannels.size(), 4u);
    // Rows run fastest: one column is walked downwards before the next begins. The delays are
    // drawn in that order, so another walk would give the cells other delays.
    const uint32_t order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const SceneRenderer::TerrainChannel& channel = f.scene.terrainChannels[i];
        EXPECT_EQ(channel.column, order[i][0]);
        EXPECT_EQ(channel.row, order[i][1]);
        EXPECT_EQ(channel.layer, 2u);
        EXPECT_EQ(channel.animation, 1u);
        EXPECT_EQ(channel.kind, 3);
        EXPECT_EQ(channel.sequence, 2u);
        EXPECT_EQ(channel.startDelay, delays[i]);
        EXPECT_EQ(channel.cursor.number, 2u); // shows the second step
        EXPECT_EQ(channel.cueId, 0u);
        // Unlike the channels, the index goes row by row, with four slots to a cell: column 1, row
        // 1, slot 2 is (1 × 2 + 1) × 4 + 2 = 14.
        const uint64_t slot = (uint64_t{channel.row} * 2 + channel.column) * 4 + 2;
        EXPECT_EQ(f.scene.terrainChannelIndex[slot], i);
    }
    EXPECT_EQ(f.scene.terrainColumns, 2u);
    EXPECT_EQ(f.scene.terrainRows, 2u);
    EXPECT_EQ(f.scene.terrainClock, 0.0);
}

TEST(SceneTerrain, StartDelays) {
    struct Case {
        uint32_t value;
        int32_t counter;
        // first and second are the delays of slots 0 and 3 of one cell. A draw is value × counter
        // modulo 2^32, and the counter then goes up by one. In the last row the draws 3 and 6,
        // times 10000, stay below 2^32, so both delays are 0.
        uint32_t first;
        uint32_t second;
    };
    // Each source's discarded draw comes first, then one per slot: the cell lists the source twice.
    const Case cases[] = {
        {0, 5, 0, 0},                  // value 0: always 0
        {1, 0, 0, 0},                  // discard p = 0; then 1 × 1 and 1 × 2
        {0x80000000u, 0, 5000, 0},     // discard p = 0; then 2^31 gives 5000, 2^31 × 2 wraps to 0
        {3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TerrainFixture f;
        NativeTileSections tiles = grid(1, 1);
        tiles.sources.push_back(animated(kWater, 1));
        put(tiles, 0, 0, 0, 1);
        put(tiles, 0, 0, 3, 1);
        NativeRandomState random = randomOf(c.value, c.counter);
        std::string error;
        ASSERT_TRUE(f.scene.loadTerrain(tiles, error, random)) << error;
        // The caller's stream is left alone.
        EXPECT_EQ(random.value, c.value);
        EXPECT_EQ(random.counter, c.counter);
        ASSERT_EQ(f.scene.terrainChannels.size(), 2u);
        EXPECT_EQ(f.scene.terrainChannels[0].startDelay, c.first);
        EXPECT_EQ(f.scene.terrainChannels[1].startDelay, c.second);
    }
}

TEST(SceneTerrain, EmptyGridAndOneStepSequences) {
    TerrainFixture f;
    std::string error;
    // A grid without cells is valid: 0 × 0 matches an empty list.
    ASSERT_TRUE(f.load(grid(0, 0), {}, error)) << error;
    EXPECT_TRUE(f.scene.terrainChannels.empty());

    TerrainFixture single;
    // With two steps the cursor starts on the second; with a single step it starts on that one,
    // already marked finished.
    single.servePath(kWater, makeBank(1, 1, 1));
    NativeTileSections tiles = grid(1, 1);
    tiles.sources.push_back(animated(kWater, 1));
    put(tiles, 0, 0, 0, 1);
    ASSERT_TRUE(single.load(tiles, {}, error)) << error;
    EXPECT_EQ(single.scene.terrainChannels[0].cursor.number, 1u);
    EXPECT_NE(single.scene.terrainChannels[0].cursor.flags & kCursorFinished, 0u);
}

TEST(SceneTerrain, ASharedBankIsDecodedAgainWithTheTerrainSequence) {
    SceneFixture f;
    f.addClass("Fountain", "thing", "WATER.GAF", 1);
    f.set.addObject("Fountain", 0, 0);
    GafAnimation bank;
    for (uint32_t i = 0; i < 3; ++i) {
        bank.images.push_back(gafImageFromPixels(1, 1, {static_cast<uint16_t>(i + 1)}));
        GafSequence sequence;
        sequence.steps = {gafStep(i, 1), gafStep(i, 1)};
        bank.sequences.push_back(sequence);
    }
    f.serve("WATER.GAF", bank);
    f.loadOrFail();
    const std::string key = SceneFixture::dataPath("WATER.GAF");
    const SceneBank& shared = f.scene.banks.at(key);
    // The object uses sequence 1, so the pixels of image 2, which only sequence 3 shows, were not
    // kept.
    ASSERT_TRUE(shared.animation.images[2].pixels.empty());
    const SceneRenderer::Channel* before = &f.body(0);

    NativeTileSections tiles = grid(1, 1);
    // The upper-case path has to lead to the bank the object already uses, and sequence 3 is the
    // one whose pixels are absent.
    tiles.sources.push_back(animated("COMMON/DATA/WATER.GAF", 3));
    put(tiles, 0, 0, 0, 1);
    std::string error;
    ASSERT_TRUE(f.scene.loadTerrain(tiles, error, {})) << error;
    EXPECT_FALSE(f.scene.banks.at(key).animation.images[2].pixels.empty());
    EXPECT_EQ(f.reads.at(key), 2);
    // The expanded bank must stay at the address the channel points to, or the object would be
    // left with a stale pointer.
    EXPECT_EQ(before->bank, &f.scene.banks.at(key)); // the object's channel still shows it
    EXPECT_EQ(f.scene.terrainChannels[0].bank, &f.scene.banks.at(key).animation);

    // The same again, with the bank gone by the time it is expanded.
    SceneFixture g;
    g.addClass("Fountain", "thing", "WATER.GAF", 1);
    g.set.addObject("Fountain", 0, 0);
    g.serve("WATER.GAF", bank);
    g.loadOrFail();
    // The bank held by the scene stays; only its source is gone, so it is the second read that
    // fails.
    g.files.clear();
    EXPECT_FALSE(g.scene.loadTerrain(tiles, error, {}));
    EXPECT_EQ(error, "cannot expand shared terrain bank: " + key);
}

// A cell at (2, 3) whose sequence starts a sound on its first step and loops.
struct SoundFixture : TerrainFixture {
    NativeTileSections tiles = grid(3, 4);
    explicit SoundFixture(uint32_t delayValue = 0, bool loop = true) {
        GafAnimation bank = makeBank(1, 2, 1);
        bank.sequences[0].steps[0] = soundStep(9, 1, loop);
        // Replaces the bank served by the base constructor, which has to happen before loadTerrain
        // reads it.
        servePath(kWater, bank);
        tiles.sources.push_back(animated(kWater, 1));
        put(tiles, 2, 3, 1, 1);
        std::string error;
        // A stream of value 0 draws only zeros, so by default the channel has no delay and runs
        // from the first advance.
        EXPECT_TRUE(scene.loadTerrain(tiles, error, randomOf(delayValue, 0))) << error;
    }
};

TEST(SceneTerrain, DelayedChannelsStandStill) {
    SoundFixture f(0x80000000u); // the channel's draw is the second: 2^31 × 1, a 5000 ms delay
    ASSERT_EQ(f.scene.terrainChannels[0].startDelay, 5000u);
    const AnimationCursorState start = f.scene.terrainChannels[0].cursor;
    for (int i = 0; i < 357; ++i) { // 357 × 14 = 4998 ms
        f.scene.advance(14.0, nullptr, -1.0, nullptr, std::nullopt);
    }
    EXPECT_EQ(f.scene.terrainChannels[0].cursor, start);
    // This step takes the clock to 5012 ms, past the delay.
    f.scene.advance(14.0, nullptr, -1.0, nullptr, std::nullopt);
    EXPECT_NE(f.scene.terrainChannels[0].cursor, start);
}

TEST(SceneTerrain, SoundCuesOfACell) {
    SoundFixture f;
    f.scene.nextCueId = 0; // ids never start from 0
    f.scene.advance(14.0, nullptr, -1.0, nullptr, std::nullopt);
    std::vector<SceneSoundCue> cues = f.scene.takeSoundCues();
    ASSERT_EQ(cues.size(), 1u);
    SceneSoundCue start;
    start.owner = kSceneCueTerrainOwner;
    start.bankName = "terrain/anim/water.gaf";
    start.sound = 9;
    start.kind = kSceneCueStart;
    start.emitter = 1;
    // The position comes from the cell: column 2 × 64 and row 3 × 32.
    start.x = 128.0f;
    start.y = 96.0f;
    start.height = 16.0f;
    start.positioned = 1;
    start.loop = 1;
    EXPECT_EQ(cues[0], start);
    EXPECT_EQ(f.scene.cueCount, 0u);

    // While its step runs on, a continuation; when the sound step comes again, a start with the same id.
    f.scene.advance(7.0, nullptr, -1.0, nullptr, std::nullopt);
    // The two advances of 7 use up the sound step's 14 ms: the first yields the continuation, the
    // second moves on to the silent step and yields no cue. The next 14 ms lead back to the sound
    // step.
    f.scene.advance(7.0, nullptr, -1.0, nullptr, std::nullopt);
    f.scene.advance(14.0, nullptr, -1.0, nullptr, std::nullopt);
    cues = f.scene.takeSoundCues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].kind, kSceneCueRunning);
    EXPECT_EQ(cues[0].emitter, 1u);
    EXPECT_TRUE(cues[0].bankName.empty());
    EXPECT_EQ(cues[0].x, 128.0f);
    EXPECT_EQ(cues[1], start);
}

TEST(SceneTerrain, TheStartCuesOfOneTakeAreLimited) {
    TerrainFixture f;
    GafAnimation bank = makeBank(1, 2, 1);
    bank.sequences[0].steps[0] = soundStep(4, 1);
    f.servePath(kWater, bank);
    // With a random value of 0 no cell is delayed, so 257 sounds start in the same advance, one
    // over the limit of 256.
    NativeTileSections tiles = grid(257, 1);
    tiles.sources.push_back(animated(kWater, 1));
    for (int32_t c = 0; c < 257; ++c) {
        put(tiles, c, 0, 0, 1);
    }
    std::string error;
    ASSERT_TRUE(f.scene.loadTerrain(tiles, error, randomOf(0, 0))) << error;
    f.scene.advance(14.0, nullptr, -1.0, nullptr, std::nullopt);
    EXPECT_EQ(f.scene.soundCues.size(), 256u);
    EXPECT_EQ(f.scene.cueCount, 256u);
    // Ids count from 1, so channel 255 has the last one given out, 256.
    EXPECT_EQ(f.scene.terrainChannels[255].cueId, 256u);
    EXPECT_EQ(f.scene.terrainChannels[256].cueId, 0u); // dropped before it took an id
    // Continuations are never counted nor limited.
    f.scene.advance(7.0, nullptr, -1.0, nullptr, std::nullopt);
    // 256 starts plus 256 continuations: the channel whose start was dropped has nothing to
    // continue.
    EXPECT_EQ(f.scene.soundCues.size(), 512u);
    EXPECT_EQ(f.scene.cueCount, 256u);
    const std::vector<SceneSoundCue> cues = f.scene.takeSoundCues();
    EXPECT_EQ(cues.back().kind, kSceneCueRunning);
    // Taking the cues also resets the count, which frees the limit for the next batch.
    EXPECT_EQ(f.scene.cueCount, 0u);
    EXPECT_TRUE(f.scene.soundCues.empty());
}

} // namespace
} // namespace kavel
