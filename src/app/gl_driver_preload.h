#pragma once

// Loading the GL driver ahead of the first window, on a thread of its own.

#include <string>
#include <thread>

namespace kavel {

// The driver file the GL vendor library will open: in the first folder of `driversPath`
// (LIBGL_DRIVERS_PATH, may be empty), else in "dri" beside `glLibraryDir`, the folder the GL
// dispatch library came from. Empty when neither is known.
std::string glDriverFile(const std::string& driversPath, const std::string& glLibraryDir);

struct GlDriverPreload {
    std::thread thread;
};

// Starting a GL window first loads the driver: on a software rasteriser that is relocating its
// compiler library, 80-150 ms of one core before anything shows. The thread maps the same files
// with the same flags while video starts, so the driver's own load finds them in place. Files that
// are missing are skipped; nothing is reported, the real load reports its own failures.
void startGlDriverPreload(GlDriverPreload& preload);

// Waits for the thread. Every path out of start-up calls it (a process must not exit inside dlopen).
void finishGlDriverPreload(GlDriverPreload& preload);

} // namespace kavel
