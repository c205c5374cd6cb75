/*
 * Changes the picture already in the drawable: SMAA and scene filters, the CRT pass, brightness
 * and a wave distortion. SMAA, filters and CRT are run by their own objects, which get the
 * drawable and canvas sizes and are switched off with a message on stderr when they fail.
 * Brightness and wave copy the drawable into a texture through captureDrawable, then draw that
 * texture back over the canvas; their textures stay allocated between calls. A pass works on what
 * has been drawn up to its call, so the order of calls shapes the result.
 */
#include "render/gfx.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kavel {

namespace {

// Makes the texture on first use, binds it and (re)allocates it at the drawable size, then copies
// the drawable into it.
void captureDrawable(uint32_t& texture, int32_t& width, int32_t& height, int32_t drawableWidth,
                     int32_t drawableHeight, GLint internalFormat, uint32_t& boundTexture)
{
    if (texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // Keeps the caller's record of the bound texture in step with GL, since this bind goes
    // straight to the driver.
    boundTexture = texture;
    // Storage is replaced only when the size changes; otherwise the copy below overwrites the
    // existing texels.
    if (width != drawableWidth || height != drawableHeight) {
        // GL's default minification filter expects mipmaps, and only level 0 is filled here, so
        // the texture could not be sampled without this.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The internal format doubles as the pixel format, so callers must pass a value valid as
        // both, such as GL_RGB or GL_RGBA.
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, drawableWidth, drawableHeight, 0,
                     static_cast<GLenum>(internalFormat), GL_UNSIGNED_BYTE, nullptr);
        width = drawableWidth;
        height = drawableHeight;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableWidth, drawableHeight);
}

} // namespace

void Gfx::applySceneEffects()
{
    // One enabled effect is enough to go on, and both apply calls then run, SMAA first, so the
    // filters work on its output.
    if (!sceneFilters.enabled && !smaa.enabled)
        return;
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    std::string error;
    if (!smaa.apply(drawableWidth, drawableHeight, canvas.width, canvas.height, error)) {
        std::fprintf(stderr, "SMAA disabled: %s\n", error.c_str());
        std::string ignored;
        smaa.setEnabled(false, ignored);
    }
    if (!sceneFilters.apply(drawableWidth, drawableHeight, canvas.width, canvas.height, error)) {
        std::fprintf(stderr, "Scene effects disabled for this run: %s\n", error.c_str());
        std::string ignored;
        sceneFilters.setEnabled(false, ignored);
    }
}

void Gfx::applyCrt()
{
    if (!crt.enabled)
        return;
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    std::string error;
    if (!crt.apply(drawableWidth, drawableHeight, canvas.width, canvas.height, error)) {
        // Unlike the scene effects, the CRT failure is also kept in a member, so the text outlives
        // this call.
        crtError = error;
        std::fprintf(stderr, "CRT disabled for this run: %s\n", error.c_str());
        std::string ignored;
        crt.setEnabled(false, ignored);
    }
}

void Gfx::applyBrightness()
{
    // 50 is neutral: d would be 0 and the pass would change nothing, so the copy is saved.
    if (brightness == 50 || drawableWidth < 1 || drawableHeight < 1)
        return;
    captureDrawable(brightnessTexture, brightnessTextureWidth, brightnessTextureHeight, drawableWidth, drawableHeight,
                    GL_RGB, boundTexture);

    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    // With the picture itself as source, v becomes v + d * v * (1 - v): black and white stay.
    const float d = static_cast<float>(std::clamp(brightness, 0, 100) - 50) * 0.01f;
    // Brightness 75 gives d = 0.25, and a value of 0.5 becomes 0.5 + 0.125 * 0.5 = 0.5625.
    if (d > 0.0f) {
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        glColor4f(d, d, d, 1.0f);
    } else {
        // Darkening needs alpha to equal -d, which holds because the GL_RGB copy samples with
        // alpha 1. Brightness 25 turns 0.5 into 0.125 * 0.5 + 0.5 * 0.75 = 0.4375.
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(-d, -d, -d, -d);
    }
    glBegin(GL_QUADS);
    // The copy has its first row at the bottom while canvas y grows downwards, so v runs from 1 at
    // the top to 0.
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(canvas.width, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(canvas.width, canvas.height);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, canvas.height);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPopMatrix();
}

void Gfx::drawWaveDistortion(float phase)
{
    if (drawableWidth < 1 || drawableHeight < 1)
        return;
    // An infinite or NaN phase would make the texture coordinates NaN.
    if (!std::isfinite(phase))
        phase = 0.0f;
    captureDrawable(waveTexture, waveTextureWidth, waveTextureHeight, drawableWidth, drawableHeight, GL_RGBA,
                    boundTexture);

    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    const float w = canvas.width;
    const float h = canvas.height;
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // Draws one strip per canvas row; a fractional height leaves a thinner last strip, cut off at
    // h.
    for (int row = 0; static_cast<float>(row) < h; ++row) {
        const float top = static_cast<float>(row);
        const float bottom = std::min(top + 1.0f, h);
        const double angle = (static_cast<double>(row) + phase) * 2.0 * std::numbers::pi / 120.0;
        // The shift is a whole number from -16 to 16 and repeats after 120 rows, so phase counts
        // in rows. At phase 0, row 30 is shifted right by 16: on a canvas 640 wide, left is -0.025
        // and right 0.975. Coordinates outside 0 to 1 repeat the edge column because of the clamp
        // set in captureDrawable.
        const auto shift = static_cast<float>(std::trunc(std::sin(angle) * 16.0));
        const float left = -shift / w;
        const float right = 1.0f - shift / w;
        const float vTop = 1.0f - top / h;
        const float vBottom = 1.0f - bottom / h;
        glTexCoord2f(left, vTop);
        glVertex2f(0.0f, top);
        glTexCoord2f(right, vTop);
        glVertex2f(w, top);
        glTexCoord2f(right, vBottom);
        glVertex2f(w, bottom);
        glTexCoord2f(left, vBottom);
        glVertex2f(0.0f, bottom);
    }
    glEnd();
    glEnable(GL_BLEND);
}

} // namespace kavel
