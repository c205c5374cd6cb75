#pragma once

// Small builders shared by the audio tests: clips from sample functions, temporary files.

#include "audio/audio_clip.h"
#include "audio/wav_stream.h"
#include "content/pcm.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel::test {

// 16-bit PCM whose sample (frame, channel) is value(frame, channel), given as -1..1.
inline PcmData pcm16(uint32_t rate, uint16_t channels, uint64_t frames,
                     const std::function<double(uint64_t, int)>& value) {
    PcmData pcm{rate, channels, 16, {}};
    pcm.bytes.reserve(static_cast<size_t>(frames) * channels * 2);
    for (uint64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const auto s = static_cast<int16_t>(std::clamp(std::lround(value(f, c) * 32768.0), -32768L, 32767L));
            pcm.bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
            pcm.bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
    }
    return pcm;
}

inline std::shared_ptr<const AudioClip> clip16(uint32_t rate, uint16_t channels, uint64_t frames,
                                               const std::function<double(uint64_t, int)>& value) {
    std::string error;
    auto clip = makeAudioClip(pcm16(rate, channels, frames, value), error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// A clip holding one value on every sample.
inline std::shared_ptr<const AudioClip> dcClip(double value, uint64_t frames = 48000, uint32_t rate = 48000) {
    return clip16(rate, 1, frames, [value](uint64_t, int) { return value; });
}

// A deterministic noisy signal, different on each channel.
inline double noise(uint64_t frame, int channel) {
    uint32_t x = static_cast<uint32_t>(frame * 2654435761u) ^ static_cast<uint32_t>(channel * 40503 + 17);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (static_cast<double>(x % 60001) - 30000.0) / 32768.0;
}

// A folder of its own under the temporary directory, removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("kavel-audio-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path file = path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
};

// A stream filled by hand, without its thread: frame f holds f / 32768 on both channels.
inline std::shared_ptr<WavStream> handFedStream(uint64_t totalFrames, uint64_t written) {
    auto stream = std::make_shared<WavStream>();
    stream->sampleRate = 48000;
    stream->channels = 1;
    stream->bits = 16;
    stream->bytesPerFrame = 2;
    stream->totalFrames = totalFrames;
    stream->ring.assign(kStreamRingFrames * 2, 0);
    for (uint64_t f = 0; f < kStreamRingFrames; ++f) {
        const auto v = static_cast<uint16_t>(f % totalFrames);
        stream->ring[2 * f] = static_cast<uint8_t>(v);
        stream->ring[2 * f + 1] = static_cast<uint8_t>(v >> 8);
    }
    stream->writeFrame = written;
    return stream;
}

using sample_levels::sampleWorldDir;

} // namespace kavel::test
