/*
 * Resolves GL shader entry points through SDL and uses them to turn a pair of GLSL sources into a
 * linked program. A caller fills a GlShaderFunctions with its context current, checks that nothing
 * was reported missing, and only then hands the table to the build, which calls the pointers
 * without testing them. Failures come back as values, a name or a step with its log, and nothing
 * is printed here.
 */
#include "render/gl_shader_program.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace kavel {

namespace {

// Room for a driver log including its terminating null, so a message longer than 2047 characters
// arrives cut off.
constexpr int kInfoLogBytes = 2048;

} // namespace

void* glEntryPoint(const char* name)
{
    // Asked for with the context current, since on some platforms the address belongs to that
    // context.
    return SDL_GL_GetProcAddress(name);
}

const char* GlShaderFunctions::lookUpShaderFunctions()
{
    const char* missing = nullptr;
    const auto lookUp = [&missing](auto& pointer, const char* name) {
        // The lookup stands first in the condition so that it still runs, and overwrites the
        // pointer, after a miss has been recorded.
        if (!lookUpGlEntryPoint(pointer, name) && missing == nullptr)
            missing = name;
    };
    lookUp(glCreateShader, "glCreateShader");
    lookUp(glShaderSource, "glShaderSource");
    lookUp(glCompileShader, "glCompileShader");
    lookUp(glGetShaderiv, "glGetShaderiv");
    lookUp(glGetShaderInfoLog, "glGetShaderInfoLog");
    lookUp(glDeleteShader, "glDeleteShader");
    lookUp(glCreateProgram, "glCreateProgram");
    lookUp(glAttachShader, "glAttachShader");
    lookUp(glLinkProgram, "glLinkProgram");
    lookUp(glGetProgramiv, "glGetProgramiv");
    lookUp(glGetProgramInfoLog, "glGetProgramInfoLog");
    lookUp(glDeleteProgram, "glDeleteProgram");
    lookUp(glUseProgram, "glUseProgram");
    lookUp(glGetUniformLocation, "glGetUniformLocation");
    lookUp(glUniform1i, "glUniform1i");
    return missing;
}

uint32_t buildShaderProgram(const GlShaderFunctions& functions, const char* vertexSource,
                            const char* fragmentSource, ShaderBuildStep& failedStep, std::string& log)
{
    const char* sources[2] = {vertexSource, fragmentSource};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    GLuint shaders[2] = {0, 0};
    for (int stage = 0; stage < 2; ++stage) {
        shaders[stage] = functions.glCreateShader(types[stage]);
        GLint compiled = GL_FALSE;
        // A shader name of 0 skips compilation, leaves compiled at GL_FALSE and is reported below
        // as a compile failure with an empty log.
        if (shaders[stage] != 0) {
            functions.glShaderSource(shaders[stage], 1, &sources[stage], nullptr);
            functions.glCompileShader(shaders[stage]);
            functions.glGetShaderiv(shaders[stage], GL_COMPILE_STATUS, &compiled);
        }
        if (compiled != GL_TRUE) {
            char text[kInfoLogBytes] = {};
            if (shaders[stage] != 0)
                functions.glGetShaderInfoLog(shaders[stage], kInfoLogBytes, nullptr, text);
            // When the vertex stage fails, the second slot is still 0 and is skipped; when the
            // fragment stage fails, the finished vertex shader is deleted too.
            for (GLuint shader : shaders) {
                if (shader != 0)
                    functions.glDeleteShader(shader);
            }
            failedStep = ShaderBuildStep::compile;
            log = text;
            return 0;
        }
    }

    const GLuint made = functions.glCreateProgram();
    if (made != 0) {
        functions.glAttachShader(made, shaders[0]);
        functions.glAttachShader(made, shaders[1]);
        functions.glLinkProgram(made);
    }
    // A shader attached to a program is only marked for deletion and goes away with the program,
    // so both can be given up before the link status is read.
    functions.glDeleteShader(shaders[0]);
    functions.glDeleteShader(shaders[1]);
    if (made == 0) {
        failedStep = ShaderBuildStep::create;
        log.clear();
        return 0;
    }
    GLint status = GL_FALSE;
    functions.glGetProgramiv(made, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char text[kInfoLogBytes] = {};
        functions.glGetProgramInfoLog(made, kInfoLogBytes, nullptr, text);
        functions.glDeleteProgram(made);
        failedStep = ShaderBuildStep::link;
        log = text;
        return 0;
    }
    return made;
}

} // namespace kavel
