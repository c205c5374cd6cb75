// The whole save of a level: encodeAndPackSave, the atomic write, and decodeSave of the plain
// and the packed file beside a bare inflate of the same file, on UNDERGROUND/T1U1 and on the tick
// benchmark's crowd of 5,000 actors; and the parts of a decode alone: the payload's checksum
// (byte by byte and as the container sums it), zlib's Adler-32, the archive's read of the payload
// and the validation. Then decodes of generated saves from 4 to 128 KiB. Reads the sample world
// the build generates (run from the build folder, or set KAVEL_BINARY_DIR).
// Counters: plain_bytes and packed_bytes of the file. Encode and pack also runs beside its parts,
// and the write and the encode and pack against theirs on the largest saves.

#include "content/fnv1a.h"
#include "persist/archive/stored_records.h"
#include "persist/atomic_file.h"
#include "persist/save/save_checksum.h"
#include "persist/save/save_container.h"
#include "bench_runs.h"
#include "persist/played_levels.h"
#include "world/records/state_ranges.h"
#include "writers/content_shapes.h"
#include "writers/content_writer.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace kavel {
namespace {

using bench_levels::kStep;
using bench_levels::Loaded;
using bench_levels::loadLargest;
using bench_levels::loadSample;
using bench_levels::sampleStore;

struct SavedWorld {
    SaveData save;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> packed;
};

void countSizes(benchmark::State& state, const SavedWorld& saved) {
    state.counters["plain_bytes"] = static_cast<double>(saved.plain.size());
    state.counters["packed_bytes"] = static_cast<double>(saved.packed.size());
}

bool prepareSave(benchmark::State& state, SavedWorld& out) {
    // The smoke run's one short pass of each case plays each world's second once, not once a case.
    static std::map<int64_t, SavedWorld> smokePrepared;
    if (benchSmokeRun()) {
        const auto found = smokePrepared.find(state.range(0));
        if (found != smokePrepared.end()) {
            out = found->second;
            countSizes(state, out);
            return true;
        }
    }
    Loaded loaded;
    if (!bench_levels::loadPlayedRangeLevel(state, loaded)) {
        return false;
    }
    const std::string path = loaded.content.levelPath;
    out.save.currentLevel = path;
    out.save.levels[path].world = loaded.world->captureCheckpoint();
    std::string error;
    if (!encodeSave(std::as_const(out.save), out.plain, error)) {
        state.SkipWithError(("encode: " + error).c_str());
        return false;
    }
    out.packed = out.plain;
    if (!packSave(out.packed, error)) {
        state.SkipWithError(("pack: " + error).c_str());
        return false;
    }
    countSizes(state, out);
    if (benchSmokeRun()) {
        smokePrepared[state.range(0)] = out;
    }
    return true;
}

// One decodeSave of the file an iteration.
void timeDecodes(benchmark::State& state, const std::vector<uint8_t>& file) {
    std::string error;
    for (auto _ : state) {
        auto out = std::make_unique<SaveData>();
        if (!decodeSave(file, *out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.get());
        // Releasing the save is not part of decoding it, as inflate's buffer is never released.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}

void BM_EncodeAndPack(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    std::string error;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!encodeAndPackSave(std::as_const(saved.save), bytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeAndPack)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// Encode and pack beside its parts measured alone, in one run: the archive's write of the save,
// the checksum of the payload and one compress2 at level 1 of the plain file. Counters: the whole
// and the sum of the parts in ms per save, and their ratio.
void BM_EncodeAndPackAgainstParts(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double whole = 0.0;
    double parts = 0.0;
    std::string error;
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(saved.plain.size())));
    const std::span<const uint8_t> payload = std::span<const uint8_t>(saved.plain).subspan(kSaveHeaderBytes);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::vector<uint8_t> bytes;
        if (!encodeAndPackSave(std::as_const(saved.save), bytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
        const Clock::time_point encoded = Clock::now();
        {
            SaveArchive archive = SaveArchive::writer();
            transferSaveData(archive, saved.save);
            benchmark::DoNotOptimize(archive.output.data());
        }
        benchmark::DoNotOptimize(saveChecksum(payload));
        uLongf size = static_cast<uLongf>(packed.size());
        if (compress2(packed.data(), &size, saved.plain.data(), static_cast<uLong>(saved.plain.size()), kPackLevel) !=
            Z_OK) {
            state.SkipWithError("compress2");
            break;
        }
        benchmark::DoNotOptimize(packed.data());
        whole += seconds(encoded - start);
        parts += seconds(Clock::now() - encoded);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["whole_ms"] = whole * 1000.0 / n;
    state.counters["parts_ms"] = parts * 1000.0 / n;
    state.counters["ratio"] = parts > 0.0 ? whole / parts : 0.0;
}
BENCHMARK(BM_EncodeAndPackAgainstParts)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The largest worlds a save must hold (bench_levels::loadLargest): range 0 fills the world's
// 100,000 actors, range 1 places 150. Encode and pack of a capture after a second of play.
// Counters: plain_bytes and packed_bytes of the file.
void BM_LargestWorldsEncodeAndPack(benchmark::State& state) {
    const ResourceStore* store = sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr ||
        !loadLargest(*store, state.range(0) == 0 ? static_cast<int64_t>(state_ranges::kActors) : 150, loaded, error)) {
        state.SkipWithError(("level: " + error).c_str());
        return;
    }
    for (int i = 0; i < 60; ++i) {
        loaded.world->tick(kStep, WorldInput{});
    }
    SaveData save;
    save.currentLevel = loaded.content.levelPath;
    save.levels[save.currentLevel].world = loaded.world->captureCheckpoint();
    std::vector<uint8_t> plain;
    if (!encodeSave(std::as_const(save), plain, error)) {
        state.SkipWithError(("encode: " + error).c_str());
        return;
    }
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!encodeAndPackSave(std::as_const(save), bytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["actors"] = static_cast<double>(loaded.world->actors.size());
    state.counters["plain_bytes"] = static_cast<double>(plain.size());
    state.counters["packed_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LargestWorldsEncodeAndPack)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        if (benchFullSizes()) {
            bench->Arg(0);
        }
        bench->Arg(1);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchIterations(3));

// The save through writeSaveFile and through encodeAndPackSave, each against its parts alone
// (encodeSave and packSave, then the same atomic write), timed in turn in each iteration (every
// other one in reverse order) in the thread's processor time, so that the writer's check shows as
// the ratio. range(0): 0 the level at the token limit on a 100 x 100 map, 1 on the largest map, 2
// the world's 100,000 actors, 3 UNDERGROUND/T1U1; the first three only at full sizes. Counters: write_ms, parts_ms and
// write_ratio (writeSaveFile against encode, pack and write); pack_ms, plain_pack_ms and
// pack_ratio (encodeAndPackSave against encode and pack); plain_bytes and file_bytes.
bool writeBenchSave(benchmark::State& state, SaveData& save) {
    std::string error;
    const int64_t which = state.range(0);
    if (which == 0 || which == 1) {
        const int columns = which == 1 ? kTerrainMaxColumns : 100;
        const int rows = which == 1 ? kTerrainMaxRows : 100;
        WorldCheckpoint checkpoint;
        if (!bench_levels::captureTokenLimitLevel(columns, rows, save.currentLevel, checkpoint, error)) {
            state.SkipWithError(("level: " + error).c_str());
            return false;
        }
        save.levels[save.currentLevel].world = std::move(checkpoint);
        return true;
    }
    const ResourceStore* store = sampleStore();
    Loaded loaded;
    const bool ok = store != nullptr && (which == 2 ? loadLargest(*store, static_cast<int64_t>(state_ranges::kActors), loaded, error)
                                                    : loadSample(*store, loaded, error));
    if (!ok) {
        state.SkipWithError(("level: " + error).c_str());
        return false;
    }
    for (int i = 0; i < 60; ++i) {
        loaded.world->tick(kStep, WorldInput{});
    }
    save.currentLevel = loaded.content.levelPath;
    save.levels[save.currentLevel].world = loaded.world->captureCheckpoint();
    return true;
}

void BM_WriteAgainstEncodeAndPack(benchmark::State& state) {
    SaveData save;
    if (!writeBenchSave(state, save)) {
        return;
    }
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    };
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("kavel-write-bench-" + std::to_string(::getpid()) + ".kvs");
    const SaveData& data = save;
    std::string error;
    // Processor seconds of each way, and the sizes of the save.
    double seconds[4] = {0.0, 0.0, 0.0, 0.0};
    uint64_t plainBytes = 0;
    uint64_t fileBytes = 0;
    const auto way = [&](int which) {
        std::vector<uint8_t> bytes;
        switch (which) {
        case 0:
            return writeSaveFile(target.string(), data, error);
        case 1:
            return encodeSave(data, bytes, error) && packSave(bytes, error) && writeFileAtomically(target, bytes, error);
        case 2:
            if (!encodeAndPackSave(data, bytes, error)) {
                return false;
            }
            fileBytes = bytes.size();
            break;
        default:
            if (!encodeSave(data, bytes, error)) {
                return false;
            }
            plainBytes = bytes.size();
            if (!packSave(bytes, error)) {
                return false;
            }
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
        return true;
    };
    bool forward = true;
    for (auto _ : state) {
        // Every other iteration in the reverse order, so that no way always follows the same one.
        for (int step = 0; step < 4; ++step) {
            const int which = forward ? step : 3 - step;
            const double start = now();
            if (!way(which)) {
                state.SkipWithError(error.c_str());
                break;
            }
            seconds[which] += now() - start;
        }
        forward = !forward;
    }
    const double writing = seconds[0];
    const double writingParts = seconds[1];
    const double packing = seconds[2];
    const double packingParts = seconds[3];
    std::filesystem::remove(target);
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["write_ms"] = writing * 1000.0 / n;
    state.counters["parts_ms"] = writingParts * 1000.0 / n;
    state.counters["write_ratio"] = writingParts > 0.0 ? writing / writingParts : 0.0;
    state.counters["pack_ms"] = packing * 1000.0 / n;
    state.counters["plain_pack_ms"] = packingParts * 1000.0 / n;
    state.counters["pack_ratio"] = packingParts > 0.0 ? packing / packingParts : 0.0;
    state.counters["plain_bytes"] = static_cast<double>(plainBytes);
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
}
BENCHMARK(BM_WriteAgainstEncodeAndPack)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        bench->ArgName("save");
        if (benchFullSizes()) {
            bench->Arg(0)->Arg(1)->Arg(2);
        }
        bench->Arg(3);
    })
    ->Iterations(benchIterations(4))
    ->Unit(benchmark::kMillisecond);

// Encode, pack and the atomic write: the whole of a save from its data.
void BM_WholeSave(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("kavel-save-bench-" + std::to_string(::getpid()) + ".kvs");
    std::string error;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!encodeAndPackSave(std::as_const(saved.save), bytes, error) || !writeFileAtomically(target, bytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(target);
}
BENCHMARK(BM_WholeSave)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_DecodePacked(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    timeDecodes(state, saved.packed);
}
BENCHMARK(BM_DecodePacked)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// Saves of a chosen size, packed (range 1 = 1) or plain: a default world with as many render
// channels as make up about range(0) KiB of plain form.
void BM_DecodeBySize(benchmark::State& state) {
    SaveData save;
    save.currentLevel = "A/B.3DG";
    SavedLevel& level = save.levels["A/B.3DG"];
    std::vector<uint8_t> file;
    std::string error;
    // About 70 bytes a channel.
    const auto channels = static_cast<uint32_t>(state.range(0) * 1024 / 70);
    level.render.objectCount = channels;
    for (uint32_t i = 0; i < channels; ++i) {
        RenderChannelState channel;
        channel.owner = i * 7919u;
        channel.shadow = i % 2 != 0;
        channel.bankName = "BANK" + std::to_string(i % 37);
        channel.sequence = i;
        channel.finalToken = i * 31u;
        channel.actorValue = i ^ 0x5555u;
        level.render.channels.push_back(channel);
    }
    if (!encodeSave(std::as_const(save), file, error) || (state.range(1) == 1 && !packSave(file, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    timeDecodes(state, file);
}
BENCHMARK(BM_DecodeBySize)->ArgsProduct({{4, 16, 32, 64, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_DecodePlain(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    timeDecodes(state, saved.plain);
}
BENCHMARK(BM_DecodePlain)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The yardstick of decoding: one inflate of the same packed file into a buffer of its size.
void BM_InflateOnly(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    std::vector<uint8_t> out(saved.plain.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, saved.packed.data() + kPackHeaderBytes,
                       static_cast<uLong>(saved.packed.size() - kPackHeaderBytes)) != Z_OK) {
            state.SkipWithError("inflate");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InflateOnly)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The payload's FNV-1a one byte after the other: one dependent multiplication per byte.
void BM_ChecksumBytewise(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    const std::span<const uint8_t> payload = std::span<const uint8_t>(saved.plain).subspan(kSaveHeaderBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnv1a64(kFnv1a64Offset, payload));
    }
}
BENCHMARK(BM_ChecksumBytewise)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same sum as the container computes it.
void BM_Checksum(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    const std::span<const uint8_t> payload = std::span<const uint8_t>(saved.plain).subspan(kSaveHeaderBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(saveChecksum(payload));
    }
}
BENCHMARK(BM_Checksum)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The checks a decode makes on what it read, alone.
void BM_ValidateOnly(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    for (auto _ : state) {
        validateSave(saved.save);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ValidateOnly)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// zlib's Adler-32 of the plain file alone: the check inflate makes at the stream's end.
void BM_Adler(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(adler32_z(1, saved.plain.data(), saved.plain.size()));
    }
}
BENCHMARK(BM_Adler)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The archive's read of the payload alone: no header, checksum or validation.
void BM_ReadOnly(benchmark::State& state) {
    SavedWorld saved;
    if (!prepareSave(state, saved)) {
        return;
    }
    const std::span<const uint8_t> payload = std::span<const uint8_t>(saved.plain).subspan(kSaveHeaderBytes);
    for (auto _ : state) {
        auto out = std::make_unique<SaveData>();
        SaveArchive archive = SaveArchive::reader(payload, kSaveVersion);
        transferSaveData(archive, *out);
        benchmark::DoNotOptimize(out.get());
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadOnly)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
