// The save payload of a world: writing it against zlib's compress2 at level 1 on the same bytes,
// and reading it against inflate of the packed bytes, measured in the same run. Worlds:
// UNDERGROUND/T1U1 and a large open map crowded with 1,000, 2,500 and 5,000 actors of the sample
// classes (the tick benchmark's crowd), each after a second of play. Reads the sample world the
// build generates (run from the build folder, or set KAVEL_BINARY_DIR).

#include "persist/archive/stored_records.h"
#include "persist/played_levels.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using bench_levels::Loaded;

struct Payload {
    WorldCheckpoint checkpoint;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> packed;
    size_t actors = 0;
};

std::vector<uint8_t> pack(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK) {
        std::abort();
    }
    out.resize(size);
    return out;
}

void unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        std::abort();
    }
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || stream.total_out != out.size()) {
        std::abort();
    }
}

// One payload per world, built once for all four benchmarks so that they compare the same bytes.
const Payload* payloadFor(benchmark::State& state) {
    static std::map<int64_t, std::unique_ptr<Payload>> built;
    auto& slot = built[state.range(0)];
    if (!slot) {
        Loaded loaded;
        if (!bench_levels::loadPlayedRangeLevel(state, loaded)) {
            return nullptr;
        }
        auto p = std::make_unique<Payload>();
        p->checkpoint = loaded.world->captureCheckpoint();
        p->actors = p->checkpoint.actors.size();
        std::string error;
        if (!encodeWorldCheckpoint(p->checkpoint, p->bytes, error)) {
            state.SkipWithError(("encode: " + error).c_str());
            return nullptr;
        }
        p->packed = pack(p->bytes);
        slot = std::move(p);
    }
    state.counters["actors"] = static_cast<double>(slot->actors);
    state.counters["payload_bytes"] = static_cast<double>(slot->bytes.size());
    state.counters["packed_bytes"] = static_cast<double>(slot->packed.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(slot->bytes.size()));
    return slot.get();
}

void BM_WritePayload(benchmark::State& state) {
    const Payload* p = payloadFor(state);
    if (p == nullptr) {
        return;
    }
    std::vector<uint8_t> out;
    std::string error;
    for (auto _ : state) {
        if (!encodeWorldCheckpoint(p->checkpoint, out, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    payloadFor(state);
}

void BM_Compress2Level1(benchmark::State& state) {
    const Payload* p = payloadFor(state);
    if (p == nullptr) {
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> packed = pack(p->bytes);
        benchmark::DoNotOptimize(packed.data());
    }
    payloadFor(state);
}

void BM_ReadPayload(benchmark::State& state) {
    const Payload* p = payloadFor(state);
    if (p == nullptr) {
        return;
    }
    std::string error;
    for (auto _ : state) {
        auto out = std::make_unique<WorldCheckpoint>();
        if (!decodeWorldCheckpoint(p->bytes, kSaveFormatVersion, *out, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(out->actors.data());
        // Releasing the world is not part of reading it, as inflate's buffer is never released.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    payloadFor(state);
}

void BM_Inflate(benchmark::State& state) {
    const Payload* p = payloadFor(state);
    if (p == nullptr) {
        return;
    }
    std::vector<uint8_t> out(p->bytes.size());
    for (auto _ : state) {
        unpack(p->packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    payloadFor(state);
}

BENCHMARK(BM_WritePayload)->Arg(0)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compress2Level1)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPayload)->Arg(0)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
