#pragma once

#include <cstdint>

namespace kavel {

// The data of one chunk inside a file, its header excluded: the intro's video frames and its
// audio packets, which the audio streams straight from the file.
struct PcmChunkSpan {
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

} // namespace kavel
