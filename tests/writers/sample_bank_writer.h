#pragma once

// Writer of GAF sample banks: the exact inverse of parseGafSampleBank. The two SMP_ chunks can
// also be taken alone and put into a GAF file that carries pictures.

#include "content/chunk.h"
#include "content/pcm.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

struct SampleBankOptions {
    uint32_t method = kStreamLzss; // of streams 0 and 1: kStreamStored or kStreamLzss
    bool otherChunks = false;      // GOB_ and ANM_ beside the SMP_ chunks and a chunk beside HEAD and DATA
};

// A 36-byte "SND_" header, the PCM bytes and zeros up to a multiple of 4.
ByteVector writeSndRecord(const PcmData& pcm);

// HEAD/SMP_: the sample count.
ChunkNode sampleCountChunk(uint32_t sampleCount);
// DATA/SMP_: a stream table of count * 76 bytes of per-sample records, then the SND records.
ChunkNode sampleDataChunk(uint32_t sampleCount, const ByteVector& records, uint32_t method = kStreamLzss);

// The whole file's tree (root, HEAD, DATA) around the given SND records, for hand-made banks.
ChunkNode sampleBankTree(uint32_t sampleCount, const ByteVector& records, const SampleBankOptions& options = {});
ChunkNode sampleBankTree(std::span<const PcmData> samples, const SampleBankOptions& options = {});

// A whole bank in one line.
ByteVector writeGafSampleBank(std::span<const PcmData> samples, const SampleBankOptions& options = {});

} // namespace kavel
