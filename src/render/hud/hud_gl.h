#pragma once

// GL state helpers shared by the HUD's sources (not part of the public interface). Every HUD
// operation leaves blending at (source alpha, one minus source alpha) and the colour white.

#include "render/gfx.h"

#include <GL/gl.h>

#include <cstdint>

namespace kavel {

inline constexpr uint32_t kHudWhite = 0xFFFFFF;

// An opaque colour given as 0xRRGGBB.
inline void setHudColour(uint32_t rgb) {
    glColor4ub(static_cast<GLubyte>(rgb >> 16 & 0xFF), static_cast<GLubyte>(rgb >> 8 & 0xFF),
               static_cast<GLubyte>(rgb & 0xFF), 255);
}

// Additive blending with the alpha test passing alpha above 0.5.
inline void beginHudAdditive() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_ONE, GL_ONE);
}

inline void endHudAdditive() {
    glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The same inside a quad batch: the colour goes to the batched quads too, and a change of blending
// first draws what the batch gathered.
inline void setHudColour(Gfx& gfx, uint32_t rgb) {
    gfx.setQuadColour(static_cast<uint8_t>(rgb >> 16 & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                      static_cast<uint8_t>(rgb & 0xFF), 255);
}

inline void beginHudAdditive(Gfx& gfx) {
    gfx.flushQuads();
    beginHudAdditive();
}

inline void endHudAdditive(Gfx& gfx) {
    gfx.flushQuads();
    endHudAdditive();
}

// The flat-colour pass of a font's overlay colour: the glyphs' shapes in the primary colour, the
// texture giving only the alpha.
inline void beginFlatColour() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

inline void endFlatColour() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Gathers the HUD quads drawn during its life into as few draws as GL state allows.
struct QuadBatchScope {
    Gfx& gfx;
    explicit QuadBatchScope(Gfx& target) : gfx(target) { gfx.openQuadBatch(); }
    ~QuadBatchScope() { gfx.closeQuadBatch(); }
    QuadBatchScope(const QuadBatchScope&) = delete;
    QuadBatchScope& operator=(const QuadBatchScope&) = delete;
};

} // namespace kavel
