/*
 * Runs a full-screen shader over what has already been drawn: the framebuffer is copied into a
 * texture and drawn back as one quad. setEnabled builds the general program on first use, and
 * apply then does the work for each picture, asking programForSwitches for a program specialised
 * to the current switches and falling back to the general one. The capture texture is kept between
 * calls and gets new storage when the drawable changes size. All calls that reach OpenGL need the
 * same current context, and release returns the object to a state from which it can be built
 * again.
 */
#include "render/screen_effect.h"

#include "render/gl_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

namespace kavel {

bool ScreenEffect::setEnabled(bool enable, std::string& error)
{
    if (enable && program == 0 && !build(error)) {
        enabled = false;
        return false;
    }
    enabled = enable;
    if (!enable) {
        if (captureTexture != 0) {
            const GLuint name = captureTexture;
            glDeleteTextures(1, &name);
        }
        // The sizes must be cleared along with the name. apply allocates storage when they differ
        // from the drawable, so stale ones would leave a new texture without storage and the copy
        // would fail.
        captureTexture = 0;
        captureWidth = 0;
        captureHeight = 0;
    }
    error.clear();
    return true;
}

bool ScreenEffect::build(std::string& error)
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // "2.1.0" and "3.0" pass, "2.0" doesn't; a version string without two numbers counts as too
    // old.
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 2 ||
        (major == 2 && minor < 1)) {
        error = "Graphics effects require OpenGL2.1 or newer";
        return false;
    }
    // Every pointer is set, found or null, so none keeps a value from an earlier context.
    const bool shaderFunctions = lookUpShaderFunctions() == nullptr;
    // The lookup stands left of the && on purpose: with the operands swapped, a missing shader
    // function would skip it and leave the old pointer.
    const bool found = lookUpGlEntryPoint(glUniform2f, "glUniform2f") && shaderFunctions;
    if (!found) {
        error = "Graphics effects require OpenGL2.1 shader support";
        return false;
    }

    uint32_t linked = 0;
    if (!link(screenEffectVertexSource(kind), screenEffectFragmentSource(kind), linked, error))
        return false;
    program = linked;
    const ScreenEffectLocations general = lookUpLocations(program);
    retroWarmLocation = general.retroWarm;
    textureLocation = general.texture;
    colorTextureSizeLocation = general.colorTextureSize;
    colorTexturePow2SizeLocation = general.colorTexturePow2Size;
    crtAspectLocation = general.crtAspect;
    outputSizeLocation = general.outputSize;
    useFxaaLocation = general.useFxaa;
    useBloomLocation = general.useBloom;
    useSharpenLocation = general.useSharpen;
    return true;
}

bool ScreenEffect::link(const char* vertexSource, const char* fragmentSource, uint32_t& linked, std::string& error)
{
    ShaderBuildStep failedStep = ShaderBuildStep::compile;
    std::string log;
    const uint32_t made = buildShaderProgram(*this, vertexSource, fragmentSource, failedStep, log);
    if (made == 0) {
        switch (failedStep) {
        case ShaderBuildStep::compile:
            error = "Graphics shader compilation failed: " + log;
            break;
        case ShaderBuildStep::create:
            error = "Cannot create graphics program";
            break;
        case ShaderBuildStep::link:
            error = "Graphics shader link failed: " + log;
            break;
        }
        return false;
    }
    linked = made;
    return true;
}

ScreenEffectLocations ScreenEffect::lookUpLocations(uint32_t linked) const
{
    ScreenEffectLocations found;
    found.retroWarm = glGetUniformLocation(linked, "retroWarm");
    found.texture = glGetUniformLocation(linked, "mpass_texture");
    found.colorTextureSize = glGetUniformLocation(linked, "color_texture_sz");
    found.colorTexturePow2Size = glGetUniformLocation(linked, "color_texture_pow2_sz");
    found.crtAspect = glGetUniformLocation(linked, "crtAspect");
    found.outputSize = glGetUniformLocation(linked, "outputSize");
    found.useFxaa = glGetUniformLocation(linked, "useFxaa");
    found.useBloom = glGetUniformLocation(linked, "useBloom");
    found.useSharpen = glGetUniformLocation(linked, "useSharpen");
    return found;
}

