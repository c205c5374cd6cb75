/*
 * Checks the structure of an AVI movie and builds tables of where its video frames and audio
 * packets lie, without loading their contents. `loadFile` opens the file and hands `parse` a
 * windowed reader; `parse` walks the top-level chunks, taking stream formats from the header list,
 * and then walks the remembered movie lists to fill the tables. That order matters, because chunks
 * in a movie list are matched by stream numbers learned from the headers. Errors travel as
 * exceptions up to `loadFile` or `parse`, which reset the object and return the message. Once the
 * tables stand, the read-ahead is started on them.
 */
#include "import/intro/intro_video.h"

#include "content/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace kavel {
namespace {

constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kStreamHeaderBytes = 48;
// Covers the fields used below: width at 4, height at 8 and the codec id at 16.
constexpr uint64_t kVideoFormatBytes = 40;
constexpr uint64_t kAudioFormatBytes = 16;
constexpr uint16_t kPcmFormatTag = 1;
// Size of the window that serves the parse; longer requests bypass it.
constexpr uint64_t kParseWindowBytes = 65536;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

bool idIs(const std::array<char, 4>& id, std::string_view text) {
    return std::string_view(id.data(), id.size()) == text;
}

// The length is tested first, so a buffer that is too short counts as no match and is not read
// past its end.
bool bytesAre(const std::vector<uint8_t>& bytes, size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The state of one structural pass.
struct AviScan {
    const AviReader& reader;
    IntroVideo& video;
    int videoStream = -1;
    int audioStream = -1;
    // Counts streams of every type, because the number of a stream is its position among all
    // stream lists.
    uint32_t streamCount = 0;
    uint64_t expectedFrames = 0;
    std::vector<Chunk> movieLists;

    // The type is the first four bytes of the payload, so callers check that the chunk holds at
    // least four.
    std::string listType(const Chunk& chunk) const {
        const std::vector<uint8_t> type = reader(chunk.offset, 4);
        return std::string(type.begin(), type.end());
    }

    void topLevel(const Chunk& chunk) {
        if (!idIs(chunk.id, "LIST")) {
            return;
        }
        if (chunk.size < 4) {
            fail("Invalid AVI LIST");
        }
        const std::string type = listType(chunk);
        if (type == "movi") {
            // Only remembered here: the headers that give its chunks their meaning may come later
            // in the file.
            movieLists.push_back(chunk);
        } else if (type == "hdrl") {
            // The 4 skips the list type, so that the walk starts at the first inner chunk.
            walkAviChunks(reader, chunk.offset + 4, chunk.offset + chunk.size,
                          [this](const Chunk& inner) { headerList(inner); });
        }
    }

    void headerList(const Chunk& chunk) {
        if (!idIs(chunk.id, "LIST")) {
            return;
        }
        if (chunk.size < 4) {
            fail("Invalid AVI header list");
        }
        if (listType(chunk) == "strl") {
            streamList(chunk);
        }
    }

    // Accepts header and format in either order; if one is repeated, the last counts. Both are
    // gathered before use, since the header's type decides how the format is read.
    void streamList(const Chunk& list) {
        if (streamCount >= kAviMaxStreams) {
            fail("Too many AVI streams");
        }
        Chunk header;
        Chunk format;
        bool haveHeader = false;
        bool haveFormat = false;
        walkAviChunks(reader, list.offset + 4, list.offset + list.size, [&](const Chunk& chunk) {
            if (idIs(chunk.id, "strh")) {
                header = chunk;
                haveHeader = true;
            } else if (idIs(chunk.id, "strf")) {
                format = chunk;
                haveFormat = true;
            }
        });
        if (!haveHeader || header.size < kStreamHeaderBytes) {
            fail("Missing AVI stream header");
        }
        const std::vector<uint8_t> strh = reader(header.offset, kStreamHeaderBytes);
        if (bytesAre(strh, 0, "vids")) {
            // A missing format is passed as size 0, which the callee rejects before it uses the
            // offset.
            videoFormat(strh, haveFormat ? format.size : 0, format.offset);
        } else if (bytesAre(strh, 0, "auds")) {
            audioFormat(haveFormat ? format.size : 0, format.offset);
        }
        // Raised after the handlers, which store the current value as their stream's number. A
        // video list followed by an audio list gives 0 and 1, matching chunk ids `00dc` and
        // `01wb`.
        ++streamCount;
    }

    void videoFormat(const std::vector<uint8_t>& strh, uint64_t formatSize, uint64_t formatOffset) {
        // A stream number already set means a second video stream, which is refused.
        if (videoStream >= 0 || formatSize < kVideoFormatBytes) {
            fail("Invalid AVI video format");
        }
        const std::vector<uint8_t> strf = reader(formatOffset, kVideoFormatBytes);
        if (!bytesAre(strf, 16, "IV50") && !bytesAre(strf, 16, "iv50")) {
            fail("Intro requires Indeo5 IV50 video");
        }
        // Read unsigned: a negative (bottom-up) height counts as huge.
        const uint32_t width = loadU32(strf.data() + 4);
        const uint32_t height = loadU32(strf.data() + 8);
        if (width < 1 || width > kAviMaxDimension || height < 1 || height > kAviMaxDimension) {
            fail("Unsupported AVI dimensions");
        }
        const uint32_t scale = loadU32(strh.data() + 20);
        const uint32_t rate = loadU32(strh.data() + 24);
        if (scale == 0 || rate == 0) {
            fail("Invalid AVI frame rate");
        }
        // The rate is a fraction: 30000 over 1001 gives about 29.97 frames per second.
        const double fps = static_cast<double>(rate) / static_cast<double>(scale);
        if (fps < kAviMinFramesPerSecond || fps > kAviMaxFramesPerSecond) {
            fail("Unsupported AVI frame rate");
        }
        video.width = width;
        video.height = height;
        video.framesPerSecond = fps;
        // Compared with the number of frames found once the movie lists have been walked.
        expectedFrames = loadU32(strh.data() + 32);
        videoStream = static_cast<int>(streamCount);
    }

    void audioFormat(uint64_t formatSize, uint64_t formatOffset) {
        if (audioStream >= 0 || formatSize < kAudioFormatBytes) {
            fail("Invalid AVI audio format");
        }
        const std::vector<uint8_t> strf = reader(formatOffset, kAudioFormatBytes);
        const uint16_t tag = loadU16(strf.data());
        const uint16_t channels = loadU16(strf.data() + 2);
        const uint32_t rate = loadU32(strf.data() + 4);
        const uint32_t bytesPerSecond = loadU32(strf.data() + 8);
        const uint16_t blockAlign = loadU16(strf.data() + 12);
        const uint16_t bits = loadU16(strf.data() + 14);
        // Stored before the checks; if one fails, `parse` resets the whole object, so refused
        // values do not remain.
        video.audioChannels = channels;
        video.audioRate = rate;
        video.audioBits = bits;
        if (tag != kPcmFormatTag || (channels != 1 && channels != 2) || bits != 16 || rate < kAviMinAudioRate ||
            rate > kAviMaxAudioRate) {
            fail("Intro requires 16-bit PCM audio");
        }
        // Both fields follow from the others: two channels at 22050 need a block of 4 bytes and
        // 88200 bytes per second.
        if (blockAlign != channels * 2u || bytesPerSecond != static_cast<uint64_t>(rate) * channels * 2u) {
            fail("Invalid AVI PCM alignment");
        }
        audioStream = static_cast<int>(streamCount);
    }

    // Calls itself through `movieChunk` for nested lists. The top list has depth 0 and each level
    // adds one, so the limit bounds the recursion whatever the file contains.
    void movie(uint64_t start, uint64_t end, int depth) {
        if (depth > kAviMaxMovieNesting) {
            fail("AVI nesting exceeds limit");
        }
        walkAviChunks(reader, start, end, [&](const Chunk& chunk) { movieChunk(chunk, depth); });
    }

    void movieChunk(const Chunk& chunk, int depth) {
        if (idIs(chunk.id, "LIST")) {
            if (chunk.size < 4) {
                fail("Invalid AVI movie list");
            }
            movie(chunk.offset + 4, chunk.offset + chunk.size, depth + 1);
            return;
        }
        // Stream data has an id of two digits and two letters; chunks with other ids are passed
        // over.
        if (!isDigit(chunk.id[0]) || !isDigit(chunk.id[1])) {
            return;
        }
        const int stream = (chunk.id[0] - '0') * 10 + (chunk.id[1] - '0');
        // A stream that was not found has number -1, which two digits can never produce.
        if (stream == videoStream && chunk.id[2] == 'd' && (chunk.id[3] == 'b' || chunk.id[3] == 'c')) {
            // The order of the tests matters: the size must be known to be at least 1 before the
            // first byte is fetched and compared.
            if (chunk.size < 1 || chunk.size > kAviMaxFrameBytes || reader(chunk.offset, 1)[0] != kAviIntraFrameByte) {
                fail("Intro supports only independent Indeo5 INTRA frames");
            }
            if (video.frames.size() >= kAviMaxVideoFrames) {
                fail("Too many AVI video frames");
            }
            video.frames.push_back({chunk.offset, chunk.size});
        } else if (stream == audioStream && chunk.id[2] == 'w' && chunk.id[3] == 'b') {
            // No division by zero is possible: a matching audio stream has passed the check for
            // one or two channels. In stereo a sample pair takes 4 bytes, so a packet of 4098
            // leaves 2 over and is refused.
            if (chunk.size % (video.audioChannels * 2u) != 0) {
                fail("Partial AVI PCM sample");
            }
            if (video.audioChunks.size() >= kAviMaxAudioPackets) {
                fail("Too many AVI audio packets");
            }
            video.audioChunks.push_back({chunk.offset, chunk.size});
        }
    }
};

} // namespace

// Visits the chunks lying side by side in [start, end) and does not descend; visitors do that by
// walking again. Each step moves at least the 8 header bytes forward, so the loop ends even with
// empty chunks.
void walkAviChunks(const AviReader& reader, uint64_t start, uint64_t end,
                   const std::function<void(const Chunk&)>& visit) {
    while (start < end) {
        if (end - start < kChunkHeaderBytes) {
            fail("Truncated AVI chunk header");
        }
        const std::vector<uint8_t> header = reader(start, kChunkHeaderBytes);
        Chunk chunk;
        std::memcpy(chunk.id.data(), header.data(), 4);
        chunk.offset = start + kChunkHeaderBytes;
        chunk.size = loadU32(header.data() + 4);
        // Comparing with the space left avoids an addition, and the header test above ensures that
        // `chunk.offset` is not past `end`.
        if (chunk.size > end - chunk.offset) {
            fail("AVI chunk exceeds container");
        }
        visit(chunk);
        start = chunk.offset + chunk.size;
        // Chunks start on even distances from each other. A chunk at 100 with 5 bytes has its
        // payload at 108 to 112 and a filler at 113, so the next starts at 114. The filler is
        // required even after the last chunk.
        if (chunk.size % 2 != 0) {
            if (start >= end) {
                fail("Missing AVI alignment byte");
            }
            ++start;
        }
    }
}

bool IntroVideo::loadFile(const std::string& moviePath, std::string& error) {
    *this = IntroVideo{};
    error.clear();
    try {
        // Opened at its end, so that the position gives the file size.
        auto stream = std::make_shared<std::ifstream>(moviePath, std::ios::binary | std::ios::ate);
        if (!stream->is_open()) {
            fail("Intro AVI unavailable");
        }
        const std::streamoff end = stream->tellg();
        if (end < 0) {
            fail("Intro AVI unavailable");
        }
        const auto size = static_cast<uint64_t>(end);
        if (size < kAviMinFileBytes || size > kAviMaxFileBytes) {
            fail("Invalid AVI size");
        }
        // Must be set before parsing, because the reader below goes through `read`, which uses
        // this stream.
        file = std::move(stream);
        path = moviePath;
        // The pass reads many small pieces in file order: serve them from a window of the file.
        std::vector<uint8_t> window;
        uint64_t windowStart = 0;
        const AviReader reader = [&](uint64_t offset, uint64_t count) {
            // With a full window starting at 1000, 8 bytes at 66000 are served from it, but at
            // 66530 only 6 are left, so the window moves there.
            if (offset < windowStart || offset - windowStart > window.size() ||
                count > window.size() - (offset - windowStart)) {
                // Long requests and those past the end of the file go straight to `read`, which
                // throws if the bytes are not there. What remains fits in a new window, so the
                // slice below stays in range.
                if (count > kParseWindowBytes || offset > size || count > size - offset) {
                    return read(offset, count);
                }
                windowStart = offset;
                window = read(offset, std::min(kParseWindowBytes, size - offset));
            }
            const auto begin = window.begin() + static_cast<std::ptrdiff_t>(offset - windowStart);
            return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count));
        };
        // `parse` has already reset the object and set the error.
        if (!parse(size, reader, error)) {
            return false;
        }
        // Needs the finished table, of which it gets its own copy. If it cannot start, the handler
        // below discards the parsed movie too.
        readAhead = std::make_shared<IntroReadAhead>(path, frames);
        return true;
    } catch (const std::exception& e) {
        *this = IntroVideo{};
        error = e.what();
        return false;
    }
}

