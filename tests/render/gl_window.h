#pragma once

// A real SDL window with an initialised Gfx for the GL tests, and read-back helpers. A failing test
// saves the last frame it read as <suite>.<test>.ppm in the working directory.

#include "render/gfx.h"

#include <SDL.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavel::test {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows bottom-up, as GL reads them

    // Channel c of the pixel at column x, row y counted from the top.
    int at(int x, int y, int c) const
    {
        return rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                    static_cast<size_t>(c)];
    }
};

inline Frame readFrame(int width, int height)
{
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return frame;
}

inline void savePpm(const Frame& frame, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t pixel[3] = {static_cast<uint8_t>(frame.at(x, y, 0)), static_cast<uint8_t>(frame.at(x, y, 1)),
                                      static_cast<uint8_t>(frame.at(x, y, 2))};
            std::fwrite(pixel, 1, 3, file);
        }
    }
    std::fclose(file);
}

// Opens a window of the given size (asking for GL 2.1, as the game does) and initialises gfx on it.
class GlWindowTest : public ::testing::Test {
protected:
    Gfx gfx;
    SDL_Window* window = nullptr;
    Frame lastFrame;

    void openWindow(int width, int height)
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window = SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ::testing::internal::CaptureStdout();
        const bool ready = gfx.init(window);
        initOutput = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ready) << SDL_GetError();
        gfx.swapOnPresent = false;
    }

    // begin2D and a clear to a colour given in bytes.
    void startFrame(int r, int g, int b)
    {
        gfx.begin2D(640, 480);
        gfx.clear(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f);
    }

    Frame read()
    {
        glFinish();
        lastFrame = readFrame(gfx.drawableWidth, gfx.drawableHeight);
        return lastFrame;
    }

    // A flat-coloured rectangle in canvas units, drawn without texturing.
    void fillRect(float x0, float y0, float x1, float y1, int r, int g, int b)
    {
        glDisable(GL_TEXTURE_2D);
        glColor4ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b), 255);
        glBegin(GL_QUADS);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
        glEnd();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);
    }

    void TearDown() override
    {
        if (HasFailure() && !lastFrame.rgba.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            savePpm(lastFrame, std::string(info->test_suite_name()) + "." + info->name() + ".ppm");
        }
        if (gfx.glContext != nullptr)
            gfx.shutdown();
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    std::string initOutput;
};

} // namespace kavel::test
