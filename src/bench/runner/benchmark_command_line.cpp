// The benchmark's command line, apart from its run so that it can be read without a window.

#include "bench/runner/benchmark_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace kavel {

namespace {

void printArgumentError(const char* argument) {
    std::fprintf(stderr, "Unknown option or missing value: %s; use --help\n", argument);
}

// A decimal integer (leading blanks and a sign allowed) that fills the whole text, in 1..36000.
std::optional<int32_t> parseFrames(const char* text) {
    // strtol reports overflow through errno and never sets it back to zero, so a stale ERANGE from
    // an earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // An end still at the start means no digits were found, as with empty text; a leftover
    // character rejects "12x". The bounds are checked while the value is still a long, so the cast
    // below can't cut it short.
    if (end == text || *end != '\0' || errno == ERANGE || value < 1 || value > kMaxBenchmarkFrames) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// Options are applied from left to right straight into settings, so a repeated option keeps its
// last value, and those before an error stay applied. "--help --bogus" gives help, while "--bogus
// --help" gives the error.
BenchmarkCommand parseBenchmarkCommandLine(int argc, char** argv, BenchmarkSettings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            return BenchmarkCommand::help;
        }
        if (argument == "--licenses") {
            return BenchmarkCommand::licenses;
        }
        if (argument == "--no-wait") {
            settings.wait = false;
            continue;
        }
        if (argument == "--default-settings") {
            settings.defaultSettings = true;
            continue;
        }
        std::string* target = argument == "--data"             ? &settings.dataDir
                              : argument == "--output"         ? &settings.outputDir
                              : argument == "--shot"           ? &settings.shotPath
                              : argument == "--options-file"   ? &settings.optionsFile
                              : argument == "--controller-map" ? &settings.controllerMap
                                                               : nullptr;
        const bool frames = argument == "--frames";
        // The length test also keeps argv[++i] below inside the array when an option comes last
        // without its value.
        if ((target == nullptr && !frames) || i + 1 >= argc) {
            printArgumentError(argv[i]);
            return BenchmarkCommand::error;
        }
        // The next argument is taken as it stands, even one with dashes: "--data --no-wait" sets
        // dataDir to "--no-wait".
        const char* value = argv[++i];
        if (frames) {
            const std::optional<int32_t> count = parseFrames(value);
            if (!count) {
                std::fputs("--frames must be 1..36000\n", stderr);
                return BenchmarkCommand::error;
            }
            settings.measuredSteps = *count;
        } else {
            *target = value;
        }
    }
    return BenchmarkCommand::run;
}

} // namespace kavel
