#pragma once

// Preferences taking effect while the program runs: the audio device and mixer, the music, the
// spoken language, the controller, the renderers, the window's display mode and the post passes.
// The options page commits a changed set through commitOptions: validate, apply, write, adopt,
// and on any failure put the window and the previous settings back. Main thread only.

#include "app/app.h"

#include <SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavel {

// Everything a display change may touch, taken before it so that it can be undone.
struct DisplaySnapshot {
    uint32_t flags = 0;
    SDL_DisplayMode displayMode{};
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    WindowPlacement placement;
};

// The window flags that tell the fullscreen kind (SDL_WINDOW_FULLSCREEN_DESKTOP covers both bits).
inline constexpr uint32_t kFullscreenBits = 0x1001;

// Reads the window's state and a copy of the placement.
DisplaySnapshot takeDisplaySnapshot(SDL_Window* window, const WindowPlacement& placement);

// Applies a whole set in a fixed order; the first failing step returns false with its message and
// later steps are not run (earlier ones stay applied). displayFailed, when given, becomes true only
// when the display mode could not be applied.
bool applyOptionsRuntime(App& app, const GameOptions& options, std::string& error, bool applySize, bool* displayFailed);
// Switches the window to mode 0..3 (windowed, fullscreen, borderless fullscreen, borderless window).
// A failure after the first change rolls the window back to how it was.
bool applyDisplayMode(SDL_Window* window, int mode, int width, int height, bool applySize, WindowPlacement& placement,
                      std::string& error);
// Puts a snapshot back; true when the fullscreen and display-mode calls succeeded.
bool restoreDisplayState(SDL_Window* window, const DisplaySnapshot& snapshot, WindowPlacement& placement);
// Turns the CRT pass on or off; the renderer's CRT error text follows the result.
bool setCrtEnabled(Gfx& gfx, bool enable, std::string& error);
// Validates, applies, writes the options file and only then adopts `changed`. On failure the menu's
// status tells why and the options in force, the file and the window are as before. The first
// commit over a file refused at start-up keeps that file beside it and leaves a notice saying where.
bool commitOptions(App& app, GameOptions changed);
// Sets the volume of the volume sub-page shown (music 17, effects 18, else voices) to percent.
void setVolumePercent(App& app, int percent);
// Moves that volume by delta percent.
void stepVolume(App& app, int delta);

// Start-up: applies the options read from the file; on failure prints why, switches off for this
// run what the renderer cannot provide and falls back to a window when the display mode failed.
void applyStartupOptions(App& app);
// The notice after a commit that kept the refused options file beside it as keptAt.
std::string refusedOptionsKeptStatus(const std::filesystem::path& keptAt);
// The notice a start with a refused options file leaves for the menu, with the reader's reason.
std::string refusedOptionsStartNotice(const std::string& reason);
// Once a frame: the waiting notice goes to the status line of the menu on screen (no presentation
// screen or demo over it), once, in lines that fit beside the description.
void showMenuNotice(App& app);

// Once a frame: effects the renderer turned out not to support go off for this run, with a status.
void switchOffUnsupportedEffects(App& app);

} // namespace kavel
