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
}

kavel::fuzzseeds::Registration reg("lzss", writeSeeds);

} // namespace
