/*
 * Generates a short test movie entirely from arithmetic, so its pictures and sound are the same on
 * each call. sampleIntroPictures draws the frames, and sampleIntroMovie encodes each as an intra
 * frame and adds one audio packet for it. Both loops run to kIntroMovieFrames, which keeps
 * pictures and packets equal in number.
 */
#include "writers/intro_movie.h"

#include <cmath>

namespace kavel {

const std::array<IntroColour, 5> kIntroPalette{{
    {41, 240, 110, {0, 0, 255}},
    {235, 128, 128, {255, 255, 255}},
    {81, 90, 240, {255, 0, 0}},
    {210, 16, 146, {255, 255, 0}},
    {16, 128, 128, {0, 0, 0}},
}};

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kAudioRate = 22050;
constexpr uint32_t kFramesPerSecond = 15;

void fill(Iv50Frame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const IntroColour& c) {
    fillIv50Cells(frame, x0, y0, x1, y1, c.y, c.u, c.v);
}

} // namespace

std::vector<Iv50Frame> sampleIntroPictures() {
    std::vector<Iv50Frame> pictures;
    const IntroColour& ground = kIntroPalette[0];
    for (uint32_t i = 0; i < kIntroMovieFrames; ++i) {
        Iv50Frame frame = flatIv50Frame(kWidth, kHeight, ground.y, ground.u, ground.v);
        // A white square crossing left to right, a red one falling, a yellow bar growing and a
        // black band at the bottom.
        const uint32_t across = (i * 16) % (kWidth - 48);
        fill(frame, across, 32, across + 48, 80, kIntroPalette[1]);
        // The top edge runs from 0 to 128, so the square ends at 160 at the lowest and stays clear
        // of the black band at 224.
        const uint32_t down = (i * 16) % (kHeight - 96);
        fill(frame, 240, down, 272, down + 32, kIntroPalette[2]);
        fill(frame, 16, 160, 16 + 16 * (1 + i % 16), 176, kIntroPalette[3]);
        fill(frame, 0, 224, kWidth, kHeight, kIntroPalette[4]);
        pictures.push_back(std::move(frame));
    }
    return pictures;
}

AviMovie sampleIntroMovie() {
    AviMovie movie;
    movie.video.width = kWidth;
    movie.video.height = kHeight;
    movie.video.scale = 1;
    movie.video.rate = kFramesPerSecond;
    movie.audio = AviAudioStream{};
    movie.audio->rate = kAudioRate;
    movie.audio->channels = 2;
    for (const Iv50Frame& picture : sampleIntroPictures()) {
        movie.frames.push_back(writeIv50IntraFrame(picture));
    }
    // A rising tone, left and right a fifth apart.
    const uint32_t perPacket = kAudioRate / kFramesPerSecond;
    // Phases are kept in cycles and carried across packets, so the wave continues without a jump
    // when the pitch changes.
    double phaseLeft = 0.0;
    double phaseRight = 0.0;
    for (uint32_t i = 0; i < kIntroMovieFrames; ++i) {
        std::vector<uint8_t> packet;
        // 22050 / 15 is exactly 1470 samples, at 4 bytes for both channels 5880 bytes a packet.
        packet.reserve(perPacket * 4);
        const double hz = 220.0 + 10.0 * i;
        for (uint32_t s = 0; s < perPacket; ++s) {
            // Left comes before right, and each sample goes out low byte first, as PCM in an AVI
            // expects.
            for (double* phase : {&phaseLeft, &phaseRight}) {
                const double step = (phase == &phaseLeft ? hz : hz * 1.5) / kAudioRate;
                *phase = std::fmod(*phase + step, 1.0);
                const auto sample = static_cast<int16_t>(std::lround(6000.0 * std::sin(6.283185307179586 * *phase)));
                packet.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample)));
                packet.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
            }
        }
        movie.audioPackets.push_back(std::move(packet));
    }
    return movie;
}

} // namespace kavel
