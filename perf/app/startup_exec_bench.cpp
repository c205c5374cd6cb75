// The program's start-up as a player meets it: `ostra --play --shot` on the sample world's
// archives, each run a process of its own, timed from its spawn to the moment its first game
// frame lands on disk (the shot is written when that frame is drawn), and to its exit. The home
// and user files live in a scratch folder, on tmpfs where there is one. Needs a display: run it
// under tests/render/with_display.sh from the build folder (or set KAVEL_BINARY_DIR). The figure
// to quote is the median over repetitions (--benchmark_repetitions=20).

#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kavel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kShotName = "shot.ppm";
constexpr int kRunLimitMs = 60000;

// True once an event of `fd` names the shot; false when none was waiting.
bool shotLanded(int fd) {
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::strcmp(event->name, kShotName) == 0) {
            return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
}

struct Run {
    double firstFrameMs = 0;
    double exitMs = 0;
    bool ok = false;
};

// One process from spawn to exit; the shot's arrival is watched on `watch`.
Run runOnce(const std::vector<std::string>& args, const fs::path& scratch, int watch) {
    Run run;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::error_code ignored;
    fs::remove(scratch / kShotName, ignored);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const Clock::time_point begun = Clock::now();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    bool landed = false;
    int status = 0;
    while (!landed) {
        pollfd ready{watch, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kRunLimitMs);
        if (polled <= 0) {
            break;
        }
        landed = shotLanded(watch);
    }
    const Clock::time_point shot = Clock::now();
    if (!landed) {
        ::kill(child, SIGKILL);
    }
    ::waitpid(child, &status, 0);
    const Clock::time_point ended = Clock::now();
    run.firstFrameMs = std::chrono::duration<double, std::milli>(shot - begun).count();
    run.exitMs = std::chrono::duration<double, std::milli>(ended - begun).count();
    run.ok = landed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_ExecToFirstGameFrame(benchmark::State& state) {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    const fs::path program = fs::absolute(binary != nullptr ? binary : ".") / "ostra";
    if (!fs::exists(program)) {
        state.SkipWithError("no program in the build folder");
        return;
    }
    const perf::StartupScratch scratch = perf::prepareStartupScratch("ostra-exec", program.string());
    if (scratch.folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, scratch.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        state.SkipWithError("no inotify watch on the scratch folder");
    } else {
        double exitMs = 0;
        for (auto _ : state) {
            const Run run = runOnce(scratch.args, scratch.folder, watch);
            if (!run.ok) {
                state.SkipWithError("the program drew no first frame (is there a display and a sample world?)");
                break;
            }
            state.SetIterationTime(run.firstFrameMs / 1000.0);
            exitMs += run.exitMs;
        }
        state.counters["exit_ms"] = benchmark::Counter(exitMs, benchmark::Counter::kAvgIterations);
    }
    if (watch >= 0) {
        ::close(watch);
    }
    std::error_code ignored;
    fs::remove_all(scratch.folder, ignored);
}
BENCHMARK(BM_ExecToFirstGameFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
} // namespace kavel
