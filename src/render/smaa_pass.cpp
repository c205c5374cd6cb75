/*
 * Smooths edges in the finished picture with three shader passes: find edges, compute blend
 * weights, blend into the caller's framebuffer. setEnabled compiles the programs once through
 * build; apply then copies the picture into a texture, runs the passes and puts the caller's
 * OpenGL state back. ensureBuffers keeps the textures and the framebuffer matched to the drawable,
 * and releaseBuffers frees them on resize, on failure and when the pass is switched off. The
 * context that created these objects must be current for calls that use or free them.
 */
#include "render/smaa_pass.h"

#include "render/gl_state.h"
#include "render/smaa_tables.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace kavel {

namespace {

template <typename Pointer>
bool lookUp(Pointer& pointer, const char* name, std::string& error)
{
    if (lookUpGlEntryPoint(pointer, name))
        return true;
    error = std::string("SMAA is unavailable: missing ") + name;
    return false;
}

// Resets the name as well, so a second call does nothing.
void deleteTexture(uint32_t& name)
{
    if (name != 0) {
        const GLuint doomed = name;
        glDeleteTextures(1, &doomed);
    }
    name = 0;
}

} // namespace

// Acts on the texture bound to the active unit. The default minifying filter expects mipmaps, and
// a texture with a single level would be incomplete without this change.
void setLinearClampParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool SmaaPass::setEnabled(bool enable, std::string& error)
{
    // One program stands for all three, because a failed build deletes those it had already made.
    if (enable && programs[0] == 0 && !build(error))
        return false;
    enabled = enable;
    if (!enable)
        releaseBuffers();
    error.clear();
    return true;
}

bool SmaaPass::build(std::string& error)
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    if (version == nullptr || std::sscanf(version, "%d", &major) != 1 || major < 3) {
        error = "SMAA requires OpenGL 3.0 or newer";
        return false;
    }
    if (const char* missing = lookUpShaderFunctions()) {
        error = std::string("SMAA is unavailable: missing ") + missing;
        return false;
    }
    // Stops at the first function that can't be found, and the error then names it.
    if (!lookUp(glUniform4f, "glUniform4f", error) || !lookUp(glActiveTexture, "glActiveTexture", error) ||
        !lookUp(glGenFramebuffers, "glGenFramebuffers", error) ||
        !lookUp(glBindFramebuffer, "glBindFramebuffer", error) ||
        !lookUp(glFramebufferTexture2D, "glFramebufferTexture2D", error) ||
        !lookUp(glCheckFramebufferStatus, "glCheckFramebufferStatus", error) ||
        !lookUp(glDeleteFramebuffers, "glDeleteFramebuffers", error))
        return false;

    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    // Defined after the lookups because it calls glDeleteProgram, which must be loaded by then. It
    // undoes a half-finished build and puts the caller's program back.
    const auto fail = [&](const std::string& message) {
        error = message;
        releaseBuffers();
        for (uint32_t& program : programs) {
            if (program != 0)
                glDeleteProgram(program);
            program = 0;
        }
        enabled = false;
        glUseProgram(static_cast<GLuint>(previousProgram));
        return false;
    };

    for (int pass = 0; pass < 3; ++pass) {
        const std::string vertexSource = smaaShaderSource(pass, true);
        const std::string fragmentSource = smaaShaderSource(pass, false);
        ShaderBuildStep failedStep = ShaderBuildStep::compile;
        std::string log;
        const GLuint program =
            buildShaderProgram(*this, vertexSource.c_str(), fragmentSource.c_str(), failedStep, log);
        if (program == 0)
            return fail((failedStep == ShaderBuildStep::compile ? "SMAA compile: " : "SMAA link: ") + log);
        // Stored at once, so that fail can delete it if a later pass doesn't build.
        programs[pass] = program;
        metricsLocations[pass] = glGetUniformLocation(program, "metrics");
        // Uniform calls act on the program in use, so each one has to be made current first. The
        // sampler units never change and are set just here; apply only has to bind textures to
        // them. A sampler that a program lacks has location -1 and is ignored.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "colorTex"), 0);
        glUniform1i(glGetUniformLocation(program, "edgesTex"), 0);
        glUniform1i(glGetUniformLocation(program, "areaTex"), 1);
        glUniform1i(glGetUniformLocation(program, "searchTex"), 2);
        glUniform1i(glGetUniformLocation(program, "blendTex"), 1);
    }
    glUseProgram(static_cast<GLuint>(previousProgram));
    return true;
}

