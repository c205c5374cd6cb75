/*
 * Builds TGA files for the picture decoder by running small generated images through the writer in
 * many formats, then adds files at and past the format's limits. seedPicture supplies the pixels
 * for the ordinary variants, while the limit cases use flat colour or a bare header. The
 * registration's lambda hands each result to the sink under its own name.
 */
#include "content/tga.h"
#include "fuzz/seeds.h"
#include "writers/tga_writer.h"

#include <string>

namespace {

kavel::RgbaImage seedPicture(uint32_t width, uint32_t height) {
    kavel::RgbaImage image;
    image.width = width;
    image.height = height;
    for (uint32_t i = 0; i < width * height; ++i) {
        // Three neighbouring pixels share a value, which gives run packets something to join: 15
        // pixels yield 0, 40, 80, 120 and 160. The second run covers pixels 3 to 5 and so crosses
        // the end of a five-pixel row. The alpha, v | 1, is never zero.
        const uint8_t v = static_cast<uint8_t>((i / 3) * 40);
        image.pixels.insert(image.pixels.end(), {v, static_cast<uint8_t>(255 - v), 0x80, static_cast<uint8_t>(v | 1)});
    }
    return image;
}

kavel::fuzzseeds::Registration reg("tga", [](kavel::fuzzseeds::Sink& s) {
    const kavel::RgbaImage picture = seedPicture(5, 3);
    // Type 2 is uncompressed true colour and type 10 its run-length form; with three depths and
    // two row orders this makes 12 files.
    for (uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        for (uint8_t bits : {uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
            for (bool topDown : {true, false}) {
                const std::string name =
                    "t" + std::to_string(type) + "_" + std::to_string(bits) + (topDown ? "_top" : "_bottom") + ".tga";
                s.add(name, kavel::writeTga(picture, {type, bits, topDown, {'i', 'd'}}));
            }
        }
    }

    // The limits: the widest and tallest legal pictures (one colour, so run packets of the
    // largest length keep them small) and one pixel more, the largest image ID, and the largest
    // dimensions over far too few bytes.
    for (const uint32_t side : {kavel::kTgaMaxDimension, kavel::kTgaMaxDimension + 1}) {
        const std::string suffix = side == kavel::kTgaMaxDimension ? "_largest.tga" : "_too_large.tga";
        for (const bool wide : {true, false}) {
            kavel::RgbaImage flat;
            flat.width = wide ? side : 1;
            flat.height = wide ? 1 : side;
            for (uint32_t i = 0; i < side; ++i) {
                flat.pixels.insert(flat.pixels.end(), {10, 20, 30, 255});
            }
            s.add((wide ? "width" : "height") + suffix, kavel::writeTga(flat, {10, 24, true}));
        }
    }
    // The header stores the ID length in one byte, so 255 is its maximum.
    s.add("longest_id.tga", kavel::writeTga(picture, {2, 24, true, std::vector<uint8_t>(255, 'x')}));
    std::vector<uint8_t> starved = kavel::writeTgaHeader(kavel::kTgaMaxDimension, kavel::kTgaMaxDimension, 10, 32, 0x20);
    // A single run packet: 0xFF sets the run bit and a count of 127 + 1 = 128 pixels, followed by
    // one four-byte pixel.
    starved.insert(starved.end(), {0xFF, 1, 2, 3, 4});
    s.add("largest_dimensions_one_packet.tga", starved);
    s.add("zero_width.tga", kavel::writeTgaHeader(0, 3, 2, 24, 0));
});

} // namespace
