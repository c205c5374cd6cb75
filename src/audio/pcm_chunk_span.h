#pragma once

#include <cstdint>

namespace kavel {

// A run of raw PCM bytes inside a file (the intro movie's interleaved audio chunks).
struct PcmChunkSpan {
    uint64_t offset = 0; // byte offset in the file
    uint64_t bytes = 0;  // byte length
};

} // namespace kavel
