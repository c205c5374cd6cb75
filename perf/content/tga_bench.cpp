// Decoding full-screen pictures at level load: every type and depth at 1024 x 768.

#include "content/tga.h"
#include "writers/tga_writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A picture with bands of flat colour and noisy stretches, so RLE has runs and raw packets.
kavel::RgbaImage benchPicture() {
    kavel::RgbaImage image;
    image.width = 1024;
    image.height = 768;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    // The fixed seed gives the same picture, and so the same file, on each run; the unsigned
    // product wraps modulo 2^32.
    uint32_t noise = 12345;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const size_t x = (i / 4) % image.width;
        noise = noise * 1103515245u + 12345u;
        // Bands are 64 pixels wide and the even ones are flat: x = 130 falls in band 2, so v is 16
        // and the pixel is (16, 69, 239, 255). Band 1 takes the top byte of the noise, because the
        // low bits of such a generator repeat quickly.
        const bool flat = (x / 64) % 2 == 0;
        const uint8_t v = flat ? static_cast<uint8_t>(x / 64 * 8) : static_cast<uint8_t>(noise >> 24);
        image.pixels[i] = v;
        image.pixels[i + 1] = static_cast<uint8_t>(v ^ 0x55);
        image.pixels[i + 2] = static_cast<uint8_t>(255 - v);
        image.pixels[i + 3] = 255;
    }
    return image;
}

void BM_DecodeTga(benchmark::State& state) {
    const auto type = static_cast<uint8_t>(state.range(0));
    const auto bits = static_cast<uint8_t>(state.range(1));
    const std::vector<uint8_t> file = kavel::writeTga(benchPicture(), {type, bits, false});
    kavel::RgbaImage image;
    for (auto _ : state) {
        if (!kavel::decodeTga(file, image)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // Counts decoded RGBA, 3,145,728 bytes per iteration whatever the file's depth, so the cases'
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 768 * 4);
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

BENCHMARK(BM_DecodeTga)->ArgsProduct({{2, 10}, {16, 24, 32}})->Unit(benchmark::kMicrosecond);

} // namespace
