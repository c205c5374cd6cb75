/*
 * Makes AVI seeds by filling an AviMovie and passing it to writeAvi. One registration varies a
 * small generated movie and trims the sample intro; the other wraps real Indeo 5 frames, one to a
 * movie.
 */
#include "fuzz/intro_fuzz_seeds.h"
#include "fuzz/seeds.h"
#include "writers/avi_writer.h"
#include "writers/intro_movie.h"
#include "writers/iv50_writer.h"

#include <utility>

namespace {

kavel::AviMovie smallMovie() {
    kavel::AviMovie movie;
    movie.video.width = 32;
    movie.video.height = 16;
    movie.audio = kavel::AviAudioStream{};
    for (uint8_t i = 0; i < 3; ++i) {
        movie.frames.push_back(
            kavel::writeIv50IntraFrame(kavel::flatIv50Frame(32, 16, static_cast<uint8_t>(40 + 60 * i), 90, 200)));
        // The packets hold 0, 4 and 8 bytes, so the first one is empty.
        movie.audioPackets.push_back(std::vector<uint8_t>(4u * i, 7));
    }
    return movie;
}

kavel::fuzzseeds::Registration reg("avi", [](kavel::fuzzseeds::Sink& s) {
    s.add("small.avi", kavel::writeAvi(smallMovie()));
    kavel::AviMovie nested = smallMovie();
    nested.nesting = 3;
    nested.audioFirst = true;
    nested.videoSuffix = "db";
    s.add("nested.avi", kavel::writeAvi(nested));
    kavel::AviMovie silent = smallMovie();
    silent.audio.reset();
    silent.audioPackets.clear();
    silent.junk = false;
    silent.index = false;
    s.add("silent.avi", kavel::writeAvi(silent));

    kavel::AviMovie intro = kavel::sampleIntroMovie();
    // Frames and audio packets are cut to the same count, keeping them paired.
    intro.frames.resize(2);
    intro.audioPackets.resize(2);
    s.add("intro_start.avi", kavel::writeAvi(intro));
});

kavel::fuzzseeds::Registration real(
    "avi",
    [](kavel::fuzzseeds::Sink& s) {
        kavel::AviMovie movie;
        // A frame that cannot be had only leaves out its own seed.
        if (auto blue = kavel::fuzzseeds::realIv50Frame(s, "intra-320x240-indeo5.iv50")) {
            movie.frames = {std::move(*blue)};
            s.add("real_blue.avi", kavel::writeAvi(movie));
        }
        // The movie object is reused, so its size must be changed to match the second frame before
        // writing.
        movie.video.width = 240;
        movie.video.height = 180;
        if (auto black = kavel::fuzzseeds::realIv50Frame(s, "intra-240x180-educ.iv50")) {
            movie.frames = {std::move(*black)};
            s.add("real_black.avi", kavel::writeAvi(movie));
        }
    },
    true);

} // namespace
