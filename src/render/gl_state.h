#pragma once

// Small GL helpers shared by the renderer's sources (not part of the public interface).

#include <GL/gl.h>

namespace kavel {

// Clears errors left by earlier calls so that a pass reports only its own.
inline void discardGlErrors()
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

inline GLint maxTextureSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

} // namespace kavel
