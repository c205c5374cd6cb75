#pragma once

// The OpenGL renderer: the window's GL context, the logical canvas (640x480 widened to the
// window's aspect, origin top left, y down), batched textured quads, the texture registry with
// filtered copies, and the full-screen passes.

#include "render/canvas.h"
#include "render/screen_effect.h"
#include "render/smaa_pass.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace kavel {

struct GafImage;
struct RgbaImage;

// Pictures up to this many pixels convert through the reusable scratch buffer.
inline constexpr size_t kScratchRgbaMaxPixels = 512 * 512;

struct TextureInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t filteredCopy = 0;  // linear-sampled copy, 0 while there is none
    int32_t copyFilterMode = 0; // mode (1 or 2) the copy's minification was last set for
    bool mipmapped = false;
    uint64_t bytes = 0; // base texture plus every level uploaded into the copy
};

// One corner of a batched quad: canvas position, texture coordinate and colour bytes (r, g, b, a).
struct QuadVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::array<uint8_t, 4> rgba{255, 255, 255, 255};
};

struct Gfx {
    std::vector<uint8_t> scratchRgba;
    bool swapOnPresent = true;
    SmaaPass smaa;
    ScreenEffect crt{kScreenEffectCrt};
    ScreenEffect sceneFilters{kScreenEffectSceneFilters};
    std::string crtError;
    std::map<uint32_t, TextureInfo> textures;
    int32_t filterMode = 0; // sprite filtering: 0 nearest, 1 bilinear, 2 trilinear
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    uint32_t boundTexture = 0;
    uint32_t waveTexture = 0;
    int32_t waveTextureWidth = 0;
    int32_t waveTextureHeight = 0;
    uint32_t brightnessTexture = 0;
    int32_t brightnessTextureWidth = 0;
    int32_t brightnessTextureHeight = 0;
    bool vsyncActive = false;
    int32_t brightness = 50; // 0..100, 50 neutral
    int32_t hudAspect = 0;
    // Quad batching. While a batch is open, textured quads gather in one array per texture and go
    // to GL as one draw when the texture changes, at flushQuads and when the outermost batch closes:
    // whoever changes GL state inside a batch flushes first. Draw order is kept.
    std::vector<QuadVertex> batchVertices; // reused: no allocation per quad once warm
    uint32_t batchTexture = 0;
    int32_t batchDepth = 0;
    std::array<uint8_t, 4> quadColour{255, 255, 255, 255}; // colour of batched corners
    // Applied to the corners of addQuad (batched or not): x * scale + offset.
    float quadOffsetX = 0.0f;
    float quadOffsetY = 0.0f;
    float quadScale = 1.0f;
    uint64_t quadDraws = 0; // GL draws of textured quads made by addQuad, for measurement

    // Creates the context on the window and the fixed 2D state; false (with a line on standard
    // error) when there is no context.
    bool init(SDL_Window* target);
    // Never asks for VSync under the offscreen and dummy video drivers; false with "VSync: ..."
    // when the swap interval cannot be changed.
    bool setVSync(bool enable, std::string& error);
    void begin2D(int32_t logicalWidth, int32_t logicalHeight);
    void clear(float r, float g, float b);
    void beginQuads(uint32_t texture, bool filtered, const GafImage* source);
    // Corners as x, y, u, v, four times, sent in the order given.
    void emitQuad(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float x2,
                  float y2, float u2, float v2, float x3, float y3, float u3, float v3);
    void endQuads();
    // Opening the outermost batch reads GL's current colour into quadColour.
    void openQuadBatch();
    // Closing the outermost batch draws what it gathered.
    void closeQuadBatch();
    // Draws the gathered quads (if any) and leaves GL's colour at quadColour.
    void flushQuads();
    // GL's current colour and the colour of the quads gathered from now on.
    void setQuadColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A textured quad, corners in drawing order (colours ignored: quadColour while batching, GL's
    // current colour otherwise); drawn at once when no batch is open.
    void addQuad(uint32_t texture, const std::array<QuadVertex, 4>& corners);
    void present();
    std::pair<float, float> windowToLogical(float x, float y) const;
    std::pair<float, float> logicalViewSize() const;
    // Releases every GL object of the renderer and the context; touches no GL without a context.
    void shutdown();

    // 0 when a side is below 1 or above the GL limit.
    uint32_t createTexture(const uint8_t* rgba, int32_t width, int32_t height, bool track);
    // 0 for an empty picture or one whose pixels do not fill its size.
    uint32_t createImageTexture(const GafImage& image, bool track);
    void destroyTexture(uint32_t name);
    uint64_t textureBytes(uint32_t name) const;
    uint32_t filteredTexture(uint32_t name, const GafImage* source);
    void uploadTextureLevels(RgbaImage& image, bool mipLevels, bool uploadBase, TextureInfo& entry);

    // Derived state of the post passes: a CRT pass that failed has left its reason; SMAA and the
    // scene filters are usable once their programs are built.
    bool crtWorks() const { return crtError.empty(); }
    bool smaaSupported() const { return smaa.programs[0] != 0 && smaa.programs[1] != 0 && smaa.programs[2] != 0; }
    bool sceneFiltersAvailable() const { return sceneFilters.program != 0; }
    bool sceneEffectsEnabled() const { return smaa.enabled || sceneFilters.enabled; }

    void applySceneEffects();
    void applyBrightness();
    void applyCrt();
    void drawWaveDistortion(float phase);
};

} // namespace kavel
