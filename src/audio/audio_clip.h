#pragma once

// Everything the mixer plays: immutable PCM held in memory or read from a stream.

#include "content/pcm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavel {

struct WavStream;

inline constexpr uint32_t kAudioMinRate = 1000;
inline constexpr uint32_t kAudioMaxRate = 384000;

struct AudioClip {
    uint32_t sampleRate = 0; // Hz, 1000..384000
    uint16_t channels = 0;   // 1 or 2
    uint16_t bits = 0;       // 8 (unsigned) or 16 (signed little-endian)
    std::vector<uint8_t> pcm;          // interleaved frames; empty for a streamed clip
    uint64_t frameCount = 0;           // never 0 for a playable clip
    std::shared_ptr<WavStream> stream; // set only for a streamed clip

    // One sample of an in-memory clip as -1..1; channel 0 left, 1 right (mono gives its one sample).
    float sampleAt(uint64_t frame, int channel) const;
};

// Validates the PCM and moves its bytes into a new clip; empty with "Unsupported or malformed PCM
// audio" on refusal. The input is left without bytes in both cases.
std::shared_ptr<const AudioClip> makeAudioClip(PcmData&& pcm, std::string& error);

// A clip that plays a stream: the stream's format and frame count, no bytes. Empty for no stream.
std::shared_ptr<const AudioClip> makeStreamedClip(std::shared_ptr<WavStream> stream);

} // namespace kavel
