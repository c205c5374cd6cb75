#pragma once

// Writer of RIFF WAVE sounds: the exact inverse of parseWav, plus the pieces to build files the
// reader must refuse.

#include "content/pcm.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

// One RIFF chunk: a 4-byte id and its content (the pad byte of an odd size is added on writing).
struct WavChunk {
    std::string id;
    std::vector<uint8_t> bytes;
};

struct WavOptions {
    bool dataFirst = false;             // "data" before "fmt "
    std::vector<WavChunk> extra = {};   // written before the two chunks, and skipped by the reader
    std::vector<uint8_t> fmtTail = {};  // bytes after the 16 of "fmt " (an extended format)
    std::vector<uint8_t> trailing = {}; // after the RIFF chunk, outside its size
};

// The 16-byte "fmt " content for the PCM's rate, channels and bits.
std::vector<uint8_t> wavFormatContent(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample);

// "RIFF", the size, "WAVE" and the chunks in order, odd contents followed by a pad byte.
std::vector<uint8_t> writeRiffWave(std::span<const WavChunk> chunks);

// A whole sound in one line.
std::vector<uint8_t> writeWav(const PcmData& pcm, const WavOptions& options = {});

} // namespace kavel
