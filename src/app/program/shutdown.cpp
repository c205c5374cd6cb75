/*
 * Ends a session in dependency order: it hands over a requested benchmark, finishes a running
 * save, releases sound, scene and textures, then closes the window and SDL, and turns renderFailed
 * into the exit code.
 */
#include "app/program/application.h"

#include "app/app.h"
#include "app/session/save_game.h"

#include <cstdio>

#include <SDL.h>

namespace kavel {

void closeGraphicsAndSdl(App& app) {
    app.gfx.shutdown();
    if (app.window != nullptr) {
        SDL_DestroyWindow(app.window);
        app.window = nullptr;
        // Cleared together with app.window, so neither pointer outlives the destroyed window.
        app.gfx.window = nullptr;
    }
    SDL_Quit();
}

int shutdownSession(App& app, const SessionSetup& setup, BenchmarkLaunch& launch) {
    if (app.benchmarkRequested) {
        launch.requested = true;
        launch.defaultSettings = app.benchmarkDefaultSettings;
        launch.dataDir = setup.dataDir;
        launch.optionsFile = app.optionsFilePath;
        launch.controllerMap = setup.options.controllerMap;
    }
    // A running save always completes, and is reported, before the sound and the window go.
    finishSaveTaskAtShutdown(app);

    app.audio.engine.close();
    app.loading.clear(app.gfx);
    app.scene.clear(app.gfx);
    app.hud.clear(app.gfx);
    app.controller.close();
    // These textures must go while the graphics are still up, before closeGraphicsAndSdl; zeroing
    // the ids leaves no stale handle in App.
    for (uint32_t* texture : {&app.catalogThumbnailTexture, &app.pictureTexture, &app.screenPictureTexture,
                              &app.introFrameTexture, &app.textScreenTexture, &app.levelEndStillTexture,
                              &app.foregroundTexture}) {
        app.gfx.destroyTexture(*texture);
        *texture = 0;
    }
    closeGraphicsAndSdl(app);

    std::printf("\nbye\n");
    std::fflush(stdout);
    return app.renderFailed ? 1 : 0;
}

} // namespace kavel
