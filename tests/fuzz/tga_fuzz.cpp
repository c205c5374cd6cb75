// TGA pictures: any input decodes or fails cleanly, and a decoded picture is whole.
// sample-world: .tga

#include "content/tga.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::RgbaImage image;
    if (kavel::decodeTga({data, size}, image)) {
        if (image.width == 0 || image.width > kavel::kTgaMaxDimension || image.height == 0 ||
            image.height > kavel::kTgaMaxDimension ||
            image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
            std::abort();
        }
    } else if (image.width != 0 || !image.pixels.empty()) {
        std::abort(); // a failed decode must leave the output alone
    }
    return 0;
}
