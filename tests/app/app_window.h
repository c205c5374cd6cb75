/*
 * Brings up a complete App for tests that draw or need a GL context, and takes it down again. A
 * test calls openApp itself, which opens window, context, audio and resources in that order and
 * then loads the level; TearDown releases them with GL objects first and SDL last.
 */
#pragma once

// An App as start-up leaves it, in process: a real window with a GL context on the test's display,
// the dummy audio device open, the sample world's store, and the sample level loaded.

#include "app/app.h"
#include "app/session/level_load.h"
#include "render/gl_window.h"
#include "sample_world/sample_world_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kavel::test {

// TearDown uses app without a null check, so a test that gives its App away must put another in
// its place.
struct AppWindow : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::string loadOutput;

    // A failed ASSERT here leaves only this function; the calling test runs on unless it checks
    // for the failure.
    void openApp(int width = 800, int height = 600, bool withAudio = true) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL reads these attributes when it creates the window, so they have to be set before
        // that.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        app->window = SDL_CreateWindow("app test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(app->window, nullptr) << SDL_GetError();
        ::testing::internal::CaptureStdout();
        const bool ready = app->gfx.init(app->window);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ready) << SDL_GetError();
        app->gfx.swapOnPresent = false;
        if (withAudio) {
            std::string error;
            ASSERT_TRUE(app->audio.engine.open(AudioFormat{}, error)) << error;
        }
        ASSERT_TRUE(app->resources.open(sample_levels::sampleWorldTree().string())) << app->resources.error;
        ::testing::internal::CaptureStdout();
        const bool loaded =
            loadLevelData(*app, "UNDERGROUND/T1U1.3DG", nullptr, false, false, false, -1, nullptr, false);
        // The capture ends before the ASSERT, since an early return would leave stdout captured.
        loadOutput = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << app->loadError;
        app->gfx.begin2D(640, 480);
    }

    void TearDown() override {
        app->audio.engine.close();
        // Textures can be freed only while their context lives, so the clears come before
        // shutdown, and the window goes after its context.
        if (app->gfx.glContext != nullptr) {
            app->loading.clear(app->gfx);
            app->scene.clear(app->gfx);
            app->hud.clear(app->gfx);
            app->gfx.destroyTexture(app->foregroundTexture);
            app->gfx.shutdown();
        }
        if (app->window != nullptr) {
            SDL_DestroyWindow(app->window);
            app->window = nullptr;
        }
        app.reset();
        SDL_Quit();
    }
};

} // namespace kavel::test
