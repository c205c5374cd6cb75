// LZSS decoding against zlib's inflate on the same 16 MiB of mixed data.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "content/lzss.h"
#include "writers/chunk_writer.h"
#include "bench_runs.h"

namespace {

// At 64 KiB a block, the payload takes about 256 blocks, or 32 rounds of the eight-way mix in
// makePayload.
constexpr size_t kPayloadBytes = 16u * 1024u * 1024u;
constexpr size_t kBlockBytes = 64u * 1024u;

// A linear congruential generator that relies on unsigned wrap-around modulo 2^32. The shift drops
// the low eight bits, which repeat after at most 256 steps, because callers reduce the result with
// small remainders and byte casts that look only at its lowest bits. The result stays below 2^24.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Blocks of text-like lines, byte runs, palette sprite rows and noise, as game data mixes them.
std::vector<uint8_t> makePayload() {
    static const char* const words[] = {"gate",   "lift",  "ammo",  "frame", "tile",   "wall", "class", "spider",
                                        "pickup", "bonus", "speed", "armor", "rocket", "mine", "door",  "key"};
    Lcg rng{2024};
    std::vector<uint8_t> data;
    // The extra block leaves room for the last one, which is written whole before the final resize
    // cuts it, so appending need not move the data.
    data.reserve(kPayloadBytes + kBlockBytes);
    size_t block = 0;
    while (data.size() < kPayloadBytes) {
        size_t end = data.size() + kBlockBytes;
        // Eight blocks make one round: three of text, one of runs, three of sprite rows and one of
        // noise, so an eighth of the data hardly compresses at all.
        switch (block++ % 8) {
        case 0:
        case 1:
        case 2: // text definitions
            while (data.size() < end) {
                std::string line = std::string(words[rng.next() % 16]) + " " + words[rng.next() % 16] + " = " +
                                   std::to_string(rng.next() % 1000) + ";\n";
                data.insert(data.end(), line.begin(), line.end());
            }
            break;
        case 3: // runs
            while (data.size() < end) {
                // Runs are 1 to 200 bytes long. The last one may pass the block's end by up to 199
                // bytes, and the next block simply starts from there.
                data.insert(data.end(), 1 + rng.next() % 200, static_cast<uint8_t>(rng.next()));
            }
            break;
        case 4:
        case 5:
        case 6: { // sprite rows: spans of a few colours, each row close to the one above
            std::vector<uint8_t> row(256);
            for (uint8_t& p : row) {
                p = static_cast<uint8_t>(rng.next() % 4);
            }
            while (data.size() < end) {
                for (size_t x = 0; x < row.size(); ++x) {
                    // About 16 of the 256 pixels change per row, to values 16 to 39. Because row
                    // is carried over and not refilled, a change stays in the rows below, which
                    // gives the packers long matches 256 bytes back.
                    if (rng.next() % 16 == 0) {
                        row[x] = static_cast<uint8_t>(16 + rng.next() % 24);
                    }
                }
                data.insert(data.end(), row.begin(), row.end());
            }
            break;
        }
        default: // noise
            while (data.size() < end) {
                data.push_back(static_cast<uint8_t>(rng.next()));
            }
            break;
        }
    }
    // Cuts the overshoot of the last block so that the payload is exactly kPayloadBytes long.
    data.resize(kPayloadBytes);
    return data;
}

// One payload in three forms: lzss and zlib both unpack to plain, whose size the decoders are
// given as the expected output size.
struct Packed {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> lzss;
    std::vector<uint8_t> zlib;
};

// Built once, on the first call, and shared by the benchmarks below. Each of them calls it before
// its timing loop, so generating and encoding the payload never count as decoding time.
const Packed& packed() {
    static const Packed p = [] {
        Packed result;
        result.plain = makePayload();
        auto start = std::chrono::steady_clock::now();
        result.lzss = kavel::encodeLzss(result.plain);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // size goes in as the buffer's capacity, the worst case for this input, and comes back as
        // the length written. The second resize needs that new value to drop the unused tail.
        uLongf size = compressBound(static_cast<uLong>(result.plain.size()));
        result.zlib.resize(size);
        if (compress2(result.zlib.data(), &size, result.plain.data(), static_cast<uLong>(result.plain.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            std::abort();
        }
        result.zlib.resize(size);
        std::fprintf(stderr, "payload %zu bytes: lzss %zu bytes (encoded in %.2f s), zlib %zu bytes\n",
                     result.plain.size(), result.lzss.size(), seconds, result.zlib.size());
        // One full round trip is compared here, so the timed loops can skip checking the LZSS
        // output.
        if (kavel::decodeLzss(result.lzss.data(), result.lzss.size(), result.plain.size()) != result.plain) {
            std::abort();
        }
        return result;
    }();
    return p;
}

// Returns a newly allocated buffer per call, as decodeLzss does, so both sides of the comparison
// pay for their output memory. Any failure aborts, including an output that is not exactly size
// bytes.
std::vector<uint8_t> inflateAll(const std::vector<uint8_t>& input, size_t size) {
    std::vector<uint8_t> out(size);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        std::abort();
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole input and the whole output buffer are present, so one call with Z_FINISH must
    // reach the end of the stream; any other return code counts as failure.
    int rc = inflate(&stream, Z_FINISH);
    // Releases zlib's internal state before the check. total_out lives in the z_stream itself and
    // can still be read afterwards.
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || stream.total_out != size) {
        std::abort();
    }
    return out;
}

// Thread CPU time, so that other load on the machine does not tilt the ratio.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs work once on the calling thread. The clock belongs to that thread, so time spent in other
// threads or asleep is not counted.
double secondsOf(auto&& work) {
    double start = cpuSeconds();
    work();
    return cpuSeconds() - start;
}

void BM_DecodeLzss(benchmark::State& state) {
    const Packed& p = packed();
    for (auto _ : state) {
        std::vector<uint8_t> out = kavel::decodeLzss(p.lzss.data(), p.lzss.size(), p.plain.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked bytes, as BM_Inflate does, so the two rates compare directly although the
    // packed sizes differ.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.plain.size()));
}
BENCHMARK(BM_DecodeLzss)->Unit(benchmark::kMillisecond);

void BM_Inflate(benchmark::State& state) {
    const Packed& p = packed();
    for (auto _ : state) {
        std::vector<uint8_t> out = inflateAll(p.zlib, p.plain.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.plain.size()));
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

// Both decoders side by side in each iteration; counters give MB/s of each and their ratio.
void BM_LzssOverInflate(benchmark::State& state) {
    const Packed& p = packed();
    double lzssSeconds = 0;
    double inflateSeconds = 0;
    // Alternating the decoders within an iteration lets slow changes such as clock speed or heat
    // affect both sums alike.
    for (auto _ : state) {
        lzssSeconds += secondsOf([&] {
            std::vector<uint8_t> out = kavel::decodeLzss(p.lzss.data(), p.lzss.size(), p.plain.size());
            benchmark::DoNotOptimize(out.data());
        });
        inflateSeconds += secondsOf([&] {
            std::vector<uint8_t> out = inflateAll(p.zlib, p.plain.size());
            benchmark::DoNotOptimize(out.data());
        });
    }
    // Megabytes are 10^6 unpacked bytes: ten iterations give about 167.8 MB, and 0.5 s of CPU time
    // for them reads as 335.5 MB/s. The ratio divides inflate's time by that of LZSS, so a value
    // above 1 means LZSS is faster.
    double megabytes = static_cast<double>(state.iterations()) * static_cast<double>(p.plain.size()) / 1e6;
    state.counters["lzss_MBps"] = megabytes / lzssSeconds;
    state.counters["inflate_MBps"] = megabytes / inflateSeconds;
    state.counters["ratio"] = inflateSeconds / lzssSeconds;
}
BENCHMARK(BM_LzssOverInflate)->Unit(benchmark::kMillisecond)->MinTime(kavel::benchMinTime(2.0));

} // namespace
