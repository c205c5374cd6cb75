#include "fuzz/seeds.h"
#include "writers/chunk_writer.h"

#include <string>

namespace {

// The unpacked size as 4 little-endian bytes, then the packed stream.
std::vector<uint8_t> seed(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> packed = kavel::encodeLzss(plain);
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(plain.size() >> (8 * i)));
    }
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

void writeSeeds(kavel::fuzzseeds::Sink& s) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "tile " + std::to_string(i % 9) + " wall edge\n";
    }
    std::vector<uint8_t> mixed;
    uint32_t x = 12345;
    for (int i = 0; i < 6000; ++i) {
        x = x * 1103515245u + 12345u;
        mixed.push_back(static_cast<uint8_t>(i % 700 < 300 ? (x >> 24) & 3 : x >> 24));
    }
    s.add("empty.bin", seed({}));
    s.add("text.bin", seed(std::vector<uint8_t>(text.begin(), text.end())));
    s.add("run.bin", seed(std::vector<uint8_t>(5000, 0x41)));
    s.add("spaces.bin", seed(std::vector<uint8_t>(100, ' ')));
    s.add("mixed.bin", seed(mixed));

    // The limits, as raw streams after the 4-byte unpacked size.
    auto raw = [](uint32_t unpacked, std::vector<uint8_t> stream) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(unpacked >> (8 * i)));
        }
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    };
    // Eight matches of the longest length (18) from the last ring position, which wraps.
    std::vector<uint8_t> longest = {0x00};
    for (int i = 0; i < 8; ++i) {
        longest.insert(longest.end(), {0xFF, 0xFF});
    }
    s.add("longest_matches_wrapping.bin", raw(8 * 18, longest));
    // A match cut after its first byte, and a flag byte with nothing after it.
    s.add("match_cut_short.bin", raw(10, {0x00, 0xEE}));
    s.add("flags_only.bin", raw(10, {0xFF}));
    // The largest unpacked size the target asks for, one more (which wraps to nothing), and the
    // largest the field can hold, each over a few literals.
    const std::vector<uint8_t> literals = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    s.add("unpacked_largest.bin", raw(1u << 20, literals));
    s.add("unpacked_one_beyond.bin", raw((1u << 20) + 1, literals));
    s.add("unpacked_field_largest.bin", raw(0xFFFFFFFFu, literals));
}

kavel::fuzzseeds::Registration reg("lzss", writeSeeds);

} // namespace
