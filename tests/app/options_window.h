/*
 * Gives each test that derives from the fixture its own App, brought up in the order SDL, window,
 * GL, audio, options folder, options. TearDown() undoes this so that a part goes before what it
 * rests on. The query helpers read from SDL and the disk instead of app->options, so a test can
 * compare what was asked for with what took effect.
 */
#pragma once

// An App with a real window and GL context on the test's display, the dummy audio device open and
// an options file path in a folder of its own; no level is loaded. The options in force are applied
// once, as start-up does.

#include "app/app.h"
#include "app/menus/options_runtime.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace kavel::test {

struct OptionsWindow : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::filesystem::path folder;

    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // GL attributes apply to windows created after they are set, so they come before
        // SDL_CreateWindow().
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        app->window = SDL_CreateWindow("options test", 100, 80, app->options.width, app->options.height,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(app->window, nullptr) << SDL_GetError();
        ::testing::internal::CaptureStdout();
        const bool ready = app->gfx.init(app->window);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ready) << SDL_GetError();
        app->gfx.swapOnPresent = false;
        std::string error;
        ASSERT_TRUE(app->audio.engine.open(AudioFormat{}, error)) << error;
        std::string pattern = (std::filesystem::current_path() / "options-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        // The "config" folder is not created here, so whoever writes the options file has to make
        // it.
        app->optionsFilePath = (folder / "config" / "options.cfg").string();
        ASSERT_TRUE(applyOptionsRuntime(*app, app->options, error, true, nullptr)) << error;
    }

    void TearDown() override {
        // Google Test calls TearDown() even when an assertion in SetUp() failed, so the window and
        // GL context may be missing. The context has to go before its window.
        app->audio.engine.close();
        if (app->gfx.glContext != nullptr) {
            app->gfx.shutdown();
        }
        if (app->window != nullptr) {
            SDL_DestroyWindow(app->window);
        }
        app.reset();
        SDL_Quit();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::pair<int, int> windowSize() const {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(app->window, &width, &height);
        return {width, height};
    }

    std::pair<int, int> windowPosition() const {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(app->window, &x, &y);
        return {x, y};
    }

    // Zero means an ordinary window.
    uint32_t fullscreenBits() const { return SDL_GetWindowFlags(app->window) & kFullscreenBits; }

    std::string optionsFileText() const {
        std::ifstream in(app->optionsFilePath, std::ios::binary);
        // A file that does not exist reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every file in the options folder, the options file included.
    int filesInOptionsFolder() const {
        int count = 0;
        std::error_code ignored;
        // With an error code, a missing folder gives an empty range instead of an exception, and
        // the count is 0.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(app->optionsFilePath).parent_path(), ignored)) {
            (void)entry;
            ++count;
        }
        return count;
    }
};

} // namespace kavel::test
