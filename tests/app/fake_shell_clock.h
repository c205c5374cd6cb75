#pragma once

// The shell's clock and the loop's waits replaced for in-process loop tests: a microsecond counter
// that only the test and the waits advance, and the list of waits the loop asked for.

#include "app/program/application.h"
#include "app/program/main_loop.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kavel::test {

inline constexpr uint64_t kFakeClockFrequency = 1000000; // microseconds

inline uint64_t fakeNow = 0;
inline std::vector<std::pair<ShellSleepKind, double>> sleeps;

inline uint64_t fakeClock(ShellClockReading reading) {
    switch (reading) {
    case ShellClockReading::ticksMs:
        return fakeNow / 1000;
    case ShellClockReading::counter:
        return fakeNow;
    case ShellClockReading::frequency:
        return kFakeClockFrequency;
    }
    return 0;
}

inline void fakeSleep(ShellSleepKind kind, double ms) {
    sleeps.emplace_back(kind, ms);
    fakeNow += static_cast<uint64_t>(std::ceil(ms * 1000.0)); // a sleep always lets time pass
}

// From `start` on, the shell reads this clock and sleeps on it; until removeFakeShellClock.
inline void installFakeShellClock(uint64_t start) {
    fakeNow = start;
    sleeps.clear();
    shellClockHook = fakeClock;
    shellSleepHook = fakeSleep;
}

inline void removeFakeShellClock() {
    shellClockHook = nullptr;
    shellSleepHook = nullptr;
}

} // namespace kavel::test
