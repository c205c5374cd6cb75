#pragma once

// One frame of the game: a presentation screen, the menus, or the level view with its tile map,
// the scene, the HUD, the surprise effects, the scene filters and the overlays.

#include <cstdint>

namespace kavel {

struct App;
struct ForegroundTile;

// The logical view (640x480 widened to the drawable's aspect) and the offset that centres the
// 640x480 frame in it.
struct FrameView {
    float width = 640.0f;
    float height = 480.0f;
    float offsetX = 0.0f; // g
    float offsetY = 0.0f; // h
};
// Sides below 2 read as 1.
FrameView frameView(int drawableWidth, int drawableHeight);

// An inclusive window of map cells.
struct TileWindow {
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
};
// The cells a view of width x height at the origin touches, with a margin, clamped to the map.
TileWindow tileWindowFor(float originX, float originY, float width, float height, int32_t columns, int32_t rows);

// Composes and presents one frame; alpha interpolates positions between the last two ticks.
void render(App& app, float alpha);

// Every layer of the level map over the window, from the tile atlas, at the view origin.
void drawTileLayers(App& app, const TileWindow& window);

// The scene's foreground callback: one raised tile over the sprites behind it.
void drawForegroundTile(App& app, const ForegroundTile& tile);
// The callback of the player-only pass, which draws no tiles.
void drawNoForegroundTile(const ForegroundTile& tile);

} // namespace kavel
