/*
 * Checks the two ways of opening a PCM stream, from a music WAV and from a list of byte spans in a
 * file, and then plays real tracks through the mixer. The first two tests are tables of inputs
 * built or edited in memory, written to a temporary directory and opened; a null message means the
 * open must succeed. Each faulty input is shaped so that the intended check is the one that
 * rejects it, which makes the exact message meaningful.
 */
#include "audio/audio_mixer.h"
#include "audio/wav_stream.h"
#include "audio_test_support.h"
#include "writers/byte_writer.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes fmtContent(uint32_t rate, uint16_t channels, uint16_t bits) {
    return wavFormatContent(rate, channels, bits);
}

// Takes the bytes by value, so shared inputs such as kMono16 stay unchanged. The low byte goes
// first, as WAV requires, and the caller must leave two bytes from offset on.
Bytes withU16(Bytes bytes, size_t offset, uint16_t v) {
    bytes[offset] = static_cast<uint8_t>(v);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
    return bytes;
}

Bytes withU32(Bytes bytes, size_t offset, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return bytes;
}

Bytes riff(std::initializer_list<WavChunk> chunks) {
    const std::vector<WavChunk> list(chunks);
    return writeRiffWave(list);
}

// The RIFF size field set to the file size minus 8 after an edit.
Bytes resized(Bytes bytes) {
    // Read before the move: the order in which arguments are evaluated is unspecified.
    const auto riffSize = static_cast<uint32_t>(bytes.size() - 8);
    return withU32(std::move(bytes), 4, riffSize);
}

const Bytes kMono16 = fmtContent(22050, 1, 16);
// Parentheses make this 400 bytes of value 7. As 16-bit mono that is 200 frames, the count
// expected of the files that open.
const Bytes kData = Bytes(400, 7);

