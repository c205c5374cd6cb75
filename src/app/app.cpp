#include "app/app.h"

#include <SDL.h>

#include <chrono>

namespace kavel {

namespace {

// A running task reads what the App holds (the save task the level, the content and the scene's
// banks; the catalog scan the store), so it must end before any of that goes. A deferred task
// never started reads nothing, and waiting would run it here: it is dropped unrun.
template <typename Result> void waitForTask(const std::future<Result>& task) {
    if (task.valid() && task.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
        task.wait();
    }
}

void waitForTasks(const App& app) {
    waitForTask(app.saveFuture);
    waitForTask(app.catalogFuture);
}

} // namespace

App::App() = default;

// The wait comes first rather than from the members' order, which the next member could break.
App::~App() {
    waitForTasks(*this);
    controller.close();
}

void destroyHeapApp(App* app) {
    if (app == nullptr) {
        return;
    }
    // Before the scene is cleared below.
    waitForTasks(*app);
    app->audio.engine.close();
    // Texture names belong to the App's own context: with another one current, or none, deleting
    // them would hit the wrong objects, so only memory is freed.
    void* current = SDL_GL_GetCurrentContext();
    if (app->window != nullptr && current != nullptr && current == app->gfx.glContext) {
        app->loading.clear(app->gfx);
        app->scene.clear(app->gfx);
        app->hud.clear(app->gfx);
        app->gfx.destroyTexture(app->foregroundTexture);
        app->foregroundTexture = 0;
        app->gfx.shutdown();
    }
    app->controller.close();
    if (app->window != nullptr) {
        SDL_DestroyWindow(app->window);
        app->window = nullptr;
        app->gfx.window = nullptr;
    }
    delete app;
}

} // namespace kavel
