#pragma once

// One frame of the scene as data: the channels' draw entries, the sprites with their sort keys and
// draw commands, and the order that interleaves them with the raised tiles. SceneRenderer::draw builds
// it without GL, then hands each ordered item to drawSprite or to the caller's tile callback.

#include "render/scene/draw_order.h"
#include "render/scene/scene_renderer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kavel {

struct ContentPosition;
struct Level;

inline constexpr uint64_t kTextureCacheMaxBytes = 33554432;
inline constexpr uint64_t kTextureCacheMaxCount = 1024;
inline constexpr uint32_t kMaxTrailPoints = 100000;

// Entry kinds of a channel, pushed in the order 3, 8, 9, 0, 6, 4, 5, 7.
enum : uint32_t {
    kEntryBody = 0,
    kEntryThrustBehind = 3,
    kEntryThrustFront = 4,
    kEntryGroundEffect = 5,
    kEntryWorking = 6,
    kEntryTimeWarp = 7,
    kEntryTurretBase = 8,
    kEntryTankBody = 9,
};

struct DrawEntry {
    SceneRenderer::Channel* channel = nullptr;
    uint32_t kind = kEntryBody;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool ghost = false; // a glow copy
};

// How one sprite is drawn: the picture and its blending; parallel to the frame's sprite list.
struct SceneDrawCommand {
    SceneBank* bank = nullptr;
    uint32_t image = 0;
    uint32_t flags = 0; // blend mode in the low byte, mirror bits 8 and 9
    float brightness = 1.0f;
    float tintRed = 0.0f;
    float alpha = 1.0f;
    float tintGreen = 0.0f;
    bool rotated = false;
    std::array<float, 8> corners{}; // rotated quads: x, y of each corner in level pixels, clockwise from top left
};

struct SceneFrame {
    std::vector<DrawEntry> entries;
    std::vector<SceneSprite> sprites;
    std::vector<SceneDrawCommand> commands;
    std::vector<DrawOrderEntry> order;
};

// What SceneRenderer::draw is given, apart from the GL side.
struct SceneDrawArgs {
    const SceneContent* content = nullptr;
    const Level* level = nullptr;
    float cameraX = 0.0f;
    float cameraY = 0.0f;
    float playerX = 0.0f;
    float playerY = 0.0f;
    int32_t playerDirection = 0;
    int32_t forcedImage = -1; // the player's picture when 0 or more and in its bank
    const std::vector<ActorState>* actors = nullptr;
    const std::vector<ContentPosition>* previousPositions = nullptr;
    float alpha = 1.0f;
    const SurpriseState* surprise = nullptr;
    bool playerOnly = false;
    std::optional<uint64_t> revision;
    float viewWidth = 640.0f;
    float viewHeight = 480.0f;
};

using ForegroundCallback = std::function<void(const ForegroundTile&)>;

// The extent of every step of a sequence; the valid flag is cleared by a picture index past the
// pictures or an offset that cannot be mirrored.
SequenceBounds computeSequenceBounds(const GafAnimation& animation, uint32_t sequence);
// False for bounds that are not valid, a non-finite input or an empty view; true for empty bounds.
bool isSequenceOffscreen(const SequenceBounds& bounds, float x, float y, float cameraX, float cameraY, float width,
                         float height, float altitude);

// Records a use of the texture in the slot in the current frame; nothing for an empty slot.
void touchTexture(SceneTextureCache& cache, uint32_t* slot, uint64_t bytes);
// Evicts the least recently used textures over the budget, never one used in the current frame.
void trimTextureCache(SceneTextureCache& cache, uint64_t maxBytes, uint64_t maxCount, Gfx& gfx);
// Draws one sprite, uploading its picture on first use, and leaves the default GL state behind.
void drawSprite(Gfx& gfx, SceneTextureCache& cache, const SceneDrawCommand& command, const SceneSprite& item,
                float cameraX, float cameraY);

// The surprise's run time in ms by type; 0 for types without one.
float surpriseDurationMs(int32_t type);

} // namespace kavel
