#pragma once

// The order in which one frame's sprites and raised terrain tiles are drawn: a raised tile of height
// h in row r is drawn with the sprites of row r + h, and only over cells a sprite drawn before it
// has covered, so that it hides what stands behind it.

#include <cstdint>
#include <utility>
#include <vector>

namespace kavel {

struct Level;

// A tile's height in its info word; this one is never drawn over sprites.
inline constexpr int32_t kNotForegroundTile = -1;
// Rows past the last visible one into which deep sprites still sort.
inline constexpr int32_t kDrawOrderRowSlack = 5;

// One picture of the frame in level pixels. The key's two low bits are its class (0 sprites,
// 1 shadows and raised sorts, 2 terrain animation, 3 in-ground); key / 128 is its depth row.
struct SceneSprite {
    int32_t key = 0;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct ForegroundTile {
    int32_t column = 0;
    int32_t row = 0;
    int32_t layer = 0;
    int32_t tile = 0; // 0-based index into the level's tiles

    bool operator==(const ForegroundTile&) const = default;
};

struct DrawOrderEntry {
    bool isSprite = false;
    uint64_t sprite = 0; // index into the sprite list
    ForegroundTile tile;
};

// Empty for an empty level or an empty rectangle; sprites outside it are left out.
std::vector<DrawOrderEntry> buildDrawOrder(const Level& level, const std::vector<SceneSprite>& sprites, float left,
                                           float top, float right, float bottom);

// The first raised tile (height above 1) of the upper layers over a point, as a 0-based tile index.
// A tile whose flag word has bit 0 set does not count over a cell with base ground; tileFlags is
// indexed like the tiles and may be shorter.
std::pair<bool, uint64_t> findOccludingForegroundTile(const Level& level, float x, float y,
                                                      const std::vector<uint32_t>& tileFlags = {});

// previous + (current - previous) × t with t clamped to 0..1; a jump over 64 pixels gives current.
std::pair<float, float> interpolatePosition(std::pair<float, float> previous, std::pair<float, float> current,
                                            float t);

} // namespace kavel
