/*
 * Runs the extraction of CD audio tracks to WAV files over BIN images written to a temporary
 * folder, and checks the files, the progress calls and the errors. AudioFixture writes the image
 * and fills in a DiscSource by hand, so no CUE text is parsed here. The tests pass that source and
 * a music folder to extractCdAudioTracks, then compare the WAV bytes with the BIN or the thrown
 * message with the expected one.
 */
#include "import/cd_audio.h"

#include "content/pcm.h"
#include "content/wav.h"
#include "support/thrown_by.h"
#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

using test::thrownBy;

// Little-endian: A4 E3 23 00 gives 2352036. The top byte is made unsigned before its shift, since
// 0x80 or more moved up 24 bits does not fit a signed int. Four bytes must be there from at on.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

struct AudioFixture {
    ScopedTempDir dir{"audio"};
    DiscSource source;

    // A BIN of sectors sectors (byte i of sector s is s + i), tracks at the given INDEX 01 sectors.
    AudioFixture(uint64_t sectors, const std::vector<std::pair<int, uint64_t>>& audio, size_t extraBytes = 0) {
        std::vector<uint8_t> bin(sectors * 2352 + extraBytes);
        for (size_t i = 0; i < bin.size(); ++i) {
            // 2352 is 48 more than a multiple of 256, so sector s starts with 49 * s modulo 256
            // and a copy taken one sector off does not match.
            bin[i] = static_cast<uint8_t>(i / 2352 + i);
        }
        EXPECT_TRUE(writeBinaryFile(dir.path / "disc.bin", bin));
        source.imagePath = dir.path / "disc.bin";
        source.tracks = {{1, false, 0, true}};
        for (const auto& [number, index] : audio) {
            source.tracks.push_back({number, true, index, true});
        }
    }
};

TEST(CdAudioTest, TracksBecomeWavFilesWithTheirLabels) {
    AudioFixture f(3000, {{2, 1000}, {5, 2000}, {9, 2990}});
    std::vector<std::string> labels;
    std::vector<std::filesystem::path> finished;
    extractCdAudioTracks(
        f.source, f.dir.path / "music",
        [&](const ImportProgress& p) {
            EXPECT_EQ(p.phase, 2u);
            // Nothing done yet marks the start of a track, so each label is taken once.
            if (p.done == 0) {
                labels.push_back(p.label);
            }
            return true;
        },
        [&](const std::filesystem::path& path) { finished.push_back(path); });
    EXPECT_EQ(labels, (std::vector<std::string>{"CD track 2 (1 of 3)", "CD track 5 (2 of 3)", "CD track 9 (3 of 3)"}));
    EXPECT_EQ(finished.size(), 3u);
    const std::vector<uint8_t> first = readFileBytes(f.dir.path / "music" / "track02.wav");
    // Track 2 ends where track 5 starts: 1000 sectors of 2352 bytes after a 44-byte header. The
    // RIFF size at 4 leaves out the first 8 bytes.
    ASSERT_EQ(first.size(), 2352044u);
    EXPECT_EQ(u32At(first, 4), 2352036u);
    EXPECT_EQ(u32At(first, 40), 2352000u);
    const std::vector<uint8_t> bin = readFileBytes(f.source.imagePath);
    EXPECT_TRUE(std::equal(first.begin() + 44, first.end(), bin.begin() + 1000 * 2352));
    PcmData pcm;
    ASSERT_TRUE(parseWav(first, pcm));
    EXPECT_EQ(pcm.sampleRate, 44100u);
    EXPECT_EQ(pcm.channels, 2u);
    EXPECT_EQ(pcm.bitsPerSample, 16u);
    // The last track runs to the end of the BIN, sectors 2990 to 2999.
    EXPECT_EQ(readFileBytes(f.dir.path / "music" / "track09.wav").size(), 44u + 10 * 2352);
    EXPECT_TRUE(std::filesystem::exists(f.dir.path / "music" / "track05.wav"));
}

TEST(CdAudioTest, DataOnlySheetWritesNothing) {
    AudioFixture f(10, {});
    extractCdAudioTracks(f.source, f.dir.path / "music", {});
    EXPECT_FALSE(std::filesystem::exists(f.dir.path / "music"));
}

TEST(CdAudioTest, BadExtentsAndCancel) {
    const auto error = [](AudioFixture& f) {
        return thrownBy([&] { extractCdAudioTracks(f.source, f.dir.path / "music", {}); });
    };
    AudioFixture partial(10, {{2, 5}}, 1);
    EXPECT_EQ(error(partial), "BIN ends in a partial audio sector");
    EXPECT_FALSE(std::filesystem::exists(partial.dir.path / "music" / "track02.wav"));
    // Track 3 starts at sector 10, the very end of the BIN, so it would be empty.
    AudioFixture atEnd(10, {{2, 5}, {3, 10}});
    EXPECT_EQ(error(atEnd), "Invalid CUE audio extent");
    AudioFixture beyond(10, {{2, 11}});
    EXPECT_EQ(error(beyond), "Invalid CUE audio extent");
    AudioFixture blocked(10, {{2, 5}});
    // A folder under the track's file name keeps the file from being opened.
    std::filesystem::create_directories(blocked.dir.path / "music" / "track02.wav");
    EXPECT_EQ(error(blocked), "Cannot create music track");

    // A cancel in the middle of a track stops within one 64 KiB block.
    AudioFixture f(200, {{2, 10}});
    uint64_t lastDone = 0;
    EXPECT_EQ(thrownBy([&] {
                  extractCdAudioTracks(f.source, f.dir.path / "music", [&](const ImportProgress& p) {
                      lastDone = p.done;
                      // Goes on at 65536 and stops at 131072, well inside the track's 446880
                      // bytes.
                      return p.done < 100000;
                  });
              }),
              "Import cancelled. Your original disc image was not changed.");
    EXPECT_EQ(lastDone, 131072u);
}

} // namespace
} // namespace kavel
