#pragma once

// The CD audio tracks of a BIN/CUE image as WAV files: each track's raw sectors (16-bit stereo at
// 44,100 Hz) behind a 44-byte header.

#include "import/disc_image.h"
#include "import/progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kavel {

inline constexpr uint64_t kWavHeaderSize = 44;
inline constexpr uint64_t kMaxCdAudioBytes = 0xFFFFFFFFull - 36; // the RIFF size must fit in 32 bits
inline constexpr size_t kCdAudioBlockSize = 65536;

// The bytes of the BIN that audio track i (1 .. tracks - 1) holds, checked: throws "Invalid CUE
// audio extent" unless start < end <= binSize and the length fits a WAV file.
struct CdAudioExtent {
    uint64_t start = 0;
    uint64_t bytes = 0;
};
CdAudioExtent cdAudioExtent(const DiscSource& source, size_t i, uint64_t binSize);

// Writes musicFolder/trackNN.wav for every audio track; nothing when the source has no audio.
// finished, when set, is told of each track once its file is closed.
void extractCdAudioTracks(const DiscSource& source, const std::filesystem::path& musicFolder,
                          const ImportProgressCallback& progress,
                          const std::function<void(const std::filesystem::path&)>& finished = {});

} // namespace kavel
