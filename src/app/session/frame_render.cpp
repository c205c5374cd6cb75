/*
 * Draws one frame by picking a single path in a fixed order: picture screen, terminal, level-end
 * still, text screen, exit sequence, menu, and last the live game view. The paths share a logical
 * view of at least 640x480, with the classic 640x480 frame centred in it through a pushed GL
 * translation. The game view first derives app.viewOrigin from the interpolated player position,
 * and the tile drawing subtracts that origin, so it must be set before the map or the scene is
 * drawn. Drawing also changes state: it uses up pending animation steps, collects sound cues and
 * captures the level-end still.
 */
#include "app/session/frame_render.h"

#include "app/input/aim_assist.h"
#include "app/app.h"
#include "app/program/application.h"
#include "app/input/key_names.h"
#include "app/menus/menu_panels.h"
#include "app/menus/options_page.h"
#include "app/screens/overlays.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/session/screen_helpers.h"
#include "app/screens/screens.h"
#include "render/scene/draw_order.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <GL/gl.h>
#include <SDL.h>

namespace kavel {

namespace {

// Each atlas cell is 66 x 34 texels and holds a 64 x 32 tile with a one-texel border on every
// side. These numbers must match the layout buildTileAtlas writes, or tiles are cut from the wrong
// place.
constexpr int32_t kAtlasCellsPerRow = 32;
constexpr float kAtlasCellWidth = 66.0f;
constexpr float kAtlasCellHeight = 34.0f;
constexpr float kAtlasTileWidth = 64.0f;
constexpr float kAtlasTileHeight = 32.0f;
// Remaining countdown, in milliseconds, from which render shows the captured still instead of
// drawing the live level.
constexpr double kLevelEndStillMs = 2500.0;
constexpr int32_t kNoLightSurprise = 5;
constexpr int32_t kHudMapAspect = 2; // 4:3 while the map is open
constexpr int kOptionsEditName = 5;

// These menu pages get no save thumbnail and no sweep, and their pointer is a plain triangle
// instead of the HUD's menu pointer.
bool debugPage(int page) {
    return page == 6 || page == 7 || page == 8 || page == 11;
}

// One 64 x 32 tile of the atlas (0-based index) at a view position.
void emitAtlasTile(const App& app, Gfx& gfx, uint32_t index, float x, float y) {
    // The atlas size is zero until a level has been committed, so the floor of 1 keeps the
    // divisions below finite.
    const float width = static_cast<float>(std::max(app.foregroundWidth, 1));
    const float height = static_cast<float>(std::max(app.foregroundHeight, 1));
    // Index 33 gives column 1 and row 1, so its picture starts at texel (67, 35): one whole cell
    // plus the one-texel border in each direction.
    const float column = static_cast<float>(index % kAtlasCellsPerRow);
    const float row = static_cast<float>(index / kAtlasCellsPerRow);
    const float u0 = (kAtlasCellWidth * column + 1.0f) / width;
    const float v0 = (kAtlasCellHeight * row + 1.0f) / height;
    const float u1 = u0 + kAtlasTileWidth / width;
    const float v1 = v0 + kAtlasTileHeight / height;
    gfx.emitQuad(x, y, u0, v0, x + kAtlasTileWidth, y, u1, v0, x + kAtlasTileWidth, y + kAtlasTileHeight, u1, v1, x,
                 y + kAtlasTileHeight, u0, v1);
}

// A texture over a rectangle; bottomUp for pictures copied from the framebuffer.
void drawTextureQuad(Gfx& gfx, uint32_t texture, float x0, float y0, float x1, float y1, bool bottomUp) {
    // OpenGL stores a framebuffer copy with its bottom row at v = 0, while uploaded pictures here
    // have their top row there. Swapping the two v values keeps both kinds upright.
    const float top = bottomUp ? 1.0f : 0.0f;
    const float bottom = bottomUp ? 0.0f : 1.0f;
    gfx.beginQuads(texture, false, nullptr);
    gfx.emitQuad(x0, y0, 0.0f, top, x1, y0, 1.0f, top, x1, y1, 1.0f, bottom, x0, y1, 0.0f, bottom);
    gfx.endQuads();
}

// Moves, and optionally scales, everything drawn during its lifetime. The constructor pushes the
// modelview matrix and the destructor pops it, so the enclosing block sets how far the shift
// reaches and nested instances unwind in the right order. Copying is deleted because a copy would
// pop the matrix a second time.
struct Translation {
    Translation(float x, float y, float scale = 1.0f) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        if (scale != 1.0f) {
            glScalef(scale, scale, 1.0f);
        }
    }
    ~Translation() {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;
};

// The player object's position between the last two ticks, when the tick recorded one.
std::pair<float, float> interpolatedObject(const App& app, uint64_t object, float alpha) {
    // An object index outside the content falls back to a default position, and an object without
    // a recorded previous position is shown at its current one, without interpolation.
    const ContentPosition now = object < app.content.objects.size() ? app.content.objects[object].position
                                                                   : ContentPosition{};
    if (object >= app.previousPositions.size()) {
        return {now.x, now.y};
    }
    const Vec2 before = app.previousPositions[object];
    return interpolatePosition({before.x, before.y}, {now.x, now.y}, alpha);
}

bool playerVisibleAndAlive(const App& app) {
    const uint64_t player = app.world.player;
    if (player >= app.world.actors.size()) {
        return false;
    }
    const ActorState& actor = app.world.actors[player];
    return actor.visible != 0 && actor.energy > 0.0f;
}

// Hides the system pointer whenever the game draws its own crosshair, a menu page is open or a
// screen is up. With the crosshair option off it is hidden during play too, but returns once the
// map or the inventory is open.
void showSystemCursor(App& app, bool crosshairShown) {
    const bool mapClosedInGameWithoutCrosshair =
        !app.options.crosshair && app.sceneReady && !app.world.automapOpen && !app.inventory.open;
    const bool show = !crosshairShown && app.menu.page == 0 && app.screen.kind == kScreenNone &&
                      !mapClosedInGameWithoutCrosshair;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The frame's colour buffer into the still picture the level end fades out.
void copyLevelEndStill(App& app) {
    Gfx& gfx = app.gfx;
    const int32_t width = std::max(gfx.drawableWidth, 1);
    const int32_t height = std::max(gfx.drawableHeight, 1);
    // The texture is created on first use and kept until render finds the countdown at zero. If
    // creation fails the copy is skipped, the handle stays 0, and render goes on drawing the live
    // view.
    if (app.levelEndStillTexture == 0) {
        app.levelEndStillTexture = gfx.createTexture(nullptr, width, height, false);
        if (app.levelEndStillTexture == 0) {
            return;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // This bind goes straight to OpenGL, so the renderer's record of the bound texture is updated
    // by hand. Without that, a later draw could trust a stale record.
    glBindTexture(GL_TEXTURE_2D, app.levelEndStillTexture);
    gfx.boundTexture = app.levelEndStillTexture;
    // Redefines the texture's storage from the lower left corner of the framebuffer on every call,
    // so a drawable resized during the countdown is still captured at its current size.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
}

// Draws back to front: map tiles, scene, surprise effects, scene filters, HUD, then the overlays.
// Without a ready scene the stored screen picture takes the level's place, while the banner,
// cursor and overlay steps at the end still run.
void drawGameView(App& app, float alpha, const FrameView& view, const std::optional<Vec2>& crosshair) {
    Gfx& gfx = app.gfx;
    GameWorld& world = app.world;
    const uint64_t player = world.player;
    std::pair<float, float> centre{app.playerPosition.x, app.playerPosition.y};

    if (app.sceneReady) {
        if (player < app.previousPositions.size()) {
            const Vec2 before = app.previousPositions[player];
            centre = interpolatePosition({before.x, before.y}, centre, alpha);
        }
        // The origin is the world position of the view's top left corner, with the player in the
        // middle. In a 640x480 view a player at (1000, 800) gives (680, 560). The shake is added
        // to the origin alone, so the centre handed to the scene stays steady.
        app.viewOrigin = {centre.first - view.width / 2.0f, centre.second - view.height / 2.0f};
        if (world.surprise.shakeMs > 0.0f) {
            app.viewOrigin.x += world.surprise.shakeOffset[0];
            app.viewOrigin.y += world.surprise.shakeOffset[1];
        }
        drawTileLayers(app, tileWindowFor(app.viewOrigin.x, app.viewOrigin.y, view.width, view.height,
                                          app.level.width, app.level.height));

        // The pending steps are taken and zeroed together, so a further frame drawn before new
        // steps arrive does not advance the animations twice. Frames that show a menu or another
        // screen do not reach this line and leave the steps pending.
        const double steps = app.sceneAnimationSteps;
        app.sceneAnimationSteps = 0.0;
        // Cues are gathered before the visible animations advance and again after each advance, so
        // those already waiting are taken ahead of the ones the advance produces.
        collectSceneSoundCues(app);
        collectBodyGraphicsSoundCues(app);
        const BodyGraphicsWindow shown = makeBodyGraphicsWindow(app, app.viewOrigin.x, app.viewOrigin.y, false);
        world.advanceVisibleBodyGraphics(shown, false);
        collectBodyGraphicsSoundCues(app);
        app.scene.advancePhase(steps, &world.actors, makeEnemyAnimationView(app, app.viewOrigin.x, app.viewOrigin.y),
                               EnemyAnimationPhase::Frame);
        collectSceneSoundCues(app);
        world.consumePlayerHitFlash(false, 1);

        // The scene takes positions as ContentPosition, so the previous tick's are converted into
        // a buffer kept in app. Resizing it each frame reuses its memory, and the player-only pass
        // below reads the same buffer.
        app.framePreviousPositions.resize(app.previousPositions.size());
        std::transform(app.previousPositions.begin(), app.previousPositions.end(), app.framePreviousPositions.begin(),
                       [](const Vec2& p) { return ContentPosition{p.x, p.y}; });
        const auto foreground = [&app](const ForegroundTile& tile) { drawForegroundTile(app, tile); };
        app.scene.draw(gfx, app.content, app.level, app.viewOrigin.x, app.viewOrigin.y, centre.first, centre.second,
                       app.playerHeading, app.debugStep, foreground, &world.actors, &app.framePreviousPositions, alpha,
                       &world.surprise, false, world.revision);
    } else if (app.screenPictureTexture != 0) {
        const Translation frame(view.offsetX, view.offsetY);
        drawTextureQuad(gfx, app.screenPictureTexture, 0.0f, 0.0f, 640.0f, 480.0f, false);
    }

    if (app.sceneReady) {
        app.hud.drawSurpriseEffects(gfx, world, app.viewOrigin.x, app.viewOrigin.y);
        if (world.surprise.isActive(kNoLightSurprise) && app.content.playerObject) {
            // Only the player shows through the darkness, over it.
            const std::pair<float, float> at = interpolatedObject(app, *app.content.playerObject, alpha);
            app.scene.draw(gfx, app.content, app.level, app.viewOrigin.x, app.viewOrigin.y, at.first, at.second,
                           app.playerHeading, app.debugStep, drawNoForegroundTile, &world.actors,
                           &app.framePreviousPositions, alpha, &world.surprise, true, world.revision);
        }
        // Runs once the level and its surprise effects are drawn, and before the messages, the HUD
        // and the inventory, which are therefore laid over its result.
        gfx.applySceneEffects();
        if (app.options.vignette) {
            app.hud.drawPanelFrame(gfx);
        }
        if (app.screen.kind == kScreenNone) {
            app.hud.drawMessages(gfx, world, app.viewOrigin.x, app.viewOrigin.y);
        }
        const HudViewport hud =
            hudViewport(view.width, view.height, world.automapOpen ? kHudMapAspect : gfx.hudAspect);
        {
            // The HUD has its own position, scale and size, which may differ from the centred
            // 640x480 frame. The inventory and the screen below use that frame instead, hence two
            // separate blocks.
            const Translation frame(hud.x, hud.y, hud.scale);
            const bool pauseHint = app.paused && !app.inventory.open && app.menu.page == 0;
            app.hud.drawHud(gfx, world, app.content, pauseHint, hud.width, hud.height);
            app.hud.drawSurpriseIndicator(gfx, world, hud.width, hud.height);
        }
        {
            const Translation frame(view.offsetX, view.offsetY);
            const int32_t inventoryKey = app.options.keys[static_cast<size_t>(ControlAction::inventory)];
            app.hud.drawInventory(gfx, world, app.inventory, 640, 480, keyDisplayName(inventoryKey));
            app.hud.drawScreen(gfx, app.screen);
        }

        const bool nothingOver = app.screen.kind == kScreenNone && app.menu.page == 0 && !app.inventory.open &&
                                 !world.automapOpen;
        // The marker shows where the player is while a foreground tile covers them. The tile test
        // uses the centre held by the scene, but the marker is placed at the interpolated position
        // less the view origin, so it moves smoothly with the view.
        if (nothingOver && playerVisibleAndAlive(app) && app.scene.playerCentre && app.content.playerObject) {
            const auto [x, y] = *app.scene.playerCentre;
            if (findOccludingForegroundTile(app.level, x, y).first) {
                const std::pair<float, float> at = interpolatedObject(app, *app.content.playerObject, alpha);
                app.hud.drawPlayerMarker(gfx, at.first - app.viewOrigin.x, at.second - app.viewOrigin.y,
                                         app.playerHeading);
            }
        }
    }

    if (app.demoActive) {
        app.hud.drawDemoBanner(gfx);
    }
    if (app.screen.kind == kScreenDeath) {
        app.hud.drawFailedOverlay(gfx);
    }
    if (crosshair) {
        app.hud.drawMouseCursor(gfx, crosshair->x, crosshair->y);
    }
    if (app.helpPanelVisible && app.menu.page == 0 && app.screen.kind == kScreenNone && !app.inventory.open) {
        app.hud.drawHelpLegend(gfx);
    }
    // Copied after the HUD, banner and cursor, so the still contains them, but before the flash,
    // the saving indicator and the debug overlay. A flash caught in the still would be drawn a
    // second time when render lays the current one over it.
    if (world.levelEndCountdownMs > 0.0) {
        copyLevelEndStill(app);
        drawLevelEndFlash(app, world.levelEndCountdownMs);
    }
    drawSavingIndicator(app, view.width, view.height, shellTicksMs());
    drawDebugOverlay(app);
}

void drawMenuFrame(App& app, const FrameView& view) {
    Gfx& gfx = app.gfx;
    GameMenu& menu = app.menu;
    // The option rows show the state as it is now. The resolution and the HUD aspect's "Auto" follow
    // the window, which may change at any time.
    if (menu.page == static_cast<int>(MenuPage::Options)) {
        if (app.optionsPageId == kOptionsVideo || app.optionsPageId == kOptionsAdvancedVideo) {
            app.optionsRowsStale = true;
        }
        refreshOptionsRows(app);
    }
    const bool typingName = app.optionsEditMode == kOptionsEditName;
    if (typingName) {
        menu.status = "Player: " + app.nameEntryText;
    }
    {
        const Translation frame(view.offsetX, view.offsetY);
        updateMenuPanels(app);
        menu.enemyAI = app.world.enemyAIEnabled;
        menu.godMode = app.world.godMode;
        menu.onScreenInfo = app.onScreenInfo;
        const bool informationScreen = app.screen.kind == kScreenInformation;
        app.hud.drawMenu(gfx, menu, informationScreen);
        // The caret blinks in half-second phases counted from the last edit: visible for 0 to 499
        // ms, hidden for 500 to 999 ms, then visible again. Typing restarts the count, so it shows
        // right after a key press.
        if (typingName && ((shellTicksMs() - app.nameEditedMs) / 500) % 2 == 0) {
            app.hud.drawTextCaret(menu.status, 270.0f, 100.0f);
        }
        if (informationScreen) {
            app.hud.drawInformationPage(gfx, app.scrollLines, app.scrollOffset);
        } else if (!debugPage(menu.page)) {
            drawSaveThumbnail(app);
            app.hud.drawMenuSweep(gfx);
        }
        if (app.menuPointerMode) {
            int mouseX = 0;
            int mouseY = 0;
            SDL_GetMouseState(&mouseX, &mouseY);
            const auto [x, y] = gfx.windowToLogical(static_cast<float>(mouseX), static_cast<float>(mouseY));
            // The frame translation is still active here, so the centring offset is taken off the
            // mouse position. Otherwise it would be applied twice and the pointer would sit away
            // from the real mouse.
            const float px = x - view.offsetX;
            const float py = y - view.offsetY;
            if (debugPage(menu.page)) {
                // Texturing is switched off so the triangle takes its plain colour. White and
                // texturing are restored afterwards because later textured drawing would otherwise
                // be tinted or left blank.
                glDisable(GL_TEXTURE_2D);
                glColor4f(1.0f, 0.75f, 0.2f, 1.0f);
                glBegin(GL_TRIANGLES);
                glVertex2f(px, py);
                glVertex2f(px + 9.0f, py + 6.0f);
                glVertex2f(px + 3.0f, py + 10.0f);
                glEnd();
                glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
                glEnable(GL_TEXTURE_2D);
            } else {
                app.hud.drawMenuPointer(gfx, px, py);
            }
        }
    }
    drawDebugOverlay(app);
}

} // namespace

// Keeps 640x480 as the minimum and widens one side to match the drawable. 1920x1080 gives about
// 853 x 480 with offsetX near 107, while 600x800 gives 640 x about 853 with offsetY near 187.
FrameView frameView(int drawableWidth, int drawableHeight) {
    const float width = static_cast<float>(drawableWidth < 2 ? 1 : drawableWidth);
    const float height = static_cast<float>(drawableHeight < 2 ? 1 : drawableHeight);
    const float aspect = width / height;
    FrameView view;
    view.width = std::max(480.0f * aspect, 640.0f);
    view.height = std::max(640.0f / aspect, 480.0f);
    view.offsetX = (view.width - 640.0f) / 2.0f;
    view.offsetY = (view.height - 480.0f) / 2.0f;
    return view;
}

// With originX 200 and width 640 the columns run from 136 / 64 = 2 to 904 / 64 = 14, before
// clamping to the map. A view wholly off the map leaves the last index below the first, so loops
// over the window do nothing. The cell helper turns NaN into 0 because converting it to an integer
// is undefined.
TileWindow tileWindowFor(float originX, float originY, float width, float height, int32_t columns, int32_t rows) {
    const auto cell = [](float value) {
        // Far outside any map: saturate rather than overflow.
        return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(value), -1.0e9f, 1.0e9f));
    };
    TileWindow window;
    window.firstColumn = std::max(0, cell((originX - 64.0f) / 64.0f));
    window.lastColumn = std::min(cell((width + originX + 64.0f) / 64.0f), columns - 1);
    window.firstRow = std::max(0, cell((originY - 48.0f) / 32.0f));
    window.lastRow = std::min(cell((height + originY + 48.0f) / 32.0f), rows - 1);
    return window;
}

// Layers are emitted in index order inside one batch, so later layers cover earlier ones.
// app.viewOrigin must already hold this frame's origin.
void drawTileLayers(App& app, const TileWindow& window) {
    Gfx& gfx = app.gfx;
    const Level& level = app.level;
    const uint64_t tileCount = level.tiles.size();
    gfx.beginQuads(app.foregroundTexture, false, nullptr);
    for (size_t layer = 0; layer < level.layers.size(); ++layer) {
        for (int32_t row = window.firstRow; row <= window.lastRow; ++row) {
            for (int32_t column = window.firstColumn; column <= window.lastColumn; ++column) {
                // Map cells count tiles from 1 and use 0 for empty, while the atlas counts from 0,
                // hence value - 1 below. A value past the tile count is skipped, since it has no
                // picture in the atlas.
                const uint32_t value = level.cellValue(layer, column, row);
                if (value == 0 || value > tileCount) {
                    continue;
                }
                emitAtlasTile(app, gfx, value - 1, kAtlasTileWidth * static_cast<float>(column) - app.viewOrigin.x,
                              kAtlasTileHeight * static_cast<float>(row) - app.viewOrigin.y);
            }
        }
    }
    gfx.endQuads();
}

// The tile number here is already 0-based, unlike the map cells, and a negative one draws nothing.
// Each tile opens its own batch because the scene calls this between its sprites.
void drawForegroundTile(App& app, const ForegroundTile& tile) {
    if (tile.tile < 0) {
        return;
    }
    app.gfx.beginQuads(app.foregroundTexture, false, nullptr);
    emitAtlasTile(app, app.gfx, static_cast<uint32_t>(tile.tile),
                  kAtlasTileWidth * static_cast<float>(tile.column) - app.viewOrigin.x,
                  kAtlasTileHeight * static_cast<float>(tile.row) - app.viewOrigin.y);
    app.gfx.endQuads();
}

void drawNoForegroundTile(const ForegroundTile&) {}

// The order of the checks is the priority of the screens: the first path that applies draws the
// frame and returns. The cursor and scene options are brought up to date beforehand, so an option
// changed in the menu counts from the next frame.
void render(App& app, float alpha) {
    Gfx& gfx = app.gfx;
    app.hud.showInfo = app.onScreenInfo;
    // The optional is filled first so that crosshairPosition has a Vec2 to write to, then emptied
    // again if there is no crosshair to show.
    std::optional<Vec2> crosshair = Vec2{};
    if (!crosshairPosition(app, *crosshair)) {
        crosshair.reset();
    }
    showSystemCursor(app, crosshair.has_value());
    app.scene.reactorEffects = app.options.reactorFx;
    app.scene.groundDetails = app.options.groundDetails;
    app.scene.shadows = app.options.shadows;

    gfx.begin2D(640, 480);
    gfx.clear(0.03f, 0.03f, 0.05f);
    const FrameView view = frameView(gfx.drawableWidth, gfx.drawableHeight);

    const int screenKind = app.screen.kind;
    // The picture screens are tested as one contiguous range, so a new kind numbered between these
    // two would be drawn as a picture too.
    if (screenKind >= kScreenCredits && screenKind <= kScreenGameOver) {
        drawPictureScreen(app);
        return;
    }

    const double levelEndMs = app.world.levelEndCountdownMs;
    // Once no countdown runs, the still is dropped and its handle zeroed, so the next level end
    // captures a fresh picture instead of showing the old one.
    if (levelEndMs <= 0.0) {
        gfx.destroyTexture(app.levelEndStillTexture);
        app.levelEndStillTexture = 0;
        app.levelEndFlashStep = -1;
    }

    if (screenKind == kScreenTerminal) {
        drawTextScreen(app);
        drawDebugOverlay(app);
        return;
    }

    // With 4000 ms left the live view is drawn and the still overwritten each frame; with 2400 ms
    // left the last copy is shown under the flash. If no still exists by then, the live view is
    // drawn once more and makes one.
    if (levelEndMs > 0.0 && levelEndMs <= kLevelEndStillMs && app.levelEndStillTexture != 0 &&
        app.screen.kind == kScreenNone) {
        drawTextureQuad(gfx, app.levelEndStillTexture, 0.0f, 0.0f, view.width, view.height, true);
        drawLevelEndFlash(app, levelEndMs);
        drawDebugOverlay(app);
        return;
    }

    // The return value tells whether a text screen took the frame; if not, the exit sequence, the
    // menus and the game view get their turn.
    if (drawTextScreen(app)) {
        drawDebugOverlay(app);
        return;
    }

    if (app.exitSequenceActive) {
        {
            const Translation frame(view.offsetX, view.offsetY);
            app.hud.drawMenuExit(gfx);
        }
        drawDebugOverlay(app);
        return;
    }

    if (app.menu.page != 0) {
        drawMenuFrame(app, view);
        return;
    }
    drawGameView(app, alpha, view, crosshair);
}

} // namespace kavel
