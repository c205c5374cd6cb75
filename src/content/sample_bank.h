#pragma once

// GAF sample banks: a chunk file whose HEAD/SMP_ holds the sample count and whose DATA/SMP_ holds
// a stream table with the sounds, each behind a 36-byte "SND_" header.

#include "content/pcm.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

inline constexpr uint32_t kGafMaxSamples = 65536;
inline constexpr size_t kGafSampleRecordBytes = 76; // per sample in stream 0, not read
inline constexpr size_t kSndHeaderBytes = 36;
inline constexpr uint32_t kSndHeaderWord = 24; // the word at offset 12
inline constexpr uint32_t kSndMaxRate = 384000;
inline constexpr uint32_t kSndMaxPadding = 3;

// On success out holds one PcmData per sample in order (empty when the file has no SMP_ chunks)
// and error is emptied; on failure error holds the message and out is untouched.
bool parseGafSampleBank(std::span<const uint8_t> bytes, std::vector<PcmData>& out, std::string& error);

} // namespace kavel
