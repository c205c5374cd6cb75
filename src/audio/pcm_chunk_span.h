#pragma once

#include <cstdint>

namespace kavel {

// The data of one chunk inside a file, its header excluded: the intro movie's video frames and
// its audio packets, which the audio streams straight from the file.
struct PcmChunkSpan {
    uint64_t offset = 0; // byte offset in the file
    uint64_t bytes = 0;  // byte length
};

} // namespace kavel