// The size is recorded once everything has been created, so after a failed allocation the next
// call starts over. A drawable above the texture limit is turned down before the old buffers are
// touched.
bool SmaaPass::ensureBuffers(int32_t width, int32_t height, std::string& error)
{
    if (width == bufferWidth && height == bufferHeight)
        return true;
    const GLint limit = maxTextureSize();
    if (limit < width || limit < height) {
        error = "SMAA exceeds GPU texture limit";
        return false;
    }
    releaseBuffers();
    discardGlErrors();
    for (uint32_t* texture : {&colorTexture, &edgesTexture, &blendTexture}) {
        GLuint name = 0;
        glGenTextures(1, &name);
        *texture = name;
        glBindTexture(GL_TEXTURE_2D, name);
        setLinearClampParameters();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // The lookup tables are uploaded as tightly packed rows of one or two bytes per texel. With
    // the default alignment of 4, OpenGL would expect padding after rows whose length isn't a
    // multiple of 4. apply restores the caller's value.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    areaTexture = name;
    glBindTexture(GL_TEXTURE_2D, areaTexture);
    setLinearClampParameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kSmaaAreaWidth, kSmaaAreaHeight, 0, GL_RG, GL_UNSIGNED_BYTE,
                 smaaAreaTable().data());
    glGenTextures(1, &name);
    searchTexture = name;
    glBindTexture(GL_TEXTURE_2D, searchTexture);
    setLinearClampParameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSmaaSearchWidth, kSmaaSearchHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                 smaaSearchTable().data());
    // Depth and stencil packed: the combination every GL 3.0 framebuffer supports.
    glGenTextures(1, &name);
    stencilTexture = name;
    glBindTexture(GL_TEXTURE_2D, stencilTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    framebuffer = fbo;
    // One check covers all the calls above, because OpenGL keeps an error until it is read and
    // older ones were discarded first.
    if (glGetError() != GL_NO_ERROR) {
        error = "SMAA buffer allocation failed";
        releaseBuffers();
        return false;
    }
    bufferWidth = width;
    bufferHeight = height;
    return true;
}

// Can run before build, since names of 0 are skipped and the function pointer is tested. Clearing
// the size makes ensureBuffers create everything anew.
void SmaaPass::releaseBuffers()
{
    deleteTexture(colorTexture);
    deleteTexture(edgesTexture);
    deleteTexture(blendTexture);
    deleteTexture(areaTexture);
    deleteTexture(searchTexture);
    deleteTexture(stencilTexture);
    if (framebuffer != 0 && glDeleteFramebuffers != nullptr) {
        const GLuint doomed = framebuffer;
        glDeleteFramebuffers(1, &doomed);
    }
    framebuffer = 0;
    bufferWidth = 0;
    bufferHeight = 0;
}

void SmaaPass::release()
{
    releaseBuffers();
    for (uint32_t& program : programs) {
        if (program != 0 && glDeleteProgram != nullptr)
            glDeleteProgram(program);
        program = 0;
    }
    enabled = false;
}

