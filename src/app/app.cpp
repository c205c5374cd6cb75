#include "app/app.h"

#include <SDL.h>

namespace kavel {

App::App() = default;

App::~App() {
    controller.close();
}

void destroyHeapApp(App* app) {
    if (app == nullptr) {
        return;
    }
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
