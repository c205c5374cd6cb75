/*
 * Builds small ISO9660 images in memory, writes them to a temporary directory and checks how they
 * are opened and indexed. Opening settles the sector layout and the track start, and indexing then
 * walks the directories from the root that opening found, so a test opens first and indexes
 * second. Malformed input is judged by the exact text of the exception, where an empty text means
 * that nothing was thrown. The last test skips the index and hands directory extents straight to
 * the directory reader.
 */
#include "import/disc_image.h"

#include "support/thrown_by.h"
#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

using test::thrownBy;

// The directory belongs to the fixture, so an opened image must be used while its fixture is
// alive. Writing twice under the default name replaces the earlier file: index an image before the
// next write.
struct DiscFixture {
    ScopedTempDir dir{"disc"};

    // Leaves the track list as a new DiscSource has it. Tests that need a cue sheet's view of the
    // file fill in tracks afterwards.
    DiscSource writeImage(const std::vector<uint8_t>& bytes, const std::string& name = "disc.iso") {
        EXPECT_TRUE(writeBinaryFile(dir.path / name, bytes));
        DiscSource source;
        source.imagePath = dir.path / name;
        return source;
    }

    // Runs write, open and index as one step and gives back the message, or "" when all three
    // pass. The text alone doesn't tell whether opening or indexing threw.
    std::string indexError(const std::vector<uint8_t>& bytes) {
        return thrownBy([&] {
            DiscSource source = writeImage(bytes);
            DiscImage image = openDiscImage(source);
            indexDiscResources(image);
        });
    }
};

// Two files inside one folder. The index names them without the folder, so tests look up
// "KV-DATA.RSC" and expect two entries; "data" gives the size of 4.
std::vector<IsoNode> gameFolder() {
    return {isoFolder("KAVEL", {isoFile("KV-DATA.RSC", bytesOf("data")), isoFile("KV-SLIDE.RSC", bytesOf("slides"))})};
}

// With 2048-byte sectors block 16 starts at 16 x 2048 = 32,768. There are no header bytes to skip
// and no track lead, hence both zeros.
TEST(DiscImageTest, PlainIsoHasItsDescriptorAtBlock16) {
    DiscFixture f;
    DiscImage image = openDiscImage(f.writeImage(writeIsoImage(gameFolder())));
    EXPECT_EQ(image.sectorSize, 2048u);
    EXPECT_EQ(image.dataOffset, 0u);
    EXPECT_EQ(image.trackStartByte, 0u);
    const DiscIndex index = indexDiscResources(image);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("KV-DATA.RSC").size, 4u);
    EXPECT_FALSE(index.at("KV-DATA.RSC").directory);
}

TEST(DiscImageTest, RawLayoutsFoundWithAndWithoutASheet) {
    // Descriptor at 16 x 2352 + 16 = 37,648 (MODE1) and + 24 = 37,656 (MODE2): only those bytes
    // say "CD001", so finding the volume proves the position.
    const std::vector<uint8_t> iso = writeIsoImage(gameFolder());
    for (const CdDataMode mode : {CdDataMode::Mode1, CdDataMode::Mode2}) {
        const std::vector<uint8_t> raw = rawDataSectors(iso, mode);
        const size_t position = mode == CdDataMode::Mode1 ? 37648 : 37656;
        // The descriptor opens with its type byte, 1, and the identifier fills the next five
        // bytes. Checking them here shows a wrong fixture as such, not as a failed detection.
        ASSERT_EQ(raw[position], 1);
        ASSERT_EQ(std::string(raw.begin() + position + 1, raw.begin() + position + 6), "CD001");
        DiscFixture f;
        DiscSource source = f.writeImage(raw, "disc.bin");
        DiscImage lone = openDiscImage(source);
        EXPECT_EQ(lone.sectorSize, 2352u);
        EXPECT_EQ(lone.dataOffset, mode == CdDataMode::Mode1 ? 16u : 24u);
        EXPECT_EQ(indexDiscResources(lone).size(), 2u);
        // The third field is the track's start sector. With 0 the sheet must lead to the same data
        // offset as the search without one.
        source.tracks = {{1, false, 0, true}};
        DiscImage sheet = openDiscImage(source);
        EXPECT_EQ(sheet.dataOffset, lone.dataOffset);
    }
}

