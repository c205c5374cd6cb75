#pragma once

// Morphological anti-aliasing of the scene (SMAA 1x, orthogonal patterns): luma edges, blending
// weights from edge lengths and end crossings through the area table, then neighbourhood blending.

#include "render/gl_shader_program.h"

#include <cstdint>
#include <string>

namespace kavel {

struct SmaaPass : GlShaderFunctions {
    bool enabled = false;
    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
    uint32_t programs[3] = {0, 0, 0}; // edge detection, blending weights, neighbourhood blending
    uint32_t colorTexture = 0;
    uint32_t edgesTexture = 0;
    uint32_t blendTexture = 0;
    int32_t metricsLocations[3] = {0, 0, 0};
    uint32_t framebuffer = 0;
    uint32_t areaTexture = 0;
    uint32_t searchTexture = 0;
    uint32_t stencilTexture = 0; // marks the edge pixels: the later passes run only there

    gl::Uniform4f glUniform4f = nullptr;
    gl::ActiveTexture glActiveTexture = nullptr;
    gl::GenFramebuffers glGenFramebuffers = nullptr;
    gl::BindFramebuffer glBindFramebuffer = nullptr;
    gl::FramebufferTexture2D glFramebufferTexture2D = nullptr;
    gl::CheckFramebufferStatus glCheckFramebufferStatus = nullptr;
    gl::DeleteFramebuffers glDeleteFramebuffers = nullptr;

    // Enabling builds the programs once; disabling frees the buffers and keeps the programs.
    bool setEnabled(bool enable, std::string& error);
    bool build(std::string& error);
    // Runs the three passes over the drawable; true without drawing while off or minimised.
    bool apply(int32_t drawableWidth, int32_t drawableHeight, float logicalWidth, float logicalHeight,
               std::string& error);
    bool ensureBuffers(int32_t width, int32_t height, std::string& error);
    void releaseBuffers();
    void release();
};

// Source of one stage of pass 0 (edges), 1 (blending weights) or 2 (neighbourhood blending).
std::string smaaShaderSource(int32_t pass, bool vertexStage);

// Linear filtering and clamp-to-edge on the texture bound to the 2D target.
void setLinearClampParameters();

} // namespace kavel