bool IntroVideo::parse(uint64_t fileSize, const AviReader& reader, std::string& error) {
    error.clear();
    try {
        if (fileSize < kAviMinFileBytes || fileSize > kAviMaxFileBytes) {
            fail("Invalid AVI size");
        }
        const std::vector<uint8_t> riff = reader(0, 12);
        if (!bytesAre(riff, 0, "RIFF") || !bytesAre(riff, 8, "AVI ")) {
            fail("Expected RIFF AVI movie");
        }
        // The stored size counts from byte 8: a value of 1000 puts the end at 1008. Adding in 64
        // bits keeps a huge value from wrapping, and bytes after that end are ignored.
        const uint64_t riffEnd = 8 + static_cast<uint64_t>(loadU32(riff.data() + 4));
        if (riffEnd < 12 || riffEnd > fileSize) {
            fail("Truncated AVI RIFF");
        }
        AviScan scan{reader, *this, -1, -1, 0, 0, {}};
        walkAviChunks(reader, 12, riffEnd, [&scan](const Chunk& chunk) { scan.topLevel(chunk); });
        if (scan.videoStream < 0 || scan.movieLists.empty()) {
            fail("AVI lacks video or movie data");
        }
        // Runs only after the whole top level has been walked, when the stream numbers and the
        // channel count are final.
        for (const Chunk& list : scan.movieLists) {
            scan.movie(list.offset + 4, list.offset + list.size, 0);
        }
        if (frames.empty() || frames.size() != scan.expectedFrames) {
            fail("AVI frame count mismatch");
        }
        return true;
    } catch (const std::exception& e) {
        *this = IntroVideo{};
        error = e.what();
        return false;
    }
}

// Returns exactly `size` bytes or throws; a short read is not passed on. It moves the position of
// this object's stream, which the read-ahead thread does not use.
std::vector<uint8_t> IntroVideo::read(uint64_t offset, uint64_t size) {
    if (!file) {
        fail("Truncated AVI read");
    }
    std::vector<uint8_t> bytes(size, 0);
    // Clears what an earlier failed read left behind, which would make the seek fail.
    file->clear();
    file->seekg(static_cast<std::streamoff>(offset));
    file->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!*file) {
        fail("Truncated AVI read");
    }
    return bytes;
}

} // namespace kavel
