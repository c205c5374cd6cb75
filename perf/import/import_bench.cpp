// The import against plain copying: a generated 256 MiB BIN/CUE in the real layout (archives of
// 64 and 8 MiB, a 16 MiB intro, seven 24 MiB CD tracks) through prepareData, against cp of the
// published files plus sync, and against cp + sync + one FNV-1a pass. Also the FNV-1a core
// against a textbook loop, and hashFile on a cached file. Each runs once; compare the ratios.

#include "bench_runs.h"
#include "content/fnv1a.h"
#include "import/prepare_data.h"
#include "import/resource_copy.h"
#include "import/bench_disc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench_disc::kMiB;
using bench_disc::noise;

// The disc in both forms, generated at its first use.
bench_disc::BigDisc& disc() {
    // A function-local static: the first caller pays for generating both forms, and later
    // benchmarks reuse the same files.
    static bench_disc::BigDisc built("import-bench", bench_disc::DiscForms::isoAndBinCue);
    return built;
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

int shell(const std::string& command) {
    return std::system(command.c_str());
}

void dropImport(const fs::path& root) {
    // With an error_code, remove_all does not throw on a file system error, and a folder that does
    // not exist counts as nothing to remove. The sync then writes out pending data, so that it
    // does not land in the next timed stretch.
    std::error_code ec;
    fs::remove_all(root, ec);
    shell("sync");
}

// prepareData from a first start, with the time of each phase.
void importOnce(benchmark::State& state, const fs::path& folder) {
    const fs::path root = disc().dir.path / "root";
    for (auto _ : state) {
        state.PauseTiming();
        dropImport(root);
        shell("cat '" + folder.string() + "'/* > /dev/null"); // the image cached, as cp's source is
        state.ResumeTiming();
        // Seconds from start at which each step was first reported: 0 copying, 1 audio, 2
        // verifying, 3 saving, 4 publishing. A slot left at 0 means that the step was not seen.
        double phaseStart[5] = {};
        int phase = -1;
        const Clock::time_point start = Clock::now();
        const auto mark = [&](int next) {
            // Reports repeat within a step, so only the first one of a later step is stored; a
            // report for the current or an earlier step changes nothing.
            if (next > phase) {
                phaseStart[next] = seconds(start);
                phase = next;
            }
        };
        DataLocation location;
        std::string error;
        const bool ok = prepareData(folder.string(), root.string(), location, error, [&](const ImportProgress& p) {
            if (p.phase == 1) {
                mark(0);
            } else if (p.phase == 2) {
                // The phase number is tested before the labels, so a phase 2 report counts as
                // audio whatever its label says.
                mark(1);
            } else if (p.label.rfind("Verifying ", 0) == 0 && p.label != "Verifying and saving imported files") {
                mark(2);
            } else if (p.label == "Verifying and saving imported files") {
                mark(3);
            } else if (p.label == "Publishing completed import") {
                mark(4);
            }
            return true;
        });
        const double total = seconds(start);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Without a phase 2 report, copying runs up to the start of verifying and audio is 0.
        // Starts of 0.1, 0.6 and 0.9 give copy 0.5 and audio 0.3; starts of 0.1, 0 and 0.9 give
        // copy 0.8 and audio 0.
        state.counters["copy_s"] = (phaseStart[1] > 0 ? phaseStart[1] : phaseStart[2]) - phaseStart[0];
        state.counters["audio_s"] = phaseStart[1] > 0 ? phaseStart[2] - phaseStart[1] : 0;
        state.counters["verify_s"] = phaseStart[3] - phaseStart[2];
        // Ends at the publishing report; the time from there to prepareData's return is in total_s
        // only.
        state.counters["flush_s"] = phaseStart[4] - phaseStart[3];
        state.counters["total_s"] = total;
        state.counters["cores"] = std::thread::hardware_concurrency();
    }
}

// cp of the published files plus sync, optionally with one FNV-1a pass over the copies.
void copyOnce(benchmark::State& state, const fs::path& folder, bool hash) {
    const fs::path root = disc().dir.path / "root";
    DataLocation location;
    std::string error;
    dropImport(root);
    // This import is not timed: it runs before the loop only to produce the published files that
    // cp then reads.
    if (!prepareData(folder.string(), root.string(), location, error, {})) {
        state.SkipWithError(error.c_str());
        return;
    }
    const fs::path copy = disc().dir.path / "copy";
    for (auto _ : state) {
        state.PauseTiming();
        // The target must be gone before cp -r, which would otherwise put the source folder inside
        // the existing one instead of creating it under this name.
        dropImport(copy);
        state.ResumeTiming();
        // The sync is inside the timed command, so the copy is charged for reaching the disk and
        // not just the page cache. Through &&, a failure of either command gives a nonzero status.
        if (shell("cp -r '" + location.resourceDir + "' '" + copy.string() + "' && sync") != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        if (hash) {
            // Folders turn up in the recursive walk too, so only regular files are hashed.
            for (const auto& entry : fs::recursive_directory_iterator(copy)) {
                if (entry.is_regular_file()) {
                    benchmark::DoNotOptimize(hashFile(entry.path(), {}));
                }
            }
        }
    }
    dropImport(copy);
}

void BM_ImportBinCue(benchmark::State& state) {
    // The argument is evaluated before importOnce enters its loop, so generating the disc is not
    // timed even when this benchmark is the first to use it.
    importOnce(state, disc().binFolder);
}
void BM_CopySyncBinCue(benchmark::State& state) {
    copyOnce(state, disc().binFolder, false);
}
void BM_CopySyncHashBinCue(benchmark::State& state) {
    copyOnce(state, disc().binFolder, true);
}
void BM_ImportIso(benchmark::State& state) {
    importOnce(state, disc().isoFolder);
}
void BM_CopySyncIso(benchmark::State& state) {
    copyOnce(state, disc().isoFolder, false);
}

// Iterations(1) keeps the library from repeating a long run to fill its minimum time. Real time is
// used because much of the work is waiting for the disk or for child processes, which this
// thread's CPU time would miss.
BENCHMARK(BM_ImportBinCue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySyncBinCue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySyncHashBinCue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportIso)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySyncIso)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<uint8_t>& hashInput() {
    static const std::vector<uint8_t> bytes = noise(64 * kMiB, 7);
    return bytes;
}

void BM_Fnv1aCore(benchmark::State& state) {
    // Builds the static input before the loop, so that generating 64 MiB of noise is not counted
    // in the first iteration.
    hashInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnv1a64(kFnv1a64Offset, hashInput()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hashInput().size()));
}

void BM_Fnv1aTextbook(benchmark::State& state) {
    hashInput();
    for (auto _ : state) {
        // FNV-1a's 64-bit offset basis; each byte is XORed in first and then multiplied by the
        // prime, so every step waits for the one before it.
        uint64_t h = 0xcbf29ce484222325ull;
        for (const uint8_t b : hashInput()) {
            h ^= b;
            h *= 0x100000001b3ull;
        }
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hashInput().size()));
}

void BM_HashFileCached(benchmark::State& state) {
    // The file lives in the disc's temporary folder, so running this benchmark alone still
    // generates the whole disc first, outside the timing.
    const fs::path file = disc().dir.path / "hash.bin";
    if (!writeBinaryFile(file, hashInput())) {
        state.SkipWithError("cannot write");
        return;
    }
    benchmark::DoNotOptimize(hashFile(file, {})); // into the page cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashFile(file, {}));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hashInput().size()));
}

BENCHMARK(BM_Fnv1aCore)->Iterations(kavel::benchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fnv1aTextbook)->Iterations(kavel::benchIterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashFileCached)->Iterations(kavel::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
