// The sample world's first level drawn at 640 x 480: the player's sprite where its picture belongs,
// the raised pillar over it, and a saved render state that draws the same frames after a restore.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "render/gl_window.h"
#include "render/scene/scene_draw.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"
#include "world/records/world_input.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kavel {
namespace {

// Runs a level's world and scene, draws them into a GL window and compares the pixels read back
// with picture data or with a second scene. SampleLevel owns the content and the world; the
// fixture adds a texture for each level tile and draws the tile layers itself, while raised tiles
// come through a callback from the scene. A tick moves the world first and the scenes after it,
// and the first scene reports ended animations back to the world they share. The level must be
// loaded before the tile textures are made, and a scene must go through loadScene before it is
// ticked or drawn.
constexpr const char* kLevelPath = "UNDERGROUND/T1U1.3DG";
// Counts tiles from 0, while level cells count from 1 and keep 0 for an empty cell, so index 4 is
// cell value 5.
constexpr uint64_t kRaisedMiddleIndex = 4; // the height-2 pillar, tile 5

// The store is declared before the reader made from it, so it is destroyed after the reader.
struct SampleLevel {
    ResourceStore store;
    ContentFileReader reader;
    Level level;
    SceneContent content;
    GameWorld world;

    // The store must be open before the reader is made from it, and the reader then fills level,
    // content and world together. A failed ASSERT only leaves this function, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void load() {
        ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << store.error;
        reader = sample_levels::storeReader(store);
        std::string error;
        ASSERT_TRUE(sample_levels::loadLevelInto(reader, kLevelPath, level, content, world, error)) << error;
    }

    // Needs load() first: it reads the content, dereferences world.nativeTiles and starts the
    // terrain from the world's second random state. Banks and terrain are loaded before sync runs
    // over the content.
    void loadScene(SceneRenderer& scene) {
        std::string error;
        ASSERT_TRUE(scene.load(content, reader, error)) << error;
        ASSERT_TRUE(scene.loadTerrain(*world.nativeTiles, error, world.nativeRandoms[1])) << error;
        scene.loadEffectBanks(content);
        ASSERT_TRUE(scene.sync(content, error)) << error;
        // Set before the first tick because that tick calls advance ahead of advancePhase. With
        // the flag still off, advance would move the enemy channels too, and the phases would then
        // move them again.
        scene.phaseDriven = true;
    }

    // Requires a level with a player object, as the optional is dereferenced unchecked.
    ContentPosition player() const { return content.objects[*content.playerObject].position; }
    // Puts the player at the middle of the 640 pixel width. The floor keeps the camera on whole
    // pixels, so tiles do not fall between them: a player at 1000.5 gives 680. Nothing clamps the
    // result, so it can be negative near the level's left edge.
    float cameraX() const { return std::floor(player().x - 320.0f); }
    float cameraY() const { return std::floor(player().y - 240.0f); }
};

struct SampleWorldSceneTest : test::GlWindowTest {
    std::unique_ptr<SampleLevel> sample = std::make_unique<SampleLevel>();
    // Slot i belongs to level tile i, so a cell value v is drawn with slot v - 1.
    std::vector<uint32_t> tileTextures;