TEST(WavStream, MusicFileMessages) {
    // 1001 is odd, so the writer ends the file with a pad byte, which is then removed. The RIFF
    // size is corrected afterwards; otherwise the file would fail as a truncated RIFF before its
    // padding was looked at.
    Bytes lastPadMissing = riff({{"fmt ", fmtContent(8000, 1, 8)}, {"data", Bytes(1001, 1)}});
    lastPadMissing.pop_back();
    lastPadMissing = resized(std::move(lastPadMissing));
    Bytes chunkTail = riff({{"fmt ", kMono16}, {"data", kData}});
    // Four bytes are too few for the 8-byte header of another chunk. Resizing brings them inside
    // the RIFF, where they count as an error.
    chunkTail.insert(chunkTail.end(), {1, 2, 3, 4});
    chunkTail = resized(std::move(chunkTail));
    const Bytes good = riff({{"fmt ", kMono16}, {"data", kData}});
    Bytes trailing = good;
    // Not resized, so the extra byte lies outside the RIFF and is ignored.
    trailing.push_back(0);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message; // nullptr: opens
    };
    // Edits use fixed offsets. In the file, 4 is the RIFF size, 8 the form type and 16 the size of
    // the first chunk; in the fmt content, 0 is the format tag, 8 the byte rate and 12 the block
    // align. Mono 16-bit at 22050 Hz needs 44100 and 2 there, so 44101 and 4 are wrong. The
    // 402-byte data chunks hold whole frames of 3 or 6 bytes, leaving only the format at fault.
    const Case cases[] = {
        {"plain", good, nullptr},
        {"a LIST chunk between fmt and data",
         riff({{"fmt ", kMono16}, {"LIST", Bytes(12, 'i')}, {"data", kData}}), nullptr},
        {"an odd chunk with its pad", riff({{"fmt ", kMono16}, {"junk", Bytes(3, 1)}, {"data", kData}}), nullptr},
        {"data before an fmt of zeros", riff({{"data", kData}, {"fmt ", Bytes(18, 0)}}), "Unsupported PCM music format"},
        {"bytes after the RIFF chunk", trailing, nullptr},
        {"11 bytes", Bytes(11, 0), "Truncated music WAV"},
        {"not RIFF", withU32(good, 0, 0x58464952), "Expected RIFF WAVE music"},
        {"not WAVE", withU32(good, 8, 0x49564100), "Expected RIFF WAVE music"},
        {"RIFF size one past the file", withU32(good, 4, static_cast<uint32_t>(good.size() - 7)), "Truncated music RIFF"},
        {"RIFF size below its own header", withU32(good, 4, 3), "Truncated music RIFF"},
        {"RIFF size 2^32 - 1", withU32(good, 4, 0xffffffffu), "Truncated music RIFF"},
        {"4 bytes left in the RIFF", chunkTail, "Truncated music chunk"},
        {"a chunk longer than the RIFF", withU32(good, 16, 1000), "Music chunk exceeds RIFF"},
        {"two fmt chunks", riff({{"fmt ", kMono16}, {"fmt ", kMono16}, {"data", kData}}), "Invalid music format"},
        {"fmt of 14 bytes", riff({{"fmt ", Bytes(kMono16.begin(), kMono16.begin() + 14)}, {"data", kData}}),
         "Invalid music format"},
        {"24-bit", riff({{"fmt ", fmtContent(22050, 1, 24)}, {"data", Bytes(402, 0)}}), "Unsupported PCM music format"},
        {"float tag", riff({{"fmt ", withU16(kMono16, 0, 3)}, {"data", kData}}), "Unsupported PCM music format"},
        {"3 channels", riff({{"fmt ", fmtContent(22050, 3, 16)}, {"data", Bytes(402, 0)}}),
         "Unsupported PCM music format"},
        {"999 Hz", riff({{"fmt ", fmtContent(999, 1, 16)}, {"data", kData}}), "Unsupported PCM music format"},
        {"wrong byte rate", riff({{"fmt ", withU32(kMono16, 8, 44101)}, {"data", kData}}),
         "Invalid music PCM alignment"},
        {"wrong block align", riff({{"fmt ", withU16(kMono16, 12, 4)}, {"data", kData}}), "Invalid music PCM alignment"},
        {"two data chunks", riff({{"fmt ", kMono16}, {"data", kData}, {"data", kData}}), "Invalid music data chunk"},
        {"empty data", riff({{"fmt ", kMono16}, {"data", {}}}), "Invalid music data chunk"},
        {"final pad missing", lastPadMissing, "Missing music chunk padding"},
        {"1001 bytes of 16-bit mono", riff({{"fmt ", kMono16}, {"data", Bytes(1001, 1)}}), "Missing or partial music PCM"},
        {"no data", riff({{"fmt ", kMono16}}), "Missing or partial music PCM"},
        {"no fmt", riff({{"data", kData}}), "Missing or partial music PCM"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("music.wav", c.bytes);
        // Starts non-empty to show that a successful open clears the old text and a failed one
        // replaces it.
        std::string error = "stale";
        const auto stream = openMusicWav(path, error);
        if (c.message == nullptr) {
            ASSERT_TRUE(stream) << error;
            EXPECT_EQ(error, "");
            EXPECT_EQ(stream->totalFrames, 200u);
        } else {
            EXPECT_FALSE(stream);
            EXPECT_EQ(error, std::string(c.message) + ": " + path);
        }
    }
    std::string error;
    const std::string missing = (dir.path / "absent.wav").string();
    EXPECT_FALSE(openMusicWav(missing, error));
    EXPECT_EQ(error, "Music file unavailable: " + missing);
}

