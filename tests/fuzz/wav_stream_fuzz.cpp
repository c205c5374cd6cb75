// fuzz-link: kavel_audio
// sample-world: .wav
// Streamed sounds: the input is a file, opened through /proc/self/fd as a music WAV or, when its
// first byte is 'P', as PCM spans listed in the input itself. Any input opens or fails with a
// message ending in the path; an open stream renders a bounded number of frames, then dies.

#include "audio/audio_mixer.h"
#include "audio/wav_stream.h"
#include "content/byte_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kSpanBytes = 16;

// 'P', a format byte (bit 0 stereo, bit 1 16-bit, bits 2-3 the rate, bit 4 an unsupported width),
// a u16 span count, then offset and length pairs of u64.
std::shared_ptr<kavel::WavStream> openSpans(const uint8_t* data, size_t size, const std::string& path,
                                            std::string& error) {
    kavel::ByteReader in(data, size);
    uint8_t tag = 0;
    uint8_t format = 0;
    uint16_t count = 0;
    if (!in.readU8(tag) || !in.readU8(format) || !in.readU16(count)) {
        return nullptr;
    }
    static constexpr uint32_t kRates[] = {8000, 22050, 44100, 999};
    const uint32_t rate = kRates[(format >> 2) & 3];
    const uint16_t channels = (format & 1) ? 2 : 1;
    const uint16_t bits = (format & 0x10) ? 24 : (format & 2) ? 16 : 8;
    std::vector<kavel::PcmChunkSpan> spans;
    for (size_t i = 0; i < count && in.has(kSpanBytes); ++i) {
        kavel::PcmChunkSpan span;
        uint32_t lo = 0;
        uint32_t hi = 0;
        in.readU32(lo);
        in.readU32(hi);
        span.offset = (uint64_t{hi} << 32) | lo;
        in.readU32(lo);
        in.readU32(hi);
        span.bytes = (uint64_t{hi} << 32) | lo;
        spans.push_back(span);
    }
    auto stream = kavel::openPcmChunkStream(path, rate, channels, bits, spans, error);
    if (stream) {
        for (const kavel::PcmChunkSpan& span : stream->spans) {
            if (span.bytes == 0 || span.offset > size || span.bytes > size - span.offset) {
                std::abort();
            }
        }
    }
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("wav_stream_fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string error;
    std::shared_ptr<kavel::WavStream> stream = size > 0 && data[0] == 'P' ? openSpans(data, size, path, error)
                                                                         : kavel::openMusicWav(path, error);
    if (!stream) {
        if (!error.empty() && error.rfind(": " + path) != error.size() - path.size() - 2) {
            std::abort();
        }
    } else {
        if (!error.empty() || stream->totalFrames == 0 || stream->spans.empty() ||
            stream->writeFrame.load() != kavel::kStreamRingFrames) {
            std::abort();
        }
        kavel::AudioMixer mixer;
        mixer.applyMixSettings({.balancedMix = size % 2 == 0, .resampling = size % 3 != 0});
        mixer.playMusicNow(kavel::makeStreamedClip(stream), 1.0f, size % 5 != 0);
        float block[2 * 512];
        for (int i = 0; i < 8; ++i) {
            mixer.mixBlock(block, 512);
            for (float v : block) {
                if (!(v >= -1.0f && v <= 1.0f)) {
                    std::abort();
                }
            }
        }
        stream.reset();
    }
    ::close(fd);
    return 0;
}