TEST(DiscImageTest, DataTrackIndexMovesEveryRead) {
    BinCueOptions options;
    options.dataLeadSectors = 150; // INDEX 01 00:02:00
    const BinCue disc = writeBinCue(writeIsoImage(gameFolder()), {}, options);
    DiscFixture f;
    DiscSource source = f.writeImage(disc.bin, "disc.bin");
    source.tracks = {{1, false, 150, true}};
    DiscImage image = openDiscImage(source);
    // 150 x 2352 = 352,800 bytes come before the track. The start counts in raw sectors of 2352,
    // not in the 2048 data bytes of each, and the index below finds both files only if directory
    // reads add it too.
    EXPECT_EQ(image.trackStartByte, 150u * 2352);
    EXPECT_EQ(indexDiscResources(image).size(), 2u);
    // Without the sheet the volume is not where the raw layouts look.
    source.tracks.clear();
    EXPECT_EQ(thrownBy([&] { openDiscImage(source); }),
              "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)");
}

// These bytes open as a plain ISO when no track is listed. Listing a track is the one difference,
// and it rules out the 2048-byte layout.
TEST(DiscImageTest, SheetOverIsoSectorsIsNotDetected) {
    DiscFixture f;
    DiscSource source = f.writeImage(writeIsoImage(gameFolder()), "disc.bin");
    source.tracks = {{1, false, 0, true}};
    EXPECT_EQ(thrownBy([&] { openDiscImage(source); }),
              "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)");
}

// The descriptor's claimed block count is tested from both sides: 16 blocks would end before the
// descriptor's own block 16, and a claim beyond the end of the file is refused as well.
TEST(DiscImageTest, VolumeOfSixteenBlocksIsTruncatedSeventeenPasses) {
    DiscFixture f;
    IsoOptions options;
    options.volumeSpaceSize = 16;
    EXPECT_EQ(f.indexError(writeIsoImage({}, options)), "Truncated ISO data volume");
    // The empty root's image is exactly blocks 0..18; 19 blocks claimed of 19 present pass.
    std::vector<uint8_t> exact = writeIsoImage({});
    ASSERT_EQ(exact.size(), 19u * 2048);
    EXPECT_EQ(f.indexError(exact), "");
    // 20 blocks claim 40,960 bytes where the image holds 38,912, so one missing block is enough to
    // fail.
    options.volumeSpaceSize = 20;
    EXPECT_EQ(f.indexError(writeIsoImage({}, options)), "Truncated ISO data volume");
}

TEST(DiscImageTest, NamesCutAtVersionAndUpperCasedTrailingDotKept) {
    DiscFixture f;
    IsoOptions noSuffix;
    // Keeps the writer from adding a version, so the names reach the index just as spelled here:
    // one with its own ";1", the others with none.
    noSuffix.versionSuffix = false;
    DiscImage image = openDiscImage(
        f.writeImage(writeIsoImage({isoFile("kv-data.rsc;1", {}), isoFile("README.", bytesOf("r")),
                                    isoFile("../KV-SLIDE.RSC", bytesOf("s"))},
                                   noSuffix)));
    const DiscIndex index = indexDiscResources(image);
    EXPECT_TRUE(index.contains("KV-DATA.RSC"));
    EXPECT_TRUE(index.contains("README."));
    EXPECT_TRUE(index.contains("../KV-SLIDE.RSC")); // only a key: nothing is ever written by it
    // The two names differ in case alone and become the same key once upper-cased. The second is
    // an error and does not replace the first.
    EXPECT_EQ(f.indexError(writeIsoImage({isoFile("KV-DATA.RSC", {}), isoFile("kv-data.rsc", {})})),
              "Duplicate ISO resource name");
}

TEST(DiscImageTest, RootListedWithoutGameFolderAndAGameFileIsRefused) {
    DiscFixture f;
    DiscImage image = openDiscImage(f.writeImage(writeIsoImage({isoFile("KV-DATA.RSC", bytesOf("d"))})));
    EXPECT_TRUE(indexDiscResources(image).contains("KV-DATA.RSC"));
    // A file that bears the folder's name is not passed over in favour of the root: it is taken as
    // the game folder and fails the directory check.
    EXPECT_EQ(f.indexError(writeIsoImage({isoFile("KAVEL", bytesOf("not a folder"))})), "Invalid ISO directory size");
}

TEST(DiscImageTest, ZeroLengthRecordEndsItsBlockOnly) {
    std::vector<IsoNode> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(isoFile("FILE" + std::to_string(i) + ".BIN", bytesOf("x")));
    }
    // Puts the third record at the start of the next block and leaves the rest of the first block
    // zero. The root then takes 2 x 2048 = 4096 bytes, and a reader that stopped at the first zero
    // length would find two files instead of three.
    files[2].startsNewBlock = true;
    DiscFixture f;
    DiscImage image = openDiscImage(f.writeImage(writeIsoImage(files)));
    EXPECT_EQ(image.root.size, 4096u);
    EXPECT_EQ(indexDiscResources(image).size(), 3u);
}

