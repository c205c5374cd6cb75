#pragma once

// The sample world's intro movie: 320 x 240 at 15 frames a second, a few seconds of flat shapes
// moving over a blue ground, and 22,050 Hz 16-bit stereo PCM in one packet per frame.

#include "writers/avi_writer.h"
#include "writers/iv50_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kavel {

// The colours the movie draws with, as coded (Y, U, V) and as shown (R, G, B).
struct IntroColour {
    uint8_t y, u, v;
    std::array<uint8_t, 3> rgb;
};
extern const std::array<IntroColour, 5> kIntroPalette; // blue, white, red, yellow, black

constexpr uint32_t kIntroMovieFrames = 45;

// The pictures of the movie, frame by frame.
std::vector<Iv50Frame> sampleIntroPictures();

AviMovie sampleIntroMovie();

} // namespace kavel
