// The frame as data: which entries each channel pushes, their colours, glow copies, trails, the
// turning time-warp overlay, the surprise orbits, the passes and culling, without GL.

#include "render/scene/scene_draw.h"
#include "scene_fixture.h"
#include "world/math/directions.h"
#include "world/math/iso_geometry.h"

#include "content/level.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

// A 20 x 20 level without raised tiles, the player at (100, 100) and a few other roles.
struct DrawFixture : SceneFixture {
    Level level;
    SceneFrame frame;
    SurpriseState surprise;

    DrawFixture() {
        level.width = 20;
        level.height = 20;
        // Two layers of 20 × 20 = 400 cells, all zero. The size of each layer must match width ×
        // height.
        level.layers.assign(2, std::vector<uint32_t>(400, 0));
        addClass("Hero", "player", "HERO.GAF", 3,
                 {textAssign("shadow-gaf", {"HSHADOW.GAF"}), textAssign("shadow-index", {"1"}),
                  textBlock("Thrust", {}, {textAssign("Max", {"10"})})});
        addClass("Gun", "turret", "GUN.GAF", 1);
        addClass("Tank", "tank", "GUN.GAF", 1);
        addClass("Maker", "staticgen", "CRATE.GAF", 1,
                 {textAssign("shadow-gaf", {"CRATE.GAF"}), textAssign("shadow-index", {"1"})});
        addClass("Crate", "thing", "CRATE.GAF", 1);
        addClass("Pebble", "thing", "CRATE.GAF", 1, {textAssign("is-detail", {"true"})});
        // The order of these calls fixes the object numbers in the trailing comments. The tests
        // use them both as channel owners in kindsOf and as indexes into actors, so a new object
        // belongs at the end.
        set.addObject("Hero", 100, 100, "player"); // 0
        set.addObject("Gun", 200, 100);            // 1
        set.addObject("Tank", 300, 100);           // 2
        set.addObject("Maker", 400, 100);          // 3
        set.addObject("Crate", 150, 200);          // 4
        set.addObject("Pebble", 250, 200);         // 5
        GafAnimation hero = makeBank(25, 48);
        // Every step of a makeBank bank shows picture 0, so replacing that one picture changes the
        // whole animation. The 24 pixels are 6 × 4, and the offsets of half that size centre the
        // picture on the player's position.
        hero.images[0] = gafImageFromPixels(6, 4, std::vector<uint16_t>(24, 0x1234));
        hero.images[0].xOffset = -3;
        hero.images[0].yOffset = -2;
        serve("HERO.GAF", hero);
        serve("HSHADOW.GAF", makeBank(5, 48));
        serve("GUN.GAF", makeBank(25, 24));
        serve("CRATE.GAF", makeBank(2, 2));
        // Loading comes last because it reads the classes, the objects and the served files as
        // they stand at this moment.
        loadOrFail();
    }

    // Gives a fresh set of arguments for a test to vary for one pass. The pointers lead back into
    // the fixture, so a later change to actors or surprise still reaches the next build, and the
    // fixture must outlive the arguments.
    SceneDrawArgs args() {
        SceneDrawArgs a;
        a.content = &content;
        a.level = &level;
        a.playerX = 100.0f;
        a.playerY = 100.0f;
        a.actors = &actors;
        a.surprise = &surprise;
        return a;
    }

    void build(const SceneDrawArgs& a) { scene.buildFrame(a, frame); }
    void build() { build(args()); }

    // Lists one object's entry kinds in the order they were pushed. Detached channels are left
    // out, and ghosts selects either the glow copies or the ordinary entries, not both.
    std::vector<uint32_t> kindsOf(uint64_t owner, bool ghosts = false) const {
        std::vector<uint32_t> out;
        for (const DrawEntry& entry : frame.entries) {
            if (entry.channel->owner == owner && entry.channel->detached == 0 && entry.ghost == ghosts) {
                out.push_back(entry.kind);
            }
        }
        return out;
    }

    // The commands of the sprites whose key lies in the given sort row band.
    std::vector<size_t> spritesNear(float x, float y) const {
        // Collects the sprites whose box contains the point. Left and top edges count as inside,
        // right and bottom as outside, so a 1 x 1 sprite at (150, 200) is hit by (150.5, 200.5)
        // but not by (151, 200). The indexes rise in push order and serve for frame.commands too.
        std::vector<size_t> out;
        for (size_t i = 0; i < frame.sprites.size(); ++i) {
            if (frame.sprites[i].left <= x && x < frame.sprites[i].right && frame.sprites[i].top <= y &&
                y < frame.sprites[i].bottom) {
                out.push_back(i);
            }
        }
        return out;
    }
};

