/*
 * Supplies the shell's time from SDL, or from one hook that answers all three readings, so a
 * replaced counter is paired with its own frequency.
 */
#include "app/program/application.h"

#include <SDL.h>

namespace kavel {

ShellClockHook shellClockHook = nullptr;

uint64_t shellTicksMs() {
    return shellClockHook != nullptr ? shellClockHook(ShellClockReading::ticksMs) : SDL_GetTicks64();
}

uint64_t shellCounter() {
    return shellClockHook != nullptr ? shellClockHook(ShellClockReading::counter) : SDL_GetPerformanceCounter();
}

uint64_t shellCounterFrequency() {
    return shellClockHook != nullptr ? shellClockHook(ShellClockReading::frequency) : SDL_GetPerformanceFrequency();
}

} // namespace kavel
