// The Indeo 5 bridge over raw frame bytes: the first byte picks the size the frame is declared
// with, the rest is the frame. It decodes or fails with an "Indeo5" or size message, never more.
// fuzz-link: kavel_intro

#include "import/intro/indeo5_bridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Size {
    uint32_t width, height;
};
// The sizes of the seeds first: the real frames, then writer frames.
constexpr Size kSizes[] = {{320, 240}, {240, 180}, {160, 120}, {17, 9}, {1, 1}, {64, 48}, {2048, 2048}, {33, 2047}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const Size declared = kSizes[data[0] % (sizeof kSizes / sizeof kSizes[0])];
    static std::vector<uint8_t> rgba(static_cast<size_t>(2048) * 2048 * 4);
    char message[kavel::kIndeo5MessageBytes];
    std::memset(message, 0, sizeof message);
    const bool ok = kavel::decode_indeo5_frame_rgba(data + 1, size - 1, declared.width, declared.height, rgba.data(),
                                                    rgba.size(), message, sizeof message);
    if (ok ? message[0] != '\0' : std::strstr(message, "Indeo5") == nullptr) {
        std::abort();
    }
    return 0;
}
