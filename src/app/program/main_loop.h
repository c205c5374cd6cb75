#pragma once

// The fixed-step main loop: at most 4 ticks of 1/60 s a frame from a wall-clock delta capped at
// 0.1 s, the once-a-frame steps, the drawing, frame pacing and the optional profile. One frame is
// one call of runFrame, so tests drive frames one at a time on the shell's replaceable clock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct App;
struct GameCommandLine;

inline constexpr int kMaxTicksPerFrame = 4;
inline constexpr double kMaxFrameSeconds = 0.1;
inline constexpr int kPausedEventWaitMs = 16;
inline constexpr size_t kMaxWindowTitle = 511;
inline constexpr int kDebugPrintEveryFrames = 120;

// The loop's waits. Tests set the hook (while no loop runs) to advance their clock instead of
// sleeping; null in the program.
enum class ShellSleepKind {
    delay,     // SDL_Delay of whole milliseconds
    fineSleep, // a thread sleep of a fraction of a millisecond
    eventWait, // SDL_WaitEventTimeout, at most this many milliseconds
};
using ShellSleepHook = void (*)(ShellSleepKind kind, double ms);
extern ShellSleepHook shellSleepHook;

// Frame-time samples in milliseconds and counters, recorded only with "--profile-frames".
struct LoopProfile {
    std::vector<double> warmupFrames;
    std::vector<double> frames;       // including present and pacing
    std::vector<double> ticks;        // the whole tick
    std::vector<double> worldTicks;
    std::vector<double> animationTicks;
    std::vector<double> renders;      // render and present
    std::vector<double> beforePacing; // the frame before software pacing
    int presented = 0;
    int pausedFramesReused = 0;
    int catchupFrames = 0;
    int droppedTicks = 0;
};

struct MainLoopState {
    double step = static_cast<double>(1.0f / 60.0f);
    double accumulator = 0.0;
    uint64_t previousCounter = 0;
    double deadline = 0.0;
    int lastRate = -1;
    std::string lastTitle;
    uint64_t frameIndex = 0;

    // From the command line.
    int fps = 0;
    bool fpsGiven = false;
    std::string shotPath; // empty without "--shot"
    int profileFrames = 0;
    int profileWarmup = 0;
    LoopProfile profile;
};

// The loop's state at its start: the counter read now, the profile series reserved.
MainLoopState startMainLoop(const GameCommandLine& options);

// One frame; false once the loop has ended (a quit, a render failure).
bool runFrame(App& app, MainLoopState& loop);

// Frames until the session ends, then the profile report when profiling.
void runMainLoop(App& app, MainLoopState& loop);

// Waits until the frame's deadline at the requested rate (0: no wait); reusable: a paused frame
// that is reused waits for an event instead.
void paceFrame(App& app, MainLoopState& loop, uint64_t frameStart, bool reusable);

// "Ostra | name | Energy e Shield s | weapon stock | status", at most 511 characters.
std::string windowTitleText(const App& app);

// The sample at min(floor(n x fraction), n - 1) of a sorted series of n.
size_t profileStatIndex(size_t n, double fraction);
// "profile <label> ms: p50=... p95=... p99=... max=... samples=n\n"; empty for an empty series.
std::string profileStatsLine(const std::string& label, std::vector<double> series);
void printProfileStats(const std::string& label, const std::vector<double>& series);
// The seven series and the three summary lines.
void printProfileReport(const App& app, const MainLoopState& loop);

} // namespace kavel
