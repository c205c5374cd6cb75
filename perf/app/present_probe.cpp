// Preloaded into the game by startup_runs.sh: notes the wall-clock time at which each frame's
// buffer swap returns, and at exit writes the last one, in nanoseconds since the epoch, and the
// number of swaps to the file named by KAVEL_PRESENT_LOG. With --shot the last presented frame is
// the first game frame.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>

namespace {

long long lastPresentNs = 0;
long long presents = 0;

long long wallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

__attribute__((destructor)) void writeLastPresent() {
    const char* path = std::getenv("KAVEL_PRESENT_LOG");
    if (path == nullptr || lastPresentNs == 0) {
        return;
    }
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld %lld\n", lastPresentNs, presents);
        std::fclose(file);
    }
}

} // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    using Swap = void (*)(void*);
    static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (next != nullptr) {
        next(window);
    }
    lastPresentNs = wallClockNs();
    ++presents;
}
