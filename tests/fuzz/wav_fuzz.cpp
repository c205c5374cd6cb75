// RIFF WAVE sounds: any input parses or fails cleanly, and parsed PCM is whole frames.
// sample-world: .wav

#include "content/wav.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::PcmData pcm;
    if (kavel::parseWav({data, size}, pcm)) {
        const size_t frameBytes = static_cast<size_t>(pcm.channels) * pcm.bitsPerSample / 8;
        if ((pcm.channels != 1 && pcm.channels != 2) || (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16) ||
            pcm.sampleRate < kavel::kWavMinRate || pcm.sampleRate > kavel::kWavMaxRate || pcm.bytes.empty() ||
            pcm.bytes.size() % frameBytes != 0 || pcm.bytes.size() > size) {
            std::abort();
        }
    } else if (pcm.sampleRate != 0 || !pcm.bytes.empty()) {
        std::abort();
    }
    return 0;
}
