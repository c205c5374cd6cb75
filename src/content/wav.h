#pragma once

// RIFF WAVE sounds: PCM (format tag 1), mono or stereo, 8 or 16 bits.

#include "content/pcm.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavel {

inline constexpr size_t kWavHeaderBytes = 12;
inline constexpr size_t kWavChunkHeaderBytes = 8;
inline constexpr size_t kWavFmtMinBytes = 16;
inline constexpr uint16_t kWavFormatPcm = 1;
inline constexpr uint32_t kWavMinRate = 1000;
inline constexpr uint32_t kWavMaxRate = 384000;

// Replaces out only on success; false on anything outside the subset read.
bool parseWav(std::span<const uint8_t> bytes, PcmData& out);

} // namespace kavel
