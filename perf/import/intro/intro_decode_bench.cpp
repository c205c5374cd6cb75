// One intro frame per displayed frame, on the main thread: libavcodec's decode, our conversion
// to RGBA, and decodeFrame as a whole with the bytes from the read-ahead. For the real 320 x 240
// frame and a writer frame of the same size.

#include "import/intro/indeo5_bridge.h"
#include "import/intro/indeo5_libavcodec.h"
#include "import/intro/intro_video.h"
#include "import/intro/testdata_folder.h"
#include "writers/avi_writer.h"
#include "writers/intro_movie.h"
#include "writers/iv50_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes benchFrame(int64_t which) {
    // A file that cannot be opened gives an empty vector here, not an exception, which is why the
    // benchmarks test frame.empty() before they use the frame.
    if (which == 0) {
        std::ifstream in(kavel::testdata::iv50Folder() / "intra-320x240-indeo5.iv50",
                         std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return kavel::writeIv50IntraFrame(kavel::sampleIntroPictures()[7]);
}

// The real frame's case (0) where its folder is there or required, and the writer's (1).
void frameCases(benchmark::internal::Benchmark* b) {
    // Apply calls this once for each of the four benchmarks while they are being registered; the
    // statics keep the folder check to one run and the message to one line.
    static const std::string missing = kavel::testdata::iv50FolderMissing();
    static bool told = false;
    // When the test data is required, case 0 is registered even if the folder is missing, so the
    // run shows an error for it instead of quietly dropping the case.
    if (missing.empty() || kavel::testdata::testdataRequired()) {
        b->Arg(0);
    } else if (!told) {
        std::fprintf(stderr, "cases of the real frame left out: %s\n", missing.c_str());
        told = true;
    }
    b->Arg(1);
}

const char* frameLabel(int64_t which) {
    return which == 0 ? "real" : "writer";
}

void BM_LibavcodecDecode(benchmark::State& state) {
    const Bytes frame = benchFrame(state.range(0));
    kavel::Indeo5Picture picture;
    std::string error;
    // One decode before the loop proves that the frame works, because the timed loop ignores the
    // result of its own calls.
    if (frame.empty() || !kavel::decodeIndeo5WithLibavcodec(frame, 320, 240, picture, error)) {
        state.SkipWithError("frame unavailable or not decodable");
        return;
    }
    for (auto _ : state) {
        kavel::decodeIndeo5WithLibavcodec(frame, 320, 240, picture, error);
        benchmark::DoNotOptimize(picture.luma.data());
    }
    state.SetLabel(frameLabel(state.range(0)));
}
BENCHMARK(BM_LibavcodecDecode)->Apply(frameCases)->Unit(benchmark::kMicrosecond);

void BM_ConvertToRgba(benchmark::State& state) {
    const Bytes frame = benchFrame(state.range(0));
    kavel::Indeo5Picture picture;
    std::string error;
    if (frame.empty() || !kavel::decodeIndeo5WithLibavcodec(frame, 320, 240, picture, error)) {
        state.SkipWithError("frame unavailable or not decodable");
        return;
    }
    // The planes are copied out once, so the loop measures the conversion alone, with no decoding
    // and no access to the picture.
    const Bytes luma(picture.luma.begin(), picture.luma.end());
    const Bytes blue(picture.blue.begin(), picture.blue.end());
    const Bytes red(picture.red.begin(), picture.red.end());
    Bytes rgba(320 * 240 * 4);
    for (auto _ : state) {
        kavel::convertIndeo5Planes(luma.data(), blue.data(), red.data(), 320, 240, 4, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
        // Makes the compiler assume that the output is read after each pass, so the writes to rgba
        // cannot be dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
    state.SetLabel(frameLabel(state.range(0)));
}
BENCHMARK(BM_ConvertToRgba)->Apply(frameCases)->Unit(benchmark::kMicrosecond);

// The equations applied pixel by pixel, as a yardstick for the conversion above: chroma indexed
// by division for every pixel, each value clamped on its own.
void BM_ConvertPixelByPixel(benchmark::State& state) {
    const Bytes frame = benchFrame(state.range(0));
    kavel::Indeo5Picture picture;
    std::string error;
    if (frame.empty() || !kavel::decodeIndeo5WithLibavcodec(frame, 320, 240, picture, error)) {
        state.SkipWithError("frame unavailable or not decodable");
        return;
    }
    const Bytes luma(picture.luma.begin(), picture.luma.end());
    const Bytes blue(picture.blue.begin(), picture.blue.end());
    const Bytes red(picture.red.begin(), picture.red.end());
    Bytes rgba(320 * 240 * 4);
    // Reading the factor through a volatile hides its value from the compiler, which would
    // otherwise turn the divisions by 4 below into shifts and make the yardstick faster than
    // intended.
    volatile uint32_t factorSource = 4;
    const uint32_t f = factorSource;
    // Rounds up, so that a partial block at the right edge still has a chroma sample: 320 gives
    // 80, and a width of 322 would give 81.
    const uint32_t cw = (320 + f - 1) / f;
    for (auto _ : state) {
        for (uint32_t y = 0; y < 240; ++y) {
            for (uint32_t x = 0; x < 320; ++x) {
                const int32_t c = luma[y * 320 + x] - 16;
                // One chroma sample serves a block of 4 x 4 pixels: x = 5, y = 9 reads index 1 +
                // 80 * 2 = 161.
                const int32_t d = blue[x / f + cw * (y / f)] - 128;
                const int32_t e = red[x / f + cw * (y / f)] - 128;
                uint8_t* out = &rgba[(y * 320 + x) * 4];
                // Fixed-point BT.601 with factors scaled by 256; adding 128 rounds before the
                // shift. Luma 235 with neutral chroma (128) gives c = 219 and (65262 + 128) >> 8 =
                // 255. Results can leave the byte range, so each is clamped before the cast: luma
                // 16, blue 128 and red 255 give -103 for green, stored as 0.
                out[0] = static_cast<uint8_t>(std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255));
                out[1] = static_cast<uint8_t>(std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255));
                out[2] = static_cast<uint8_t>(std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255));
                out[3] = 255;
            }
        }
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(frameLabel(state.range(0)));
}
BENCHMARK(BM_ConvertPixelByPixel)->Apply(frameCases)->Unit(benchmark::kMicrosecond);

// A movie of the frame repeated, played in order and looped, as the intro screen asks for it.
void BM_DecodeFrame(benchmark::State& state) {
    const Bytes frame = benchFrame(state.range(0));
    kavel::AviMovie movie;
    movie.frames.assign(64, frame);
    // The process id in the name keeps benchmark processes running at the same time from
    // overwriting each other's movie.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kavel-intro-bench-" + std::to_string(getpid()) + ".avi");
    {
        // The inner scope closes the stream, which flushes the last bytes to the file before
        // loadFile opens it.
        const Bytes file = kavel::writeAvi(movie);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    kavel::IntroVideo video;
    std::string error;
    if (frame.empty() || !video.loadFile(path.string(), error)) {
        state.SkipWithError(error.c_str());
        std::filesystem::remove(path);
        return;
    }
    kavel::RgbaImage image;
    uint64_t index = 0;
    for (auto _ : state) {
        if (!video.decodeFrame(index, image, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Steps through the frames in order and goes back to 0 after the last one, so the timing
        // includes the jump to the start.
        index = (index + 1) % video.frames.size();
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel(frameLabel(state.range(0)));
    // Replaces the loaded movie with an empty one first, so that its state is released before the
    // file is deleted.
    video = kavel::IntroVideo{};
    std::filesystem::remove(path);
}
BENCHMARK(BM_DecodeFrame)->Apply(frameCases)->Unit(benchmark::kMicrosecond);

} // namespace