    // The level comes first because its tiles are the source of the textures, and the window must
    // be open before any texture is created, as GL calls need a current context.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sample->load());
        openWindow(640, 480);
        for (const LevelTile& tile : sample->level.tiles) {
            GafImage image;
            image.width = static_cast<uint32_t>(tile.width);
            image.height = static_cast<uint32_t>(tile.height);
            image.pixels = tile.pixels;
            // Texels of the tile's key colour become transparent, so a tile drawn later lets the
            // layer below show through.
            image.transparentColor = tile.keyColor;
            tileTextures.push_back(gfx.createImageTexture(image, true));
        }
    }

    // Texture names are freed before the base class tears down, since GL can only delete them
    // while a context is current.
    void TearDown() override {
        for (const uint32_t name : tileTextures) {
            gfx.destroyTexture(name);
        }
        test::GlWindowTest::TearDown();
    }

    void drawTile(int32_t column, int32_t row, uint32_t value) {
        // An empty cell, or a value beyond the tile table, draws nothing. The check also keeps
        // value - 1 from wrapping round at 0.
        if (value == 0 || value > tileTextures.size()) {
            return;
        }
        // Cells are 64 x 32 pixels, so column 10 under a camera at 600 starts at frame pixel 40.
        const float x = static_cast<float>(column * 64) - sample->cameraX();
        const float y = static_cast<float>(row * 32) - sample->cameraY();
        gfx.beginQuads(tileTextures[value - 1], false, nullptr);
        // The corners run top left, top right, bottom right, bottom left, each with its texture
        // coordinate. The quad is one cell in size whatever the picture's own size.
        gfx.emitQuad(x, y, 0, 0, x + 64, y, 1, 0, x + 64, y + 32, 1, 1, x, y + 32, 0, 1);
        gfx.endQuads();
    }

    // One tick in the order of the game's scene animation step, and the rendered frame's pass.
    void tick(std::initializer_list<SceneRenderer*> scenes) {
        GameWorld& world = sample->world;
        const double before = world.clockMs;
        world.tick(1.0f / 60.0f, WorldInput{});
        // The per-channel advance gets the exact elapsed time, while the phases get whole
        // milliseconds. Taking the difference of two floors loses nothing over many ticks: a clock
        // going from 16.7 to 33.4 gives ms 16.7 and whole 17.
        const double ms = world.clockMs - before;
        const double whole = std::floor(world.clockMs) - std::floor(before);
        EnemyAnimationView view;
        // The view holds where the world's origin lies on the frame, which is the camera negated:
        // camera 680 gives -680.
        view.x = -static_cast<int32_t>(sample->cameraX());
        view.y = -static_cast<int32_t>(sample->cameraY());
        view.width = 640;
        view.height = 480;
        // These must equal the grid's own size, because the phases do not walk a grid whose size
        // differs from the view's.
        view.columns = world.cells.width;
        view.rows = world.cells.height;
        view.cells = &world.cells;
        view.sceneShown = 1;
        std::string error;
        bool first = true;
        for (SceneRenderer* scene : scenes) {
            scene->advance(ms, &world.actors, world.clockMs, &world.surprise, world.revision);
            ASSERT_TRUE(scene->sync(sample->content, error)) << error;
            scene->advancePhase(whole, &world.actors, view, EnemyAnimationPhase::Tick);
            // Only the first scene reports back. All scenes play the same actors, so a second
            // report would tell the one world twice about the same ended animation.
            if (first) {
                for (const uint64_t actor : scene->collectExhaustedActors(world.actors)) {
                    world.retireActor(actor);
                }
                for (const auto& [actor, token] : scene->collectFinishedAnimations(world.actors)) {
                    world.noteAnimationFinished(actor, token);
                }
            }
            scene->advancePhase(whole, &world.actors, view, EnemyAnimationPhase::Frame);
            // The returned cues are dropped, as these tests look at pixels only.
            scene->takeSoundCues();
            first = false;
        }
        // Runs once per tick, however many scenes were given, because body graphics belong to the
        // shared world.
        if (scenes.size() > 0) {
            BodyGraphicsView shown{view.x, view.y, 640, 480, false, false};
            world.advanceVisibleBodyGraphics(shown, false);
        }
    }

    // The base layers, then the scene with the raised tiles when asked.
    test::Frame drawFrame(SceneRenderer& scene, bool raised) {
        startFrame(0, 0, 0);
        const Level& level = sample->level;
        // Starts one column and row early, since the cast rounds toward zero and a negative camera
        // would otherwise lose its first cells. Camera 680 gives column 9, and 12 columns cover
        // world pixels 576 to 1343, more than the 680 to 1319 in view. The 17 rows leave the same
        // kind of margin.
        const int32_t c0 = static_cast<int32_t>(sample->cameraX() / 64.0f) - 1;
        const int32_t r0 = static_cast<int32_t>(sample->cameraY() / 32.0f) - 1;
        for (int32_t row = r0; row < r0 + 17; ++row) {
            for (int32_t column = c0; column < c0 + 12; ++column) {
                // Layer 0 goes first so that layer 1 covers it within the cell.
                drawTile(column, row, level.cellValue(0, column, row));
                drawTile(column, row, level.cellValue(1, column, row));
            }
        }
        const ContentPosition p = sample->player();
        // The object index of the content is also the actor index of the world.
        const ActorState& player = sample->world.actors[*sample->content.playerObject];
        // The scene calls this when a raised tile is due, so the tile lands in the right place
        // among the sprites. Tile indices count from 0 here, hence the + 1 for drawTile. With
        // raised off the callback draws nothing and leaves the player uncovered.
        const std::function<void(const ForegroundTile&)> foreground = [&](const ForegroundTile& tile) {
            if (raised) {
                drawTile(tile.column, tile.row, static_cast<uint32_t>(tile.tile) + 1);
            }
        };
        scene.draw(gfx, sample->content, level, sample->cameraX(), sample->cameraY(), p.x, p.y, player.direction, -1,
                   foreground, &sample->world.actors, nullptr, 1.0f, &sample->world.surprise, false,
                   sample->world.revision);
        return read();
    }

    // Gives buildFrame the same camera, player and world values that drawFrame uses, so the sprite
    // list describes the frame just drawn as long as no tick comes between. The arguments point
    // into the sample and do not outlive it.
    SceneDrawArgs drawArgs() const {
        const ContentPosition p = sample->player();
        SceneDrawArgs args;
        args.content = &sample->content;
        args.level = &sample->level;
        args.cameraX = sample->cameraX();
        args.cameraY = sample->cameraY();
        args.playerX = p.x;
        args.playerY = p.y;
        args.playerDirection = sample->world.actors[*sample->content.playerObject].direction;
        args.actors = &sample->world.actors;
        args.surprise = &sample->world.surprise;
        args.revision = sample->world.revision;
        return args;
    }

    // Nine in ten of the opaque texels of the player's body picture show in the frame where the
    // frame data places the body: nothing was drawn over it.
    void expectPlayerBodyShown(SceneRenderer& scene, const test::Frame& drawn) {
        const SceneDrawArgs args = drawArgs();
        SceneFrame frame;
        scene.buildFrame(args, frame);
        ASSERT_TRUE(scene.playerCentre);
        const auto [cx, cy] = *scene.playerCentre;
        // The body: a picture of the player's own bank centred on the stored centre.
        const uint64_t player = *sample->content.playerObject;
        ASSERT_LT(player, scene.actorChannels.size());
        // The body's bank comes from a channel that is neither detached nor secondary; if several
        // qualify, the last one wins.
        const SceneBank* bank = nullptr;
        for (const uint64_t channel : scene.actorChannels[player]) {
            if (scene.channels[channel].detached == 0 && scene.channels[channel].secondary == 0) {
                bank = scene.channels[channel].bank;
            }
        }
        ASSERT_NE(bank, nullptr);
        // The list size stands for "not found" and is asserted against after the loop. Sprites and
        // commands share one index, and a later match replaces an earlier one.
        size_t body = frame.sprites.size();
        for (size_t i = 0; i < frame.sprites.size(); ++i) {
            const SceneSprite& s = frame.sprites[i];
            const bool covers = s.left <= cx && cx < s.right && s.top <= cy && cy < s.bottom;
            // One pixel of slack allows for odd picture sizes: edges 100 and 141 have their middle
            // at 120.5, which still matches a centre of 120.
            const bool centred =
                std::abs((s.left + s.right) / 2 - cx) <= 1.0f && std::abs((s.top + s.bottom) / 2 - cy) <= 1.0f;
            if (frame.commands[i].bank == bank && (s.key & 3) == 0 && covers && centred) {
                body = i;
            }
        }
        ASSERT_LT(body, frame.sprites.size());
        const SceneDrawCommand& command = frame.commands[body];
        const GafImage& picture = command.bank->animation.images[command.image];
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(convertGafImageToRgba(picture, rgba));
        // Sprite edges are in world pixels; taking the camera off gives frame pixels.
        const int left = static_cast<int>(frame.sprites[body].left - args.cameraX);
        const int top = static_cast<int>(frame.sprites[body].top - args.cameraY);
        size_t opaque = 0;
        size_t matching = 0;
        for (uint32_t y = 0; y < picture.height; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                const uint8_t* texel = &rgba[(y * picture.width + x) * 4];
                // A transparent texel shows whatever lies behind it and proves nothing, so it is
                // left out of both counts, like texels left of or above the frame.
                if (texel[3] == 0 || left + static_cast<int>(x) < 0 || top + static_cast<int>(y) < 0) {
                    continue;
                }
                ++opaque;
                const int px = left + static_cast<int>(x);
                const int py = top + static_cast<int>(y);
                // A texel matches when red, green and blue are each within 2 of the picture, which
                // absorbs rounding in drawing and reading back.
                matching += std::abs(drawn.at(px, py, 0) - texel[0]) <= 2 &&
                                    std::abs(drawn.at(px, py, 1) - texel[1]) <= 2 &&
                                    std::abs(drawn.at(px, py, 2) - texel[2]) <= 2
                                ? 1
                                : 0;
            }
        }
        // Without a minimum, an empty picture would pass the next check as 0 >= 0.
        ASSERT_GT(opaque, 20u);
        // The nine tenths are kept in whole numbers: 90 of 100 gives 900 >= 900 and passes, 89
        // gives 890 and fails.
        EXPECT_GE(matching * 10, opaque * 9) << matching << " of " << opaque;
    }
};

