#pragma once

// The intro movie: a RIFF AVI of independent Indeo 5 intra frames and at most one 16-bit PCM
// stream, checked strictly and indexed, never loaded whole. Frames are read ahead on a thread
// and decoded to RGBA on demand; the audio packets are streamed from the file by the audio.

#include "content/rgba_image.h"
#include "import/intro/intro_read_ahead.h"
#include "audio/pcm_chunk_span.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kavel {

// Limits of the intro AVI.
constexpr uint64_t kAviMinFileBytes = 12;
constexpr uint64_t kAviMaxFileBytes = 268435456; // 256 MiB
constexpr uint32_t kAviMaxDimension = 2048;
constexpr double kAviMinFramesPerSecond = 1.0;
constexpr double kAviMaxFramesPerSecond = 240.0;
constexpr uint32_t kAviMinAudioRate = 8000;
constexpr uint32_t kAviMaxAudioRate = 96000;
constexpr uint32_t kAviMaxStreams = 100;
constexpr uint64_t kAviMaxFrameBytes = 16777216;
constexpr size_t kAviMaxVideoFrames = 100000;
constexpr size_t kAviMaxAudioPackets = 100000;
constexpr int kAviMaxMovieNesting = 8; // lists nested below "movi"
constexpr uint8_t kAviIntraFrameByte = 0x1F;

// Reads exactly `size` bytes of the file from `offset`, or throws.
using AviReader = std::function<std::vector<uint8_t>(uint64_t offset, uint64_t size)>;

// One RIFF chunk as the walker hands it on: where its data lies (after the 8-byte header).
struct Chunk {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::array<char, 4> id{};
};

// Visits the chunks in [start, end), skipping pad bytes; throws std::runtime_error on a chunk
// that does not fit the range.
void walkAviChunks(const AviReader& reader, uint64_t start, uint64_t end,
                   const std::function<void(const Chunk&)>& visit);

struct IntroVideo {
    std::shared_ptr<IntroReadAhead> readAhead;
    std::shared_ptr<std::ifstream> file;
    std::string path;
    std::vector<PcmChunkSpan> audioChunks; // in file order; empty packets kept
    uint32_t width = 0;
    uint32_t height = 0;
    double framesPerSecond = 0.0;
    uint32_t audioRate = 0;
    uint16_t audioChannels = 0;
    uint16_t audioBits = 0;
    std::vector<PcmChunkSpan> frames; // in file order

    IntroVideo() = default;
    IntroVideo(IntroVideo&&) noexcept = default;
    IntroVideo& operator=(IntroVideo&&) noexcept = default;
    IntroVideo(const IntroVideo&) = delete;
    IntroVideo& operator=(const IntroVideo&) = delete;

    // Opens, checks and indexes the movie and starts its read-ahead. On failure the video is
    // empty and `error` holds the reason.
    bool loadFile(const std::string& moviePath, std::string& error);

    // Exactly `size` bytes of the file from `offset`; throws "Truncated AVI read".
    std::vector<uint8_t> read(uint64_t offset, uint64_t size);

    // Frame `index` as RGBA. On failure `out` is empty and `error` holds the reason.
    bool decodeFrame(uint64_t index, RgbaImage& out, std::string& error);

private:
    bool parse(uint64_t fileSize, const AviReader& reader, std::string& error);
};

// Loads the frame decoder's libraries on a thread of its own, so that the first frame of a movie
// shown later does not wait for them. The libraries stay loaded for the process; the thread is
// joined by stop() and at the latest by the destructor.
struct IntroDecoderPreload {
    std::thread thread;

    IntroDecoderPreload() = default;
    IntroDecoderPreload(const IntroDecoderPreload&) = delete;
    IntroDecoderPreload& operator=(const IntroDecoderPreload&) = delete;
    ~IntroDecoderPreload() { stop(); }

    // Starts the load unless one runs; when no thread can be started, the first open loads them.
    void start();
    void stop();
};

} // namespace kavel
