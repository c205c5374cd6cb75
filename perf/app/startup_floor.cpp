// The start-up's windows and presents with no game in them: what a start costs on this display
// and GL driver before the program does any work of its own. It brings SDL up as the game does
// (events, the GL driver's files on a thread while video starts, the GL library, the controllers),
// opens the first-run window with its renderer and draws its first frame, closes it, opens the
// 1280 x 960 GL window and presents the given number of frames of one full-window picture, as the
// loading screen does; then exits. No data is read and no level is loaded.
// perf/app/startup_runs.sh runs it after each game run with that run's number of presents, timed
// the same way, from exec to the last present.
//
// usage: startup_floor <presents>   (needs a display)

#include "app/application.h"
#include "app/gl_driver_preload.h"
#include "app/process_heap.h"
#include "import/first_run/first_run_window.h"
#include "import/progress.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 960;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

bool headlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
}

// SDL's video and GL library, held across the two windows as the game's shell holds them.
bool startVideo() {
    GlDriverPreload preload;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        return false;
    }
    if (!headlessVideo()) {
        startGlDriverPreload(preload);
    }
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    finishGlDriverPreload(preload);
    if (!video || SDL_GL_LoadLibrary(nullptr) != 0) {
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return true;
}

bool showFirstRunFrame() {
    SDL_Window* window = SDL_CreateWindow("Ostra - preparing game files", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 800, 600,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        return false;
    }
    SDL_Renderer* renderer = createFirstRunRenderer(window);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return false;
    }
    SDL_RenderSetLogicalSize(renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
    FirstRunScreen screen;
    screen.renderer = renderer;
    screen.startMs = SDL_GetTicks64();
    drawFirstRunScreen(screen, ImportProgress{}, std::string(), false);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return true;
}

bool presentPictures(int presents) {
    requestGameGlAttributes();
    SDL_Window* window = SDL_CreateWindow("Ostra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                          kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                                             SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SDL_DestroyWindow(window);
        return false;
    }
    if (SDL_GL_SetSwapInterval(1) != 0) {
        SDL_GL_SetSwapInterval(0);
    }

    // An opaque picture of the loading screen's size, drawn unblended over the whole window.
    const std::vector<unsigned char> pixels(static_cast<size_t>(kPictureWidth) * kPictureHeight * 4, 0xff);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPictureWidth, kPictureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kPictureWidth, kPictureHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int frame = 0; frame < presents; ++frame) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(kPictureWidth, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(kPictureWidth, kPictureHeight);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, kPictureHeight);
        glEnd();
        SDL_GL_SwapWindow(window);
    }
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return true;
}

} // namespace
} // namespace kavel

int main(int argc, char** argv) {
    kavel::prepareProcessHeap();
    const int presents = argc == 2 ? std::atoi(argv[1]) : 0;
    if (presents < 1 || presents > 10000) {
        std::fprintf(stderr, "usage: startup_floor <presents 1..10000>\n");
        return 2;
    }
    const bool ok = kavel::startVideo() && kavel::showFirstRunFrame() && kavel::presentPictures(presents);
    if (!ok) {
        std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
    }
    SDL_Quit();
    return ok ? 0 : 1;
}
