#pragma once

// Signatures of the GL entry points that the passes look up at run time, in plain C types so that
// no GL header reaches the public headers (GLuint and GLenum are unsigned int, GLint and GLsizei
// int, GLfloat float, GLchar char on every platform we build for).

namespace kavel::gl {

using CreateShader = unsigned int (*)(unsigned int type);
using ShaderSource = void (*)(unsigned int shader, int count, const char* const* strings, const int* lengths);
using CompileShader = void (*)(unsigned int shader);
using GetShaderiv = void (*)(unsigned int shader, unsigned int name, int* value);
using GetShaderInfoLog = void (*)(unsigned int shader, int size, int* length, char* log);
using DeleteShader = void (*)(unsigned int shader);
using CreateProgram = unsigned int (*)();
using AttachShader = void (*)(unsigned int program, unsigned int shader);
using LinkProgram = void (*)(unsigned int program);
using GetProgramiv = void (*)(unsigned int program, unsigned int name, int* value);
using GetProgramInfoLog = void (*)(unsigned int program, int size, int* length, char* log);
using DeleteProgram = void (*)(unsigned int program);
using UseProgram = void (*)(unsigned int program);
using GetUniformLocation = int (*)(unsigned int program, const char* name);
using Uniform1i = void (*)(int location, int value);
using Uniform2f = void (*)(int location, float x, float y);
using Uniform4f = void (*)(int location, float x, float y, float z, float w);
using ActiveTexture = void (*)(unsigned int unit);
using GenFramebuffers = void (*)(int count, unsigned int* names);
using BindFramebuffer = void (*)(unsigned int target, unsigned int framebuffer);
using FramebufferTexture2D = void (*)(unsigned int target, unsigned int attachment, unsigned int textureTarget,
                                      unsigned int texture, int level);
using CheckFramebufferStatus = unsigned int (*)(unsigned int target);
using DeleteFramebuffers = void (*)(int count, const unsigned int* names);

} // namespace kavel::gl