TEST(WavStream, PcmSpanMessages) {
    test::TempDir dir;
    const std::string path = dir.write("movie.bin", Bytes(1000, 3));
    // The largest offset or length, used to make sums overflow: huge + 2 wraps to 1, and 2 + (huge
    // - 1) wraps to 0. Either would look in range if the check simply added offset and length.
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        uint16_t bits;
        std::vector<PcmChunkSpan> spans;
        const char* message;
    };
    // The largest span count accepted. The spans all name the same two bytes, so repeated spans
    // are allowed and a small file is enough.
    const std::vector<PcmChunkSpan> many(100000, PcmChunkSpan{10, 2});
    std::vector<PcmChunkSpan> tooMany = many;
    tooMany.push_back({10, 2});
    // The file has 1000 bytes. An empty span may sit at offset 1000 but not 1001, so bounds are
    // checked even when there is nothing to read. Six bytes of 16-bit stereo are one and a half
    // frames and fail, while a list of only empty spans passes the bounds and fails later for lack
    // of data.
    const Case cases[] = {
        {"one span", 22050, 1, 16, {{0, 1000}}, nullptr},
        {"100000 spans", 22050, 1, 16, many, nullptr},
        {"an empty span at the very end is skipped", 22050, 1, 16, {{1000, 0}, {0, 2}}, nullptr},
        {"3 channels", 22050, 3, 16, {{0, 6}}, "Unsupported PCM stream format"},
        {"24 bits", 22050, 1, 24, {{0, 6}}, "Unsupported PCM stream format"},
        {"384001 Hz", 384001, 1, 16, {{0, 2}}, "Unsupported PCM stream format"},
        {"no spans", 22050, 1, 16, {}, "Invalid PCM chunk index"},
        {"100001 spans", 22050, 1, 16, tooMany, "Invalid PCM chunk index"},
        {"offset past the end", 22050, 1, 16, {{0, 2}, {1001, 0}}, "Invalid PCM chunk bounds"},
        {"bytes past the end", 22050, 1, 16, {{998, 4}}, "Invalid PCM chunk bounds"},
        {"offset that would wrap", 22050, 1, 16, {{huge, 2}}, "Invalid PCM chunk bounds"},
        {"length that would wrap", 22050, 1, 16, {{2, huge - 1}}, "Invalid PCM chunk bounds"},
        {"part of a frame", 22050, 2, 16, {{0, 6}}, "Invalid PCM chunk bounds"},
        {"only empty spans", 22050, 1, 16, {{0, 0}, {500, 0}}, "Cannot prime PCM stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = "stale";
        const auto stream = openPcmChunkStream(path, c.rate, c.channels, c.bits, c.spans, error);
        if (c.message == nullptr) {
            ASSERT_TRUE(stream) << error;
            EXPECT_EQ(error, "");
        } else {
            EXPECT_FALSE(stream);
            EXPECT_EQ(error, std::string(c.message) + ": " + path);
        }
    }
    // A path that does not exist gets its own message, apart from the format, index and bounds
    // errors.
    std::string error;
    const std::string missing = (dir.path / "absent.avi").string();
    EXPECT_FALSE(openPcmChunkStream(missing, 22050, 1, 16, {{0, 2}}, error));
    EXPECT_EQ(error, "PCM file unavailable: " + missing);
}

// The sample world is generated by the full build only, so this test lives here.
TEST(WavStream, EverySampleWorldTrackOpensAndPlays) {
    const std::filesystem::path music = test::sampleWorldDir() / "tree" / "music";
    AudioMixer mixer;
    mixer.applyMixSettings({.balancedMix = true, .resampling = true});
    int tracks = 0;
    for (int n = 2; n <= 8; ++n) {
        const std::string path = (music / ("track0" + std::to_string(n) + ".wav")).string();
        SCOPED_TRACE(path);
        std::string error;
        const auto stream = openMusicWav(path, error);
        // Stops here on failure, because the stream is handed to the mixer next.
        ASSERT_TRUE(stream) << error;
        mixer.playMusicNow(makeStreamedClip(stream), 1.0f, true);
        ASSERT_TRUE(mixer.musicCurrent.kernel) << "44100 Hz music resamples with the sinc kernel";
        // 512 stereo frames of two floats, matching the count passed to mixBlock.
        float block[1024];
        float loudest = 0.0f;
        // 100 blocks are 51200 frames, a little over one second at 48000 Hz.
        for (int i = 0; i < 100; ++i) {
            mixer.mixBlock(block, 512);
            for (float v : block) {
                loudest = std::max(loudest, std::abs(v));
            }
        }
        // A track that opens but plays only silence would pass the other checks, so some sample
        // has to exceed 0.05.
        EXPECT_GT(loudest, 0.05f);
        EXPECT_TRUE(mixer.musicCurrent.active);
        // Ends this track and releases finished tails before the next one starts on the same
        // mixer.
        mixer.stopMusic();
        mixer.releaseFinishedTails();
        ++tracks;
    }
    // Tracks 2 to 8 make seven; the count confirms that each reached the end of the loop body.
    EXPECT_EQ(tracks, 7);
}

} // namespace
} // namespace kavel