bool SmaaPass::apply(int32_t drawableWidth, int32_t drawableHeight, float logicalWidth, float logicalHeight,
                     std::string& error)
{
    if (!enabled || drawableWidth < 1 || drawableHeight < 1)
        return true;

    // Program, framebuffer bindings and unpack alignment aren't on the server attribute stack, so
    // they are saved one by one.
    GLint savedProgram = 0;
    GLint savedDraw = 0;
    GLint savedRead = 0;
    GLint savedUnit = GL_TEXTURE0;
    GLint savedAlignment = 4;
    glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glActiveTexture(GL_TEXTURE0);

    bool ok = ensureBuffers(drawableWidth, drawableHeight, error);
    if (ok) {
        discardGlErrors();
        // The copy reads the caller's read framebuffer and so must come before the passes bind
        // their own.
        glBindTexture(GL_TEXTURE_2D, colorTexture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableWidth, drawableHeight);
        if (glGetError() != GL_NO_ERROR) {
            error = "SMAA capture failed";
            ok = false;
        }
    }

    // From here on a failure skips the passes but still reaches the restoring code below;
    // returning early would leave the caller with changed state.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The edge and weight buffers hold data, not colours, so no sRGB conversion may alter them on
    // writing.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, drawableWidth, drawableHeight);

    const auto w = static_cast<float>(drawableWidth);
    const auto h = static_cast<float>(drawableHeight);
    for (int pass = 0; ok && pass < 3; ++pass) {
        if (pass < 2) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   pass == 0 ? edgesTexture : blendTexture, 0);
            // The second pass uses the same framebuffer, so the stencil attached here is still
            // there with its marks.
            if (pass == 0)
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, stencilTexture, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                error = "SMAA framebuffer incomplete";
                ok = false;
                break;
            }
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            // The edge pass discards pixels without an edge and marks the others; the weights
            // are computed only at the marks, the rest of their buffer stays cleared.
            glEnable(GL_STENCIL_TEST);
            // Clears obey the write mask too, so a mask left by the caller could let old marks
            // survive.
            glStencilMask(0xFF);
            if (pass == 0) {
                glClearStencil(0);
                glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                glStencilFunc(GL_ALWAYS, 1, 0xFF);
                glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            } else {
                // The stencil must not be cleared here, or no pixel would pass the test for 1.
                glClear(GL_COLOR_BUFFER_BIT);
                glStencilFunc(GL_EQUAL, 1, 0xFF);
                glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            }
        } else {
            glDisable(GL_STENCIL_TEST);
            // The last pass draws into the framebuffer that was bound when apply was called.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, pass == 1 ? edgesTexture : colorTexture);
        glActiveTexture(GL_TEXTURE1);
        // In the second pass blendTexture is the render target, so the area table takes unit 1;
        // sampling a texture while drawing into it has undefined results.
        glBindTexture(GL_TEXTURE_2D, pass == 1 ? areaTexture : blendTexture);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, searchTexture);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(programs[pass]);
        // For 800 x 600 this is (0.00125, 0.00167, 800, 600): the size of a texel, then the size
        // in pixels.
        glUniform4f(metricsLocations[pass], 1.0f / w, 1.0f / h, w, h);
        // One triangle twice the canvas: no diagonal seam through the picture.
        glBegin(GL_TRIANGLES);
        // At x = logicalWidth u has reached 1 and at y = logicalHeight v has fallen to 0, so the
        // canvas shows the texture exactly once and the rest is clipped. The caller's projection
        // has to map the logical size onto the viewport.
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(2.0f, 1.0f);
        glVertex2f(2.0f * logicalWidth, 0.0f);
        glTexCoord2f(0.0f, -1.0f);
        glVertex2f(0.0f, 2.0f * logicalHeight);
        glEnd();
    }

    // Comes before glPopAttrib, which may switch to another matrix mode and so to another stack.
    glPopMatrix();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    glUseProgram(static_cast<GLuint>(savedProgram));
    glPopAttrib();
    glActiveTexture(static_cast<GLenum>(savedUnit));
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);

    if (!ok)
        return false;
    // Reports errors from the passes, after the caller's state is already back.
    if (glGetError() != GL_NO_ERROR) {
        error = "SMAA draw failed";
        return false;
    }
    return true;
}

} // namespace kavel
