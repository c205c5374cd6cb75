#pragma once

// The shader entry points that every GLSL pass looks up at run time, and the build of one program
// from its vertex and fragment stages.

#include "render/gl_functions.h"

#include <cstdint>
#include <string>

namespace kavel {

// The entry point of name in the current context, or null.
void* glEntryPoint(const char* name);

template <typename Pointer>
bool lookUpGlEntryPoint(Pointer& pointer, const char* name) {
    pointer = reinterpret_cast<Pointer>(glEntryPoint(name));
    return pointer != nullptr;
}

// What compiling, linking and feeding a program takes; each pass adds what else it calls.
struct GlShaderFunctions {
    gl::CreateShader glCreateShader = nullptr;
    gl::ShaderSource glShaderSource = nullptr;
    gl::CompileShader glCompileShader = nullptr;
    gl::GetShaderiv glGetShaderiv = nullptr;
    gl::GetShaderInfoLog glGetShaderInfoLog = nullptr;
    gl::DeleteShader glDeleteShader = nullptr;
    gl::CreateProgram glCreateProgram = nullptr;
    gl::AttachShader glAttachShader = nullptr;
    gl::LinkProgram glLinkProgram = nullptr;
    gl::GetProgramiv glGetProgramiv = nullptr;
    gl::GetProgramInfoLog glGetProgramInfoLog = nullptr;
    gl::DeleteProgram glDeleteProgram = nullptr;
    gl::UseProgram glUseProgram = nullptr;
    gl::GetUniformLocation glGetUniformLocation = nullptr;
    gl::Uniform1i glUniform1i = nullptr;

    // Looks every entry point up again, found or null, so none keeps a value from an earlier
    // context: the name of the first one missing, in the order above, or null when all are found.
    const char* lookUpShaderFunctions();
};

enum class ShaderBuildStep { compile, create, link };

// Compiles both stages and links them: the program, or 0 with the step that failed in failedStep
// and the driver's info log of that step in log (empty when creating the program failed). The
// shaders are deleted either way, and so is a program that did not link.
uint32_t buildShaderProgram(const GlShaderFunctions& functions, const char* vertexSource,
                            const char* fragmentSource, ShaderBuildStep& failedStep, std::string& log);

} // namespace kavel
