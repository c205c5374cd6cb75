#include "render/screen_effect.h"

#include "render/gl_state.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

namespace kavel {

namespace {

constexpr int kInfoLogBytes = 2048;

template <typename Pointer>
bool lookUp(Pointer& pointer, const char* name)
{
    pointer = reinterpret_cast<Pointer>(SDL_GL_GetProcAddress(name));
    return pointer != nullptr;
}

} // namespace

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
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 2 ||
        (major == 2 && minor < 1)) {
        error = "Graphics effects require OpenGL2.1 or newer";
        return false;
    }
    const bool found = lookUp(glCreateShader, "glCreateShader") & lookUp(glShaderSource, "glShaderSource") &
                       lookUp(glCompileShader, "glCompileShader") & lookUp(glGetShaderiv, "glGetShaderiv") &
                       lookUp(glGetShaderInfoLog, "glGetShaderInfoLog") & lookUp(glDeleteShader, "glDeleteShader") &
                       lookUp(glCreateProgram, "glCreateProgram") & lookUp(glAttachShader, "glAttachShader") &
                       lookUp(glLinkProgram, "glLinkProgram") & lookUp(glGetProgramiv, "glGetProgramiv") &
                       lookUp(glGetProgramInfoLog, "glGetProgramInfoLog") & lookUp(glDeleteProgram, "glDeleteProgram") &
                       lookUp(glUseProgram, "glUseProgram") & lookUp(glGetUniformLocation, "glGetUniformLocation") &
                       lookUp(glUniform1i, "glUniform1i") & lookUp(glUniform2f, "glUniform2f");
    if (!found) {
        error = "Graphics effects require OpenGL2.1 shader support";
        return false;
    }

    const char* sources[2] = {screenEffectVertexSource(kind), screenEffectFragmentSource(kind)};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    GLuint shaders[2] = {0, 0};
    for (int stage = 0; stage < 2; ++stage) {
        shaders[stage] = glCreateShader(types[stage]);
        GLint compiled = GL_FALSE;
        if (shaders[stage] != 0) {
            glShaderSource(shaders[stage], 1, &sources[stage], nullptr);
            glCompileShader(shaders[stage]);
            glGetShaderiv(shaders[stage], GL_COMPILE_STATUS, &compiled);
        }
        if (compiled != GL_TRUE) {
            char log[kInfoLogBytes] = {};
            if (shaders[stage] != 0)
                glGetShaderInfoLog(shaders[stage], kInfoLogBytes, nullptr, log);
            for (GLuint shader : shaders) {
                if (shader != 0)
                    glDeleteShader(shader);
            }
            error = std::string("Graphics shader compilation failed: ") + log;
            return false;
        }
    }

    const GLuint linked = glCreateProgram();
    if (linked == 0) {
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        error = "Cannot create graphics program";
        return false;
    }
    glAttachShader(linked, shaders[0]);
    glAttachShader(linked, shaders[1]);
    glLinkProgram(linked);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    GLint status = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[kInfoLogBytes] = {};
        glGetProgramInfoLog(linked, kInfoLogBytes, nullptr, log);
        glDeleteProgram(linked);
        error = std::string("Graphics shader link failed: ") + log;
        return false;
    }

    program = linked;
    retroWarmLocation = glGetUniformLocation(program, "retroWarm");
    textureLocation = glGetUniformLocation(program, "mpass_texture");
    colorTextureSizeLocation = glGetUniformLocation(program, "color_texture_sz");
    colorTexturePow2SizeLocation = glGetUniformLocation(program, "color_texture_pow2_sz");
    crtAspectLocation = glGetUniformLocation(program, "crtAspect");
    outputSizeLocation = glGetUniformLocation(program, "outputSize");
    useFxaaLocation = glGetUniformLocation(program, "useFxaa");
    useBloomLocation = glGetUniformLocation(program, "useBloom");
    useSharpenLocation = glGetUniformLocation(program, "useSharpen");
    return true;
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
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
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
    glUseProgram(program);
    glUniform1i(retroWarmLocation, retroWarm);
    glUniform1i(textureLocation, 0);
    glUniform2f(colorTextureSizeLocation, logicalWidth, logicalHeight);
    glUniform2f(colorTexturePow2SizeLocation, logicalWidth, logicalHeight);
    glUniform2f(outputSizeLocation, static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    glUniform1i(useFxaaLocation, useFxaa);
    glUniform1i(useBloomLocation, useBloom);
    glUniform1i(useSharpenLocation, useSharpen);
    glUniform2f(crtAspectLocation, logicalWidth / longer, logicalHeight / longer);

    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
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
    enabled = false;
}

} // namespace kavel
