#pragma once

// The benchmark run: the command line, one fresh App per scene with its own window and devices,
// the scripted scene steps timed part by part, then the report files, the score line and the
// results screen.

#include "bench/benchmark_report.h"
#include "bench/benchmark_scenes.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

struct App;

// The source revision the build was configured from: 40 lower-case hexadecimal digits, zeros
// outside a checkout.
extern const char* const benchmarkBuildId;

inline constexpr int32_t kMaxBenchmarkFrames = 36000;

// The run settings of one call, from the command line.
struct BenchmarkSettings {
    std::string dataDir;
    std::string outputDir;
    std::string optionsFile;
    std::string shotPath;
    std::string controllerMap;
    int32_t measuredSteps = 1200;
    bool wait = true;
    bool defaultSettings = false;
};

// What the command line asks for: a run, the usage, the notices, or an error (exit code 1 with its
// line printed).
enum class BenchmarkCommand { run, help, licenses, error };

// Reads the arguments after the first into settings; prints the error line on standard error.
BenchmarkCommand parseBenchmarkCommandLine(int argc, char** argv, BenchmarkSettings& settings);
// What the benchmark does, then a line per option it accepts; each line ended by a newline.
std::string benchmarkUsageText();

// The whole run; the exit code: 0 done, 1 error, 2 cancelled, 3 (embedded only) window closed.
int benchmarkMain(int argc, char** argv, bool embedded);

// Prepares a freshly constructed App for one scene: window, GL context, game data, audio, options,
// and the device facts of the report. Throws std::runtime_error.
void initBenchmarkWindow(App& app, const std::string& dataDir, BenchmarkReport& report);

// Runs one scene to its end and appends its result; false when the user cancelled (nothing
// appended). Throws std::runtime_error or std::invalid_argument.
bool runBenchmarkScene(App& app, const BenchmarkScene& scene, size_t index, BenchmarkReport& report);

// Takes every pending event; true when the user asked to cancel (Escape, controller B, or a closed
// window, which also sets benchmarkWindowClosed).
bool pollBenchmarkEvents(App& app, BenchmarkReport& report);

// What a finished scene tells about the runner's own cost, for measurement: the wall time of the
// measured steps against the sum of their frame samples, and the series' capacities at the end.
struct BenchmarkSceneProbe {
    double measuredWallMs = 0.0;
    double frameSumMs = 0.0;
    size_t reservedCapacity = 0;
    std::vector<size_t> finalCapacities;
};
// Filled by every scene that ends while set; null outside measurements.
extern BenchmarkSceneProbe* benchmarkSceneProbe;

// Lets another thread act on the scene windows (move, resize, capture them) without racing the
// runner's own sizing: a window resized between the runner's size request and its size check
// would fail the scene. The runner holds `lock` from a scene window's creation until its options
// are applied and its device facts read, then counts it in `windowsReady`. A caller holding `lock`
// that sees a count above 0 knows the windows that exist have their options applied.
struct BenchmarkWindowGate {
    std::mutex lock;
    uint64_t windowsReady = 0; // guarded by lock
};
// Taken by every scene window's set-up while set; null when nothing acts on the windows from outside.
extern BenchmarkWindowGate* benchmarkWindowGate;

// FNV-1a 64 of the map resource as 16 lower-case hexadecimal digits. Throws std::runtime_error.
std::string benchmarkMapFingerprint(App& app, const std::string& map);

// The process's resident memory in MiB; empty when the system does not tell.
std::optional<double> residentMemoryMib();

} // namespace kavel