TEST(DiscImageTest, MalformedImagesGiveTheirMessages) {
    // Changes one field of an otherwise valid file record, so the expected message can be put down
    // to that field.
    const auto tweaked = [](const std::function<void(IsoNode&)>& change) {
        std::vector<IsoNode> root = {isoFile("KV-DATA.RSC", bytesOf("data"))};
        change(root[0]);
        return writeIsoImage(root);
    };
    const auto withOptions = [](const std::function<void(IsoOptions&)>& change) {
        IsoOptions options;
        change(options);
        return writeIsoImage({isoFile("A", {})}, options);
    };
    // The first four cases each break one condition of detection and share its general message.
    // The cut at 16 x 2048 + 2047 = 34,815 bytes leaves the descriptor's block one byte short.
    // Later cases pass detection and reach the more specific checks.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {withOptions([](IsoOptions& o) { o.descriptorType = 2; }),
         "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)"},
        {withOptions([](IsoOptions& o) { o.standardIdentifier = "CD002"; }),
         "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)"},
        {withOptions([](IsoOptions& o) { o.descriptorVersion = 2; }),
         "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)"},
        {withOptions([](IsoOptions& o) { o.truncateTo = 16 * 2048 + 2047; }),
         "Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)"},
        {withOptions([](IsoOptions& o) { o.logicalBlockSize = 512; }), "ISO must use 2048-byte logical blocks"},
        {withOptions([](IsoOptions& o) { o.truncateTo = 19 * 2048; }), "Truncated ISO data volume"},
        {withOptions([](IsoOptions& o) { o.rootRecordLength = 33; }), "Invalid ISO root directory"},
        {withOptions([](IsoOptions& o) { o.rootIsFile = true; }), "Invalid ISO root"},
        {tweaked([](IsoNode& n) { n.tweaks.extendedAttributeLength = 1; }),
         "Extended or multi-extent ISO records are unsupported"},
        {tweaked([](IsoNode& n) { n.tweaks.extraFlags = 0x80; }),
         "Extended or multi-extent ISO records are unsupported"},
        {tweaked([](IsoNode& n) { n.tweaks.extent = 20; }), "ISO extent exceeds data volume"},
        {tweaked([](IsoNode& n) { n.tweaks.size = 2 * 2048 + 1; }), "ISO extent exceeds data volume"},
        {tweaked([](IsoNode& n) { n.tweaks.recordLength = 33; }), "Invalid ISO directory record"},
        {[] {
             // A directory of 100 bytes: the third record would run past its end.
             std::vector<IsoNode> root = {isoFolder("KAVEL", {isoFile("KV-DATA.RSC", {})})};
             // The records for the folder itself and its parent take 34 bytes each, 68 together.
             // The 32 left are fewer than the 33 that a record needs before its name.
             root[0].tweaks.size = 100;
             return writeIsoImage(root);
         }(),
         "Invalid ISO directory record"},
        {tweaked([](IsoNode& n) { n.tweaks.identifierLength = 20; }), "Invalid ISO filename length"},
    };
    for (const auto& [image, message] : cases) {
        DiscFixture f;
        EXPECT_EQ(f.indexError(image), message);
    }
}

TEST(DiscImageTest, DirectoryChecksOfTheIndex) {
    DiscFixture f;
    DiscImage image = openDiscImage(f.writeImage(writeIsoImage(gameFolder())));
    // The image is far smaller than these 16,777,217 bytes, yet the message is about size, not
    // truncation: the size is judged before the file's end.
    EXPECT_EQ(thrownBy([&] { readIsoDirectory(image, {18, 16 * 1024 * 1024 + 1, true}); }),
              "Invalid ISO directory size");
    EXPECT_EQ(thrownBy([&] { readIsoDirectory(image, {18, 2048, false}); }), "Invalid ISO directory size");
    // A size of zero is valid and gives an empty list, not an error.
    EXPECT_TRUE(readIsoDirectory(image, {18, 0, true}).empty());
    // A directory whose block lies beyond the file, as a volume claiming more than the file holds
    // would give if the volume check let it through.
    image.fileSize = 18 * 2048 + 100;
    EXPECT_EQ(thrownBy([&] { readIsoDirectory(image, {18, 2048, true}); }), "Truncated ISO directory");
    DiscSource missing;
    missing.imagePath = f.dir.path / "absent.iso";
    EXPECT_EQ(thrownBy([&] { openDiscImage(missing); }), "Cannot read disc image: " + missing.imagePath.string());
}

} // namespace
} // namespace kavel
