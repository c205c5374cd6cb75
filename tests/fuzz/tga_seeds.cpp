#include "fuzz/seeds.h"
#include "writers/tga_writer.h"

#include <string>

namespace {

kavel::RgbaImage seedPicture(uint32_t width, uint32_t height) {
    kavel::RgbaImage image;
    image.width = width;
    image.height = height;
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint8_t v = static_cast<uint8_t>((i / 3) * 40);
        image.pixels.insert(image.pixels.end(), {v, static_cast<uint8_t>(255 - v), 0x80, static_cast<uint8_t>(v | 1)});
    }
    return image;
}

kavel::fuzzseeds::Registration reg("tga", [](kavel::fuzzseeds::Sink& s) {
    const kavel::RgbaImage picture = seedPicture(5, 3);
    for (uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        for (uint8_t bits : {uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
            for (bool topDown : {true, false}) {
                const std::string name =
                    "t" + std::to_string(type) + "_" + std::to_string(bits) + (topDown ? "_top" : "_bottom") + ".tga";
                s.add(name, kavel::writeTga(picture, {type, bits, topDown, {'i', 'd'}}));
            }
        }
    }
});

} // namespace