TEST(SceneDraw, EntryKindsPerChannelInOrder) {
    DrawFixture f;
    f.surprise.type = 16; // time warp
    f.surprise.started = true;
    f.build();
    // Whole vectors are compared, so a changed order or a doubled entry fails as well as a missing
    // one. Kind 0 is the body, the one entry that the plain crate has.
    EXPECT_EQ(f.kindsOf(0), (std::vector<uint32_t>{3, 0, 4, 5, 7}));
    EXPECT_EQ(f.kindsOf(1), (std::vector<uint32_t>{8, 0}));
    EXPECT_EQ(f.kindsOf(2), (std::vector<uint32_t>{9, 0}));
    EXPECT_EQ(f.kindsOf(3), (std::vector<uint32_t>{0, 6}));
    EXPECT_EQ(f.kindsOf(4), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(f.kindsOf(0, true).empty());
    // Every sprite has its command, and the order lists each sprite once.
    EXPECT_EQ(f.frame.sprites.size(), f.frame.commands.size());
    EXPECT_EQ(f.frame.order.size(), f.frame.sprites.size());
}

TEST(SceneDraw, GlowCopiesAndColours) {
    DrawFixture f;
    f.surprise.tripleFireLevel = 100.0f;
    SceneDrawArgs a = f.args();
    // Direction 3 puts the copies at 3 + 6 = 9 and at 3 - 6 = -3, which wraps to 21 on a circle of
    // 24: a quarter turn to either side.
    a.playerDirection = 3;
    f.build(a);
    // Both copies of a kind stand next to each other, rather than one full set of kinds following
    // the other.
    EXPECT_EQ(f.kindsOf(0, true), (std::vector<uint32_t>{3, 3, 0, 0, 4, 4, 5, 5}));
    const Vec2 left = isoDirectionStep(21, 100.0f);
    const Vec2 right = isoDirectionStep(9, 100.0f);
    std::vector<float> alphas;
    for (const DrawEntry& entry : f.frame.entries) {
        // The list checked above already proves that body copies exist, so this loop cannot pass
        // by finding nothing. It has no owner filter: a copy of another object's body would have
        // to lie at these offsets too.
        if (entry.ghost && entry.kind == 0 && entry.channel->detached == 0) {
            EXPECT_TRUE((entry.offsetX == left.x && entry.offsetY == left.y) ||
                        (entry.offsetX == right.x && entry.offsetY == right.y));
        }
    }
    // The body drawn at each copy's offset at alpha 0.5 (blend mode 3); the player itself opaque.
    for (const Vec2 offset : {left, right}) {
        // Several sprites may cover the point. The last hit is the one pushed last, which is taken
        // as the body.
        const std::vector<size_t> hits = f.spritesNear(100.0f + offset.x, 100.0f + offset.y);
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(f.frame.commands[hits.back()].alpha, 0.5f);
        // The low byte of the flags holds the blend mode; the mask drops the other bits.
        EXPECT_EQ(f.frame.commands[hits.back()].flags & 0xFF, 3u);
    }

    struct Case {
        const char* what;
        std::function<void(DrawFixture&)> setup;
        float alpha;
        float red;
        float green;
        uint32_t mode;
    };
    // The expected alphas are whole numbers over 256. At level 40 a value just under 0.8 × 255 =
    // 204 is cut to 203. Level 10 expects 63, the cut of 0.25 × 255 = 63.75 and more than the 51
    // that 10 × 0.02 would give, so low levels do not follow the same slope. For the drone, 145 ms
    // hold ten steps of 14 ms with 5 ms left over. Tinted cases keep alpha 1 and use mode 1.
    const std::vector<Case> cases = {
        {"plain", [](DrawFixture&) {}, 1.0f, 0.0f, 0.0f, 0},
        {"fading at 10", [](DrawFixture& d) { d.actors[0].fading = true, d.actors[0].fadeLevel = 10.0f; },
         63.0f / 256.0f, 0.0f, 0.0f, 3},
        // 0.02 in single precision makes 40 × 0.02 fall just short of 0.8.
        {"fading at 40", [](DrawFixture& d) { d.actors[0].fading = true, d.actors[0].fadeLevel = 40.0f; },
         203.0f / 256.0f, 0.0f, 0.0f, 3},
        {"invisible drone after 10 steps",
         [](DrawFixture& d) { d.surprise.type = 14, d.surprise.started = true, d.surprise.remainingMs = 16000.0f - 145.0f; },
         198.0f / 256.0f, 0.0f, 0.0f, 3},
        {"hit flash over its limit", [](DrawFixture& d) { d.actors[0].hitTimerMs = 900.0f; }, 1.0f, 125.0f / 255.0f, 0.0f, 1},
        {"shield glow", [](DrawFixture& d) { d.actors[0].shieldGlow = 0.5f; }, 1.0f, 0.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's fade, timer or surprise out of the next.
        DrawFixture g;
        c.setup(g);
        g.build();
        const std::vector<size_t> hits = g.spritesNear(100.0f, 100.0f);
        ASSERT_FALSE(hits.empty()) << c.what;
        const SceneDrawCommand& body = g.frame.commands[hits.back()];
        // Exact comparison works here because a small whole number divided by 256 has no rounding
        // error in a float.
        EXPECT_EQ(body.alpha, c.alpha) << c.what;
        EXPECT_EQ(body.tintRed, c.red) << c.what;
        EXPECT_EQ(body.tintGreen, c.green) << c.what;
        EXPECT_EQ(body.flags & 0xFF, c.mode) << c.what;
    }
}

TEST(SceneDraw, PlayerCentreAndForcedPicture) {
    DrawFixture f;
    f.build();
    // The centre is optional, so it is checked before the test dereferences it.
    ASSERT_TRUE(f.scene.playerCentre);
    // The 6 x 4 picture's origin is (-3, -2): its box is (97, 98)..(103, 102).
    EXPECT_EQ(*f.scene.playerCentre, (std::pair{100.0f, 100.0f}));
    SceneDrawArgs a = f.args();
    // Object 0 is still placed at x = 100. A centre at 120 shows that the player is drawn from the
    // arguments and not from its place in the level.
    a.playerX = 120.0f;
    a.forcedImage = 5; // not in the bank: ignored
    f.build(a);
    EXPECT_EQ(*f.scene.playerCentre, (std::pair{120.0f, 100.0f}));
}

TEST(SceneDraw, TrailsDrawAlongTheirLength) {
    DrawFixture f;
    // The trail starts at (115, 200) and the crate stands at x = 150, which gives the length of
    // 35. The third value is the spacing.
    f.actors[4].createTrail = CreateTrail{115.0f, 200.0f, 10.0f};
    f.build();
    std::vector<float> lefts;
    for (size_t i = 0; i < f.frame.sprites.size(); ++i) {
        // The row and the x range keep the crate's trail and shut out the pebble, which shares the
        // row at x = 250.
        if (f.frame.sprites[i].top == 200.0f && f.frame.sprites[i].left < 160.0f && f.frame.sprites[i].left >= 100.0f) {
            lefts.push_back(f.frame.sprites[i].left);
        }
    }
    // 35 pixels at 10: three points, k = 3, 2, 1, at the start + trunc(k × 35 / 3).
    EXPECT_EQ(lefts, (std::vector<float>{150.0f, 138.0f, 126.0f}));

    f.actors[4].createTrail = CreateTrail{115.0f, 200.0f, 0.0001f}; // 350,000 points: nothing
    f.build();
    // The point lies on the crate's own place, so a trail with too many points leaves out the
    // crate's usual picture as well.
    EXPECT_TRUE(f.spritesNear(150.5f, 200.5f).empty());
}

TEST(SceneDraw, TimeWarpTurnsWithTheEffectClock) {
    DrawFixture f;
    f.surprise.type = 16;
    f.surprise.started = true;
    // The fraction must not show in the result. At 90 degrees per 250, another 0.9 would turn the
    // picture about 0.3 degrees further and shift a far corner by about 0.01, well beyond the
    // tolerance of 1e-4.
    f.scene.worldClock = 250.9; // 90 degrees
    f.build();
    const auto rotated = std::find_if(f.frame.commands.begin(), f.frame.commands.end(),
                                      [](const SceneDrawCommand& c) { return c.rotated; });
    ASSERT_NE(rotated, f.frame.commands.end());
    // A sprite and its command share one index, so the command's position finds its box.
    const SceneSprite& box = f.frame.sprites[static_cast<size_t>(rotated - f.frame.commands.begin())];
    // The 1 x 1 picture at double size turned a quarter: (u, v) goes to (-v, u).
    const std::array<float, 8> expected = {100, 100, 100, 102, 98, 102, 98, 100};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(rotated->corners[i], expected[i], 1e-4) << i;
    }
    // The box spans the smallest and largest turned corner, so it lies to the left of the anchor
    // and not around it.
    EXPECT_NEAR(box.left, 98.0f, 1e-4);
    EXPECT_NEAR(box.right, 100.0f, 1e-4);
    EXPECT_NEAR(box.top, 100.0f, 1e-4);
    EXPECT_NEAR(box.bottom, 102.0f, 1e-4);
}

TEST(SceneDraw, SurpriseOrbits) {
    struct Case {
        int32_t type;
        size_t slot;
        size_t sprites;
        float radius;
    };
    for (const Case c : {Case{18, 1, 3, 32.0f}, Case{12, 6, 5, 32.0f}, Case{9, 0, 5, 24.0f}}) {
        DrawFixture f;
        // The slot is filled by hand because the level has no orbit classes. The crate's bank is
        // already loaded, so its 1 x 1 picture can be drawn at once.
        f.scene.orbitBanks[c.slot] = {SceneFixture::dataPath("CRATE.GAF"), 1};
        f.surprise.type = c.type;
        f.surprise.started = true;
        f.surprise.remainingMs = surpriseDurationMs(c.type); // t = 0
        f.build();
        const Vec2 first = projectToView(c.radius, 0.0f);
        for (size_t j = 0; j < c.sprites; ++j) {
            // The copies share the full circle evenly: 120 degrees apart for three, 72 for five.
            // The added 0.5 below aims at the middle of the 1 x 1 picture.
            const float angle = static_cast<float>(j) * 2.0f * 3.14159265f / static_cast<float>(c.sprites);
            const Vec2 p = projectToView(c.radius * std::cos(angle), c.radius * std::sin(angle));
            EXPECT_EQ(f.spritesNear(100.0f + p.x + 0.5f, 100.0f + p.y + 0.5f).size(), 1u) << c.type << " copy " << j;
        }
        // Halfway between copies 0 and 1, at 60 or 36 degrees, nothing may be drawn. A ring with
        // twice as many copies would pass the loop above but fail here.
        const Vec2 extra = projectToView(c.radius * std::cos(3.14159265f / static_cast<float>(c.sprites)),
                                         c.radius * std::sin(3.14159265f / static_cast<float>(c.sprites)));
        EXPECT_TRUE(f.spritesNear(100.0f + extra.x + 0.5f, 100.0f + extra.y + 0.5f).empty()) << c.type;
        // The player-only pass draws no orbit.
        SceneDrawArgs a = f.args();
        a.playerOnly = true;
        f.build(a);
        EXPECT_TRUE(f.spritesNear(100.0f + first.x, 100.0f + first.y).empty()) << c.type;
    }
}

TEST(SceneDraw, PassesAndSwitches) {
    DrawFixture f;
    f.surprise.type = 5; // no light: the first pass omits the player, the second draws it alone
    f.surprise.started = true;
    f.build();
    EXPECT_TRUE(f.spritesNear(100.0f, 100.0f).empty());
    EXPECT_FALSE(f.spritesNear(150.5f, 200.5f).empty());
    SceneDrawArgs a = f.args();
    a.playerOnly = true;
    f.build(a);
    EXPECT_FALSE(f.spritesNear(100.0f, 100.0f).empty());
    EXPECT_TRUE(f.spritesNear(150.5f, 200.5f).empty());

    // A second fixture has no surprise running, so the switch alone decides whether the pebble,
    // the one class marked as a detail, is drawn. It takes effect at the next build without a
    // reload.
    DrawFixture g;
    g.build();
    EXPECT_FALSE(g.spritesNear(250.5f, 200.5f).empty());
    g.scene.groundDetails = false;
    g.build();
    EXPECT_TRUE(g.spritesNear(250.5f, 200.5f).empty());
}

TEST(SceneDraw, TerrainWindowAndEmptyPictures) {
    DrawFixture f;
    GafAnimation water = makeBank(1, 2, 1);
    // Step 1 has a picture and step 2 has none, so the cursor's position alone decides whether the
    // tile shows.
    water.sequences[0].steps[1].image = kGafNoImage;
    f.servePath("TERRAIN/WATER.GAF", water);
    NativeTileSections tiles;
    tiles.width = 2;
    tiles.height = 2;
    NativeTileSource source;
    source.sourceKind = kNativeSourceAnim;
    source.terrainKind = 15;
    source.flags = kNativeFlagAnimated;
    source.resolvedPath = "TERRAIN/WATER.GAF";
    source.animationNumber = 1;
    // Source 0 is a blank filler, so that 0 in the cells can mean no animation. Only the first
    // cell names source 1.
    tiles.sources.emplace_back();
    tiles.sources.push_back(std::move(source));
    tiles.cells = {1, 0, 0, 0};
    std::string error;
    ASSERT_TRUE(f.scene.loadTerrain(tiles, error, {})) << error;
    SceneRenderer::TerrainChannel& channel = f.scene.terrainChannels.at(0);
    // Step numbers count from 1. The flags from loading are kept; only the position and the time
    // are set.
    channel.cursor = {1, channel.cursor.flags, 14.0};

    SceneDrawArgs a = f.args();
    a.cameraX = -100.0f;
    a.cameraY = -100.0f;
    f.build(a);
    // The lambda reads the frame by reference, so each call counts the terrain sprites of the
    // latest build.
    const auto terrain = [&f] {
        return std::count_if(f.frame.sprites.begin(), f.frame.sprites.end(),
                             [](const SceneSprite& s) { return (s.key & 3) == 2; });
    };
    ASSERT_EQ(terrain(), 1);
    EXPECT_EQ(f.frame.sprites[0].key, 2); // row 0, kind 15: (128 × 0 + 0) | 2
    // The second step has no picture: nothing drawn, the cursor still runs.
    channel.cursor = {2, channel.cursor.flags, 14.0};
    f.build(a);
    EXPECT_EQ(terrain(), 0);
    // The clock is set far ahead so that the step is surely due. The cursor leaves step 2, the
    // last one, and returns to the loop target 1.
    f.scene.terrainClock = 1e6;
    f.scene.stepTerrainChannel(14.0, channel);
    EXPECT_EQ(channel.cursor.number, 1u);
    f.build(a);
    EXPECT_EQ(terrain(), 1);
    // The cursor stands on the step that was drawn just before, so a count of 0 can come only from
    // the switch.
    f.scene.groundDetails = false;
    f.build(a);
    EXPECT_EQ(terrain(), 0);
}

TEST(SceneDraw, SequenceBounds) {
    GafAnimation bank = makeBank(3, 2);
    bank.images[0] = gafImageFromPixels(4, 2, std::vector<uint16_t>(8, 1));
    bank.images[0].xOffset = -2;
    bank.images[0].mirroredXOffset = 1;
    bank.sequences[0].steps[0].x = 5;
    bank.sequences[0].steps[1].flags = kGafStepMirrorX;
    bank.sequences[0].steps[1].x = 3;
    // The bank has a single picture, so index 7 makes sequence 2 invalid as a whole. Sequence 3
    // differs: its steps ask for no picture, which is valid but empty.
    bank.sequences[1].steps[1].image = 7;
    bank.sequences[2].steps[0].image = kGafNoImage;
    bank.sequences[2].steps[1].image = kGafNoImage;
    const SequenceBounds bounds = computeSequenceBounds(bank, 1);
    EXPECT_EQ(bounds.valid, 1);
    EXPECT_EQ(bounds.nonEmpty, 1);
    // Mirroring negates the step's x, so 3 counts as -3, and takes the mirrored origin 1 in place
    // of -2.
    EXPECT_EQ(bounds.minOffsetX, -3);
    EXPECT_EQ(bounds.maxOffsetX, 5);
    EXPECT_EQ(bounds.minOriginX, -2);
    EXPECT_EQ(bounds.maxOriginX, 1);
    EXPECT_EQ(bounds.maxWidth, 4);
    EXPECT_EQ(computeSequenceBounds(bank, 2).valid, 0);
    const SequenceBounds empty = computeSequenceBounds(bank, 3);
    EXPECT_EQ(empty.nonEmpty, 0);

    // The box spans x - 5 .. x + 10 and y .. y + 2 at altitude 0.
    struct Case {
        SequenceBounds bounds;
        float x;
        float y;
        float width;
        bool offscreen;
    };
    // The box follows from -3 - 2 = -5 and 5 + 1 + 4 = 10. It is wider than the pictures, which
    // cover x - 2 .. x + 7, so it errs towards drawing. Touching an edge counts as outside: 645 -
    // 5 = 640 and -2 + 2 = 0 are both culled, while -9.5 + 10 = 0.5 is kept. Without usable
    // bounds, a view width or a real position nothing is culled, but an empty sequence is.
    const Case cases[] = {
        {bounds, 100, 100, 640, false}, {bounds, -10.5f, 100, 640, true}, {bounds, -9.5f, 100, 640, false},
        {bounds, 645, 100, 640, true},  {bounds, 100, -2, 640, true},    {bounds, 100, 100, 0, false},
        {empty, 100, 100, 640, true},   {computeSequenceBounds(bank, 2), -1000, 100, 640, false},
        {bounds, NAN, 100, 640, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSequenceOffscreen(c.bounds, c.x, c.y, 0, 0, c.width, 480, 0), c.offscreen) << c.x << ", " << c.y;
    }
}

} // namespace
} // namespace kavel
