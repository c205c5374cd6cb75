// decodeGaf on a large bank: 500 pictures, 50 sequences. The headers-only mode must not pay for
// the picture stream: its time stays flat as the pictures grow, and it decodes even when the
// picture stream is damaged.

#include "content/gaf.h"
#include "writers/gaf_writer.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace kavel;

constexpr uint32_t kPictures = 500;
constexpr uint32_t kSequences = 50;
constexpr uint32_t kStepsPerSequence = 10;

GafAnimation largeBank(uint32_t side) {
    GafAnimation a;
    a.images.reserve(kPictures);
    for (uint32_t p = 0; p < kPictures; ++p) {
        std::vector<uint16_t> pixels(size_t{side} * side);
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                // A sprite-like picture: a transparent border around shaded rows.
                const bool inside = x > side / 8 && x < side - side / 8 && y > side / 8 && y < side - side / 8;
                pixels[size_t{y} * side + x] =
                    inside ? static_cast<uint16_t>(((x * 31 / side) << 10) | ((y * 31 / side) << 5) | (p % 32))
                           : kGafDefaultTransparent;
            }
        }
        GafImage image = gafImageFromPixels(side, side, std::move(pixels));
        image.xOffset = -static_cast<int32_t>(side / 2);
        image.yOffset = -static_cast<int32_t>(side);
        a.images.push_back(std::move(image));
    }
    for (uint32_t s = 0; s < kSequences; ++s) {
        GafSequence sequence;
        sequence.flags = kGafSequenceLoop;
        sequence.loopTarget = 1;
        for (uint32_t k = 0; k < kStepsPerSequence; ++k) {
            sequence.steps.push_back(gafStep((s * kStepsPerSequence + k) % kPictures, 2, k == 0 ? s + 1 : 0));
        }
        a.sequences.push_back(std::move(sequence));
    }
    return a;
}

const ByteVector& bankBytes(uint32_t side) {
    static std::map<uint32_t, ByteVector> cache;
    auto it = cache.find(side);
    if (it == cache.end()) {
        it = cache.emplace(side, writeGaf(largeBank(side))).first;
    }
    return it->second;
}

// The same bank whose picture stream claims ten times the bytes its LZSS data holds.
const ByteVector& damagedBankBytes() {
    static const ByteVector bytes = [] {
        ChunkNode tree = gafChunkTree(layoutGaf(largeBank(128)));
        ByteVector& table = tree.children[1].children[0].data; // DATA/GOB_, stream 1 record at 24
        uint32_t unpacked = 0;
        for (size_t i = 0; i < 4; ++i) {
            unpacked |= static_cast<uint32_t>(table[24 + 16 + i]) << (8 * i);
        }
        unpacked *= 10;
        for (size_t i = 0; i < 4; ++i) {
            table[24 + 16 + i] = static_cast<uint8_t>(unpacked >> (8 * i));
        }
        return writeChunkFile(tree);
    }();
    return bytes;
}

void runDecode(benchmark::State& state, const ByteVector& bytes, int mode, bool expectSuccess) {
    GafAnimation animation;
    if (decodeGaf(bytes, animation, mode) != expectSuccess) {
        state.SkipWithError("unexpected decode result");
        return;
    }
    for (auto _ : state) {
        GafAnimation out;
        benchmark::DoNotOptimize(decodeGaf(bytes, out, mode));
        benchmark::DoNotOptimize(out.images.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_DecodeGafHeadersOnly(benchmark::State& state) {
    runDecode(state, bankBytes(static_cast<uint32_t>(state.range(0))), kGafModeHeadersOnly, true);
}
BENCHMARK(BM_DecodeGafHeadersOnly)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_DecodeGafAll(benchmark::State& state) {
    runDecode(state, bankBytes(static_cast<uint32_t>(state.range(0))), kGafModeAll, true);
}
BENCHMARK(BM_DecodeGafAll)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

// Proof that headers-only never decompresses the picture stream: it succeeds on a damaged one
// that every other mode refuses.
void BM_DecodeGafHeadersOnlyDamagedPictures(benchmark::State& state) {
    runDecode(state, damagedBankBytes(), kGafModeHeadersOnly, true);
}
BENCHMARK(BM_DecodeGafHeadersOnlyDamagedPictures)->Unit(benchmark::kMicrosecond);

void BM_DecodeGafAllDamagedPicturesFails(benchmark::State& state) {
    runDecode(state, damagedBankBytes(), kGafModeAll, false);
}
BENCHMARK(BM_DecodeGafAllDamagedPicturesFails)->Unit(benchmark::kMillisecond);

} // namespace
