// The mixer's real-time factor: seconds of audio made per CPU second, for 32 looping voices
// (16 at 22050 Hz mono, 16 at 44100 Hz stereo, 16-bit) resampled with the windowed sinc on a
// 48 kHz stereo float device in balanced mix, through the callback's mixing and conversion.
// Run once with the vector sinc kernels and once with the plain per-tap loop; their ratio is the
// gain from vectorising. Use --benchmark_repetitions for stable medians.

#include "audio/audio_engine.h"
#include "audio/sinc_vector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kavel;

std::shared_ptr<const AudioClip> toneClip(uint32_t rate, uint16_t channels, double hz, uint64_t frames) {
    PcmData pcm{rate, channels, 16, {}};
    for (uint64_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < channels; ++c) {
            const double v = 0.2 * std::sin(2.0 * 3.14159265358979 * hz * (c + 1) * static_cast<double>(f) / rate);
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
            pcm.bytes.push_back(static_cast<uint8_t>(s));
            pcm.bytes.push_back(static_cast<uint8_t>(s >> 8));
        }
    }
    std::string error;
    return makeAudioClip(std::move(pcm), error);
}

void mixScene(benchmark::State& state, SincPath path) {
    AudioEngine engine;
    engine.format = {48000, 32, 2};
    engine.mixer.applyMixSettings({.balancedMix = true, .resampling = true});
    engine.mixer.sincPath = path;
    for (int i = 0; i < 16; ++i) {
        engine.mixer.startClip(toneClip(22050, 1, 220.0 + 30 * i, 22050 + 977 * static_cast<uint64_t>(i)), 1, 0.5f,
                               (i % 5) * 0.4f - 0.8f, true, true, i % 6);
        engine.mixer.startClip(toneClip(44100, 2, 330.0 + 20 * i, 44100 + 1231 * static_cast<uint64_t>(i)), 1, 0.5f,
                               (i % 3) * 0.5f - 0.5f, true, true, i % 6);
    }
    std::vector<uint8_t> device(kMixBlockFrames * 8);
    for (auto _ : state) {
        AudioEngine::mixCallback(&engine, device.data(), static_cast<int>(device.size()));
        benchmark::DoNotOptimize(device.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(kMixBlockFrames) / 48000.0;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(path == SincPath::Vector ? sincKernels().name : "plain per-tap loop");
}

BENCHMARK_CAPTURE(mixScene, vector_sinc, SincPath::Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(mixScene, scalar_reference, SincPath::Scalar)->Unit(benchmark::kMicrosecond);

} // namespace
