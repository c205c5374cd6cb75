// benchmarkMain in the test's own process on the sample world: a closed window (a real SDL quit
// event pushed from a second thread) cancels standalone and ends an embedded run with 3; a window
// resized through X during a scene marks the report once; and the runner's own cost per step.

#include "bench/report_reader.h"
#include "bench/runner/benchmark_runner.h"
#include "bench/timing_stats.h"
#include "sample_world/sample_world_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldTree;

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::current_path() / "bench-run-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Runs benchmarkMain with the given arguments after the program name; stdout is captured.
int runBenchmark(std::vector<std::string> args, bool embedded, std::string* out = nullptr) {
    args.insert(args.begin(), "ostra-bench");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int result = benchmarkMain(static_cast<int>(args.size()), argv.data(), embedded);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (out != nullptr) {
        *out = printed;
    }
    return result;
}

BenchmarkReport onlyReport(const fs::path& output) {
    const std::optional<LoadedBenchmarkReport> loaded = loadLatestBenchmarkReport(output);
    EXPECT_TRUE(loaded.has_value());
    return loaded ? loaded->report : BenchmarkReport{};
}

// A second thread that acts on the running benchmark until the run returns.
struct Helper {
    std::atomic<bool> done{false};
    std::thread thread;

    template <typename Action> explicit Helper(Action action) {
        thread = std::thread([this, action] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                action();
            }
        });
    }
    ~Helper() {
        done = true;
        thread.join();
    }
};

void pushQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit); // refused while SDL is not initialised: the next try counts
}

class BenchmarkRun : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(BenchmarkRun, ClosingTheWindowCancelsStandaloneAndEndsAnEmbeddedRunWithThree) {
    for (const bool embedded : {false, true}) {
        ScratchFolder scratch;
        int result = -1;
        {
            // Waiting stays on: a closed window must not wait on the results screen.
            Helper closer(&pushQuit);
            result = runBenchmark({"--data", sampleWorldTree().string(), "--output", (scratch.path / "out").string(),
                                   "--default-settings", "--frames", "1"},
                                  embedded);
        }
        EXPECT_EQ(result, embedded ? 3 : 2);
        const BenchmarkReport report = onlyReport(scratch.path / "out");
        EXPECT_EQ(report.error, "Cancelled");
        EXPECT_FALSE(report.complete);
        EXPECT_LT(report.scenes.size(), 7u);
        EXPECT_TRUE(benchmarkStatusText.empty());
    }
}

TEST_F(BenchmarkRun, AWindowResizedDuringASceneMarksTheReportOnce) {
    ScratchFolder scratch;
    std::atomic<int> resizes{0};
    int result = -1;
    BenchmarkSceneProbe probe;
    benchmarkSceneProbe = &probe;
    BenchmarkWindowGate gate;
    benchmarkWindowGate = &gate;
    {
        // A new size through X every half second of the run: many land while scenes step. Never
        // while a scene's window is being set up, where a user's resize fails the runner's size
        // check as it should.
        Helper resizer([&resizes, &gate] {
            static int ticks = 0;
            if (++ticks % 5 == 0) {
                const std::lock_guard<std::mutex> setUpDone(gate.lock);
                if (gate.windowsReady == 0) {
                    return;
                }
                const std::string command = "xdotool search --name '^Ostra benchmark$' windowsize %@ " +
                                            std::to_string(660 + 20 * (resizes % 4)) + " 500 >/dev/null 2>&1";
                if (std::system(command.c_str()) == 0) {
                    ++resizes;
                }
            }
        });
        std::string out;
        result = runBenchmark({"--data", sampleWorldTree().string(), "--output", (scratch.path / "out").string(),
                               "--default-settings", "--frames", "10", "--no-wait"},
                              false, &out);
        std::printf("%s", out.c_str());
    }
    benchmarkSceneProbe = nullptr;
    benchmarkWindowGate = nullptr;
    EXPECT_EQ(gate.windowsReady, 7u);
    EXPECT_EQ(result, 0);
    EXPECT_GE(resizes, 2);
    const BenchmarkReport report = onlyReport(scratch.path / "out");
    const std::string reason = kReasonDrawableChanged;
    const size_t first = report.nonstandardReason.find(reason);
    ASSERT_NE(first, std::string::npos) << report.nonstandardReason;
    EXPECT_EQ(report.nonstandardReason.find(reason, first + 1), std::string::npos);

    // The last scene's own cost outside the timed parts, and its series never grew.
    ASSERT_EQ(probe.finalCapacities.size(), 6u);
    for (const size_t capacity : probe.finalCapacities) {
        EXPECT_EQ(capacity, probe.reservedCapacity);
    }
    const double perStep = (probe.measuredWallMs - probe.frameSumMs) / 10.0;
    std::printf("runner overhead: %.4f ms per step, frame mean %.3f ms (%.2f%%)\n", perStep,
                probe.frameSumMs / 10.0, 100.0 * perStep / (probe.frameSumMs / 10.0));
    EXPECT_GE(probe.measuredWallMs, probe.frameSumMs);
}

} // namespace
} // namespace kavel
