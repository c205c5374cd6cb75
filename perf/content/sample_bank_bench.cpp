// Loading a level's sound bank: 64 sounds of half a second, 22050 Hz mono 16 bits, LZSS-packed.

#include "content/sample_bank.h"
#include "content/wav.h"
#include "writers/sample_bank_writer.h"
#include "writers/wav_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 11025 samples at 22050 Hz last half a second and fill 22050 bytes. The pitch rises with index,
// so the sounds of a bank differ: index 0 takes about 628 samples per wave, index 63 about 10.
kavel::PcmData benchSound(int index) {
    kavel::PcmData pcm{22050, 1, 16, {}};
    for (int i = 0; i < 11025; ++i) {
        const auto sample = static_cast<int16_t>(8000.0 * std::sin(i * 0.01 * (index + 1)));
        // Low byte first: a sample of -2 is 0xFFFE and is stored as FE, FF.
        pcm.bytes.push_back(static_cast<uint8_t>(sample));
        pcm.bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
    }
    return pcm;
}

// The argument picks how the bank's streams are packed. The bank is written before the loop, so
// only parsing is timed.
void BM_ParseGafSampleBank(benchmark::State& state) {
    std::vector<kavel::PcmData> sounds;
    for (int i = 0; i < 64; ++i) {
        sounds.push_back(benchSound(i));
    }
    const auto method = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> file = kavel::writeGafSampleBank(sounds, {method, false});
    std::vector<kavel::PcmData> decoded;
    std::string error;
    for (auto _ : state) {
        if (!kavel::parseGafSampleBank(file, decoded, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(decoded.data());
    }
    // Counts decoded PCM, 22050 bytes for each of the 64 sounds, and not the file size, so stored
    // and LZSS banks share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * 22050);
}

BENCHMARK(BM_ParseGafSampleBank)->Arg(kavel::kStreamStored)->Arg(kavel::kStreamLzss)->Unit(benchmark::kMicrosecond);

void BM_ParseWav(benchmark::State& state) {
    const std::vector<uint8_t> file = kavel::writeWav(benchSound(3));
    kavel::PcmData pcm;
    for (auto _ : state) {
        if (!kavel::parseWav(file, pcm)) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(pcm.bytes.data());
    }
    // Unlike the bank benchmark, this counts the bytes of the file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

BENCHMARK(BM_ParseWav);

} // namespace
