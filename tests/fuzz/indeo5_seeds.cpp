/*
 * Pairs each Indeo 5 frame with the index of its own size in kSizes of indeo5_fuzz.cpp, so
 * reordering that table breaks the seeds. Two registrations feed the one target: frames from the
 * test writer, which need no files, and third-party frames read from a folder that may be absent.
 */
#include "fuzz/intro_fuzz_seeds.h"
#include "fuzz/seeds.h"
#include "writers/iv50_writer.h"

#include <utility>
#include <vector>

namespace {

// The first byte picks the declared size (see indeo5_fuzz.cpp).
std::vector<uint8_t> sized(uint8_t sizeIndex, std::vector<uint8_t> frame) {
    frame.insert(frame.begin(), sizeIndex);
    return frame;
}

kavel::fuzzseeds::Registration reg("indeo5", [](kavel::fuzzseeds::Sink& s) {
    kavel::Iv50Frame shapes = kavel::flatIv50Frame(160, 120, 41, 240, 110);
    kavel::fillIv50Cells(shapes, 32, 16, 96, 64, 235, 128, 128);
    kavel::fillIv50Cells(shapes, 80, 48, 150, 110, 81, 90, 240);
    // Index 2 is 160 by 120; 3 and 4 below are 17 by 9 and 1 by 1.
    s.add("writer_160x120", sized(2, kavel::writeIv50IntraFrame(shapes)));
    s.add("writer_17x9", sized(3, kavel::writeIv50IntraFrame(kavel::flatIv50Frame(17, 9, 200, 10, 250))));
    s.add("writer_1x1", sized(4, kavel::writeIv50IntraFrame(kavel::flatIv50Frame(1, 1, 16, 128, 128))));
});

kavel::fuzzseeds::Registration real(
    "indeo5",
    [](kavel::fuzzseeds::Sink& s) {
        // On an empty result realIv50Frame has already told the sink, so the seed is just skipped.
        if (auto blue = kavel::fuzzseeds::realIv50Frame(s, "intra-320x240-indeo5.iv50")) {
            s.add("real_blue", sized(0, std::move(*blue)));
        }
        if (auto black = kavel::fuzzseeds::realIv50Frame(s, "intra-240x180-educ.iv50")) {
            s.add("real_black", sized(1, std::move(*black)));
        }
    },
    true);

} // namespace