// Each switch set has its own slot, so going back to an earlier setting compiles nothing. The kind
// isn't part of the index and so must not change while programs exist.
uint32_t ScreenEffect::programForSwitches(ScreenEffectLocations& locations)
{
    ScreenEffectVariant& variant = variants[screenEffectSwitchSet(*this) % kScreenEffectSwitchSets];
    if (variant.program == 0 && !variant.failed) {
        const std::string fragment = screenEffectFixedFragmentSource(kind, screenEffectSwitchSet(*this));
        std::string ignored;
        uint32_t linked = 0;
        // The failure is remembered until release, so a driver that rejects the source isn't asked
        // again for each picture. The message is dropped because the general program can still
        // draw.
        variant.failed = !link(screenEffectVertexSource(kind), fragment.c_str(), linked, ignored);
        variant.program = linked;
        if (!variant.failed)
            variant.locations = lookUpLocations(linked);
    }
    if (variant.program != 0) {
        locations = variant.locations;
        return variant.program;
    }
    locations = lookUpLocations(program);
    return program;
}

bool ScreenEffect::apply(int32_t drawableWidth, int32_t drawableHeight, float logicalWidth, float logicalHeight,
                         std::string& error)
{
    if (!enabled || drawableWidth < 1 || drawableHeight < 1)
        return true;
    const GLint limit = maxTextureSize();
    if (limit < drawableWidth || limit < drawableHeight) {
        error = "Graphics framebuffer exceeds GPU texture limit";
        return false;
    }

    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_TEXTURE_BIT);
    // The attribute stack doesn't cover the current program, so it is saved by hand.
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    // Clears errors left by earlier drawing, which the checks below would otherwise take for their
    // own.
    discardGlErrors();

    if (captureTexture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        captureTexture = name;
    }
    glBindTexture(GL_TEXTURE_2D, captureTexture);
    if (captureWidth != drawableWidth || captureHeight != drawableHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, drawableWidth, drawableHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR) {
            glPopAttrib();
            error = "Graphics framebuffer allocation failed";
            return false;
        }
        // Recorded after the allocation has succeeded, so a failed one is tried again next time.
        captureWidth = drawableWidth;
        captureHeight = drawableHeight;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableWidth, drawableHeight);
    if (glGetError() != GL_NO_ERROR) {
        glPopAttrib();
        error = "Graphics framebuffer copy failed";
        return false;
    }

    const float longer = std::max(logicalWidth, logicalHeight);
    ScreenEffectLocations at;
    glUseProgram(programForSwitches(at));
    // A specialised program has its switches as constants, not uniforms. Their locations are -1
    // and setting them does nothing, so the same calls serve both sorts of program.
    glUniform1i(at.retroWarm, retroWarm);
    glUniform1i(at.texture, 0);
    glUniform2f(at.colorTextureSize, logicalWidth, logicalHeight);
    glUniform2f(at.colorTexturePow2Size, logicalWidth, logicalHeight);
    glUniform2f(at.outputSize, static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    glUniform1i(at.useFxaa, useFxaa);
    glUniform1i(at.useBloom, useBloom);
    glUniform1i(at.useSharpen, useSharpen);
    // Scales the longer side to 1: 800 x 600 gives (1, 0.75). The longer side must be above zero.
    glUniform2f(at.crtAspect, logicalWidth / longer, logicalHeight / longer);

    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    // Row 0 of the copied texture is the bottom of the picture, while logical y = 0 is its top, so
    // v runs from 1 down to 0. The caller's projection stays in force and has to map the logical
    // size onto the drawable.
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(logicalWidth, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(logicalWidth, logicalHeight);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, logicalHeight);
    glEnd();
    glPopMatrix();
    glUseProgram(static_cast<GLuint>(previousProgram));
    glPopAttrib();
    return true;
}

void ScreenEffect::release()
{
    if (captureTexture != 0) {
        const GLuint name = captureTexture;
        glDeleteTextures(1, &name);
    }
    captureTexture = 0;
    captureWidth = 0;
    captureHeight = 0;
    if (program != 0 && glDeleteProgram != nullptr)
        glDeleteProgram(program);
    program = 0;
    for (ScreenEffectVariant& variant : variants) {
        if (variant.program != 0 && glDeleteProgram != nullptr)
            glDeleteProgram(variant.program);
        // Also clears the failed mark, so a later build tries this switch set afresh.
        variant = ScreenEffectVariant{};
    }
    enabled = false;
}

} // namespace kavel
