#pragma once

// A full-screen GLSL pass over the finished picture: the CRT emulation (kind 0) or the scene
// filters FXAA, sharpen and bloom (kind 1).

#include "render/gl_shader_program.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavel {

inline constexpr uint8_t kScreenEffectCrt = 0;
inline constexpr uint8_t kScreenEffectSceneFilters = 1;
inline constexpr size_t kScreenEffectSwitchSets = 8;

// Locations of a program's uniforms; -1 where the program has none (a no-op when set).
struct ScreenEffectLocations {
    int32_t retroWarm = -1;
    int32_t texture = -1;
    int32_t colorTextureSize = -1;
    int32_t colorTexturePow2Size = -1;
    int32_t crtAspect = -1;
    int32_t outputSize = -1;
    int32_t useFxaa = -1;
    int32_t useBloom = -1;
    int32_t useSharpen = -1;
};

// A program with one set of switches compiled in, made on first use.
struct ScreenEffectVariant {
    uint32_t program = 0;
    bool failed = false; // the general program runs instead
    ScreenEffectLocations locations;
};

struct ScreenEffect : GlShaderFunctions {
    int32_t retroWarm = 0; // CRT colour: 0 plain, 1 warm tint, 2 warm tint and highlight glow
    int32_t retroWarmLocation = -1;
    uint8_t kind = kScreenEffectCrt;
    uint8_t useFxaa = 0;
    uint8_t useBloom = 0;
    uint8_t useSharpen = 0;
    int32_t outputSizeLocation = -1;
    int32_t useFxaaLocation = -1;
    int32_t useBloomLocation = -1;
    int32_t useSharpenLocation = -1;
    uint32_t program = 0;
    uint32_t captureTexture = 0;
    int32_t captureWidth = 0;
    int32_t captureHeight = 0;
    bool enabled = false;
    int32_t textureLocation = -1;
    int32_t colorTextureSizeLocation = -1;
    int32_t colorTexturePow2SizeLocation = -1;
    int32_t crtAspectLocation = -1;
    // Specialised programs by switch set: the shader carries no branch on a switch, so a driver
    // that runs both sides of such a branch does not fetch the taps of effects that are off.
    std::array<ScreenEffectVariant, kScreenEffectSwitchSets> variants{};

    gl::Uniform2f glUniform2f = nullptr;

    ScreenEffect() = default;
    explicit ScreenEffect(uint8_t effectKind) : kind(effectKind) {}

    // Enabling builds the program once; a failed build leaves the pass off with the reason.
    // Disabling frees the capture texture but keeps the program.
    bool setEnabled(bool enable, std::string& error);
    bool build(std::string& error);
    // Copies the drawable and draws it back through the program; true without drawing while off.
    bool apply(int32_t drawableWidth, int32_t drawableHeight, float logicalWidth, float logicalHeight,
               std::string& error);
    void release();
    // Compiles and links one program; false with the build error.
    bool link(const char* vertexSource, const char* fragmentSource, uint32_t& linked, std::string& error);
    ScreenEffectLocations lookUpLocations(uint32_t linked) const;
    // The program for the current switches with its locations: the specialised one once it is
    // built, else the general program.
    uint32_t programForSwitches(ScreenEffectLocations& locations);
};

// The GLSL 1.20 sources of a kind's two stages.
const char* screenEffectVertexSource(uint8_t kind);
const char* screenEffectFragmentSource(uint8_t kind);
// The switch set of the effect's current switches: retroWarm 0, 1 or 2 for the CRT, bits FXAA 1,
// bloom 2 and sharpen 4 for the scene filters.
uint8_t screenEffectSwitchSet(const ScreenEffect& effect);
// The fragment stage with the switch set compiled in as constants.
std::string screenEffectFixedFragmentSource(uint8_t kind, uint8_t switchSet);

} // namespace kavel