TEST_F(SampleWorldSceneTest, PlayerPillarAndRoundTrip) {
    auto scene = std::make_unique<SceneRenderer>();
    ASSERT_NO_FATAL_FAILURE(sample->loadScene(*scene));
    // Half a second of game time, so the scene is compared in mid-run and not in its freshly
    // loaded state.
    for (int i = 0; i < 30; ++i) {
        ASSERT_NO_FATAL_FAILURE(tick({scene.get()}));
    }
    const ContentPosition p = sample->player();
    // Confirms from level data that the pillar covers the player's cell, so a wrong colour further
    // down points to the drawing and not to the level.
    const auto occluding = findOccludingForegroundTile(sample->level, p.x, p.y);
    EXPECT_TRUE(occluding.first);
    EXPECT_EQ(occluding.second, kRaisedMiddleIndex);

    // The player's body, as the frame data places it, shows its picture's texels.
    const test::Frame plain = drawFrame(*scene, false);
    ASSERT_NO_FATAL_FAILURE(expectPlayerBodyShown(*scene, plain));
    const SceneDrawArgs args = drawArgs();

    // With the raised tiles the pillar over the player's cell is drawn over it.
    const test::Frame raised = drawFrame(*scene, true);
    // Samples a point 24 pixels right and 3 down from the corner of the player's cell. With the
    // player at x 1000 the cell starts at 960, the point is 984, and camera 680 puts it at frame
    // column 304.
    const int pillarX = static_cast<int>(std::floor(p.x / 64.0f)) * 64 + 24 - static_cast<int>(args.cameraX);
    const int pillarY = static_cast<int>(std::floor(p.y / 32.0f)) * 32 + 3 - static_cast<int>(args.cameraY);
    EXPECT_NEAR(raised.at(pillarX, pillarY, 0), 181, 2);
    EXPECT_NEAR(raised.at(pillarX, pillarY, 1), 156, 2);
    EXPECT_NEAR(raised.at(pillarX, pillarY, 2), 115, 2);

    // Captured, restored into a freshly loaded scene, both draw the same frames for 60 more ticks.
    const SceneRenderSnapshot saved = scene->captureRenderState();
    auto restored = std::make_unique<SceneRenderer>();
    // The saved state goes onto a scene that already has its banks and terrain, so loading comes
    // before the restore.
    ASSERT_NO_FATAL_FAILURE(sample->loadScene(*restored));
    std::string error;
    ASSERT_TRUE(restored->restoreRenderState(saved, error)) << error;
    int differing = 0;
    for (int i = 0; i < 60; ++i) {
        // Both scenes follow one world, so only render state can make them differ. The original
        // stands first and is the one that reports to the world.
        ASSERT_NO_FATAL_FAILURE(tick({scene.get(), restored.get()}));
        const test::Frame a = drawFrame(*scene, true);
        const test::Frame b = drawFrame(*restored, true);
        // Frames are compared byte for byte, without tolerance, and counted so that a failure
        // tells how many of the 60 differ.
        differing += a.rgba == b.rgba ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
    // Done while the window is still open, before TearDown.
    scene->clear(gfx);
    restored->clear(gfx);
}

// The saving pad lies in the floor: the vehicle standing on it is drawn over it, whole.
TEST_F(SampleWorldSceneTest, TheVehicleStandsOverTheSavingPad) {
    const SceneContent& content = sample->content;
    // The list size stands for "no pad found" and is asserted against after the loop.
    size_t pad = content.objects.size();
    for (size_t i = 0; i < content.objects.size(); ++i) {
        const uint32_t cls = content.objects[i].classIndex;
        // The class index is checked against the class list before it is used.
        if (cls < content.classes.size() && content.classes[cls].name == "Saving-Plot") {
            pad = i;
        }
    }
    ASSERT_LT(pad, content.objects.size());
    // On whole pixels, where the body's texels fall on the frame's pixels one to one.
    const ContentPosition padAt = content.objects[pad].position;
    const ContentPosition spot{std::floor(padAt.x), std::floor(padAt.y)};
    // Moves the player in the world before the scene is loaded, so no scene state from the old
    // place exists.
    sample->world.placePlayer(spot.x, spot.y);
    auto scene = std::make_unique<SceneRenderer>();
    ASSERT_NO_FATAL_FAILURE(sample->loadScene(*scene));
    for (int i = 0; i < 10; ++i) {
        ASSERT_NO_FATAL_FAILURE(tick({scene.get()}));
    }
    // The position is taken again after ten ticks, because the pixel checks below assume that the
    // player is still on the pad.
    ASSERT_NEAR(sample->player().x, spot.x, 1.0f);
    ASSERT_NEAR(sample->player().y, spot.y, 1.0f);

    // The pad is drawn, beneath the vehicle's body.
    const test::Frame frame = drawFrame(*scene, true);
    const int padX = static_cast<int>(spot.x - sample->cameraX());
    const int padY = static_cast<int>(spot.y - sample->cameraY());
    size_t padPixels = 0;
    // Looks at 48 x 32 pixels around the pad's position and counts those with strong green and
    // little red. More than 50 of the 1536 must show around the vehicle.
    for (int dy = -16; dy < 16; ++dy) {
        for (int dx = -24; dx < 24; ++dx) {
            padPixels += frame.at(padX + dx, padY + dy, 1) >= 140 && frame.at(padX + dx, padY + dy, 0) <= 40 ? 1 : 0;
        }
    }
    EXPECT_GT(padPixels, 50u);
    // The count above shows that the pad was drawn; this shows that it did not cover the body.
    ASSERT_NO_FATAL_FAILURE(expectPlayerBodyShown(*scene, frame));
    scene->clear(gfx);
}

} // namespace
} // namespace kavel
