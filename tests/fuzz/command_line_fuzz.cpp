// fuzz-sources: src/app/program/command_line.cpp src/app/shell_utils.cpp
// The game's command line: the input is the arguments after the program's name, each ended by a
// 0 byte. Any arguments parse to a run, the usage or one message line, and a run's options lie
// in their ranges: the positions finite, the numbers clamped, the choices among their words. The
// options of a run survive the benchmark's return.

#include "app/program/command_line.h"
#include "argument_input.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzzArguments("ostra", data, size);
    const kavel::ParsedCommandLine parsed = kavel::parseGameCommandLine(args, kavel::GameCommandLine{});
    if (parsed.action != kavel::CommandLineAction::run) {
        if (parsed.text.empty() || parsed.text.back() != '\n' ||
            (parsed.action == kavel::CommandLineAction::help && parsed.text.rfind("Usage: ostra ", 0) != 0)) {
            __builtin_trap();
        }
        return 0;
    }
    kavel::GameCommandLine o = parsed.options;
    const bool inRange = o.musicTheme >= 1 && o.musicTheme <= 3 && (o.musicTrack == 0 || (o.musicTrack >= 2 && o.musicTrack <= 8)) &&
                         o.volume >= 0.0f && o.volume <= 1.0f && (o.fps == 0 || o.fps == 60 || o.fps == 90) &&
                         o.profileFrames >= 0 && o.profileFrames <= kavel::kMaxProfileFrames && o.profileWarmup >= 0 &&
                         o.profileWarmup <= kavel::kMaxProfileFrames && o.money >= 0 && o.money <= kavel::kMaxMoneyOption &&
                         std::isfinite(o.damage) && o.damage >= 0.0f && o.simulateMs >= 0 &&
                         o.simulateMs <= kavel::kMaxSimulateMs && o.animMs >= 0.0 && o.animMs <= kavel::kMaxAnimMs &&
                         std::isfinite(o.player.first) && std::isfinite(o.player.second) &&
                         std::isfinite(o.walkDir.first) && std::isfinite(o.walkDir.second) &&
                         (o.audioLanguage == "ENGLISH" || o.audioLanguage == "FRENCH") &&
                         (o.menu.empty() || o.menu == "main" || o.menu == "game" || o.menu == "controls" || o.menu == "confirm");
    if (!inRange) {
        __builtin_trap();
    }
    kavel::applyResumedOverrides(o);
    if (o.level != kavel::kResumedLevel || o.menu != "main" || o.has("--level") || !o.has("--menu")) {
        __builtin_trap();
    }
    return 0;
}
