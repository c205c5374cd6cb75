#pragma once

// One game session from the command line to "bye": start-up, the session and the shutdown. The
// steps are functions over an App the caller owns, so tests run them in-process.

#include "app/program/benchmark_launch.h"
#include "app/program/command_line.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

struct App;

// What start-up resolved before the App exists; the later steps and the shutdown read it.
struct SessionSetup {
    GameCommandLine options; // parsed, with the resumed session's overrides applied
    std::string dataDir;     // the resolved game-data directory
};

// The whole session; the process's exit code. With the benchmark chosen, launch comes back filled.
int runApplication(int argc, char** argv, BenchmarkLaunch& launch, bool resumed);

// Up to the App: "--licenses", the defaults, the command line and the data preparation. An exit
// code ends the session; nothing means go on with setup filled.
std::optional<int> prepareSession(const std::vector<std::string>& args, bool resumed, SessionSetup& setup);

// From the App to the music over an App just constructed: the store, the data check, SDL, the user
// files and options, the window and Gfx, the audio. An exit code ends the session (the App holds
// nothing open then); nothing means the session runs.
std::optional<int> startSession(App& app, const SessionSetup& setup);

// The level data check of "--check-data": the import's files, then the listed levels.
int checkGameData(App& app, const SessionSetup& setup);

// Session music: the fixed track, the CD playlist or the built-in theme, with its line.
void startSessionMusic(App& app, const SessionSetup& setup);

// The level of "--level"; a failure ends start-up with code 1 after closing what it opened.
std::optional<int> loadStartLevel(App& app, const SessionSetup& setup);
// Called after each "--simulate-ms" tick with the ticks played so far: tests hold the world there.
using SimulatedTickHook = std::function<void(App& app, int ticks)>;
// The scripted options: player placement, walk, animation, money, map, simulated ticks, damage,
// pause and inventory, with their lines.
void runScriptedOptions(App& app, const SessionSetup& setup, const SimulatedTickHook& afterTick = {});
// Whether the start is plain: no scripted option that plays, shows or saves.
bool isPlainStart(const GameCommandLine& options);
// The first screen and the audio pause that goes with it.
void chooseFirstScreen(App& app, const SessionSetup& setup);

// Everything the session opened, closed in reverse; the exit code.
int shutdownSession(App& app, const SessionSetup& setup, BenchmarkLaunch& launch);
// The last steps of every session end, failed start-up included: the graphics, the window, SDL.
void closeGraphicsAndSdl(App& app);

// "Game data: <message>" on standard error, and a message box unless checking or headless.
void reportGameDataError(bool checkMode, const std::string& message);

// The game window's GL attributes, each reset first: a GL 2.1 double-buffered context with 8 bits
// of red, green, blue and alpha. Called before the window is made, which is when X11 picks the
// visual.
void requestGameGlAttributes();

// The notices of the outside components the program contains and of the program itself.
std::string licenseNotices();

// The shell's clock: SDL's milliseconds and performance counter. Tests set the hook (while no
// session runs) to drive time themselves; null in the program.
enum class ShellClockReading { ticksMs, counter, frequency };
using ShellClockHook = uint64_t (*)(ShellClockReading reading);
extern ShellClockHook shellClockHook;
uint64_t shellTicksMs();
uint64_t shellCounter();
uint64_t shellCounterFrequency();

} // namespace kavel
