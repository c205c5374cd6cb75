/*
 * Checks how parseCueSheet turns the text of a CUE sheet into a DiscSource, and which message it
 * throws for a sheet it refuses. CueFixture gives each case a temporary folder with a disc.bin in
 * it, writes the sheet beside that file and parses it from there. Sheets from the project's own
 * writer must give the expected tracks, while handwritten ones cover name lookup, malformed lines
 * and the size limit.
 */
#include "import/disc_image.h"

#include "support/thrown_by.h"
#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::thrownBy;

struct CueFixture {
    ScopedTempDir dir{"cue"};

    // Four sectors of zeros are enough, since the parser looks for the file but does not hold the
    // indexes against its length: a sheet below with a track at sector 9 is accepted.
    CueFixture() { writeTextFixture(dir.path / "disc.bin", std::string(2352 * 4, '\0')); }

    // A second call with the same name overwrites the first sheet, so one fixture can parse
    // several texts in turn.
    std::filesystem::path sheet(const std::string& text, const std::string& name = "disc.cue") {
        writeTextFixture(dir.path / name, text);
        return dir.path / name;
    }

    // Gives the message of the exception, or an empty string when the sheet is accepted.
    std::string error(const std::string& text) {
        return thrownBy([&] { parseCueSheet(sheet(text)); });
    }
};

// A valid start with one data track at sector 0. Cases append to it so that the fault under test
// comes after lines that parse.
const std::string kHead = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

TEST(CueSheetTest, WriterVariantsParseToTheSameTracks) {
    const std::vector<CueAudioTrack> audio = {{2, std::vector<uint8_t>(2352 * 2, 1), 0},
                                              {3, std::vector<uint8_t>(100, 2), 150}};
    // Variant 0 is the plain form, 1 has lower-case keywords, a bare name and Mode 2, 2 has CR LF,
    // remarks and a lead of 150 sectors, and 3 has a space in the name, which needs the quotes.
    for (int variant = 0; variant < 4; ++variant) {
        BinCueOptions options;
        options.binName = variant == 3 ? "My Disc.bin" : "disc.bin";
        options.lowerCaseKeywords = variant == 1;
        options.crlf = variant == 2;
        options.remarks = variant == 2;
        options.quoteName = variant != 1;
        options.mode = variant == 1 ? CdDataMode::Mode2 : CdDataMode::Mode1;
        options.dataLeadSectors = variant == 2 ? 150 : 0;
        const BinCue disc = writeBinCue(std::vector<uint8_t>(2048 * 20, 0), audio, options);
        CueFixture f;
        ASSERT_TRUE(writeBinaryFile(f.dir.path / options.binName, disc.bin));
        const DiscSource source = parseCueSheet(f.sheet(disc.cue));
        EXPECT_EQ(source.imagePath, f.dir.path / options.binName);
        EXPECT_EQ(source.cueText.find('\r'), std::string::npos) << "CR LF reads as LF";
        ASSERT_EQ(source.tracks.size(), 3u);
        const uint64_t lead = options.dataLeadSectors;
        EXPECT_EQ(source.tracks[0].index01, lead);
        EXPECT_FALSE(source.tracks[0].audio);
        EXPECT_EQ(source.tracks[1].index01, lead + 20);
        EXPECT_TRUE(source.tracks[1].audio);
        // Track 2 fills two sectors after the 20 of data, and the pregap of 150 comes before INDEX
        // 01. With the lead of variant 2 that makes 150 + 22 + 150 = 322.
        EXPECT_EQ(source.tracks[2].index01, lead + 22 + 150);
        EXPECT_EQ(source.tracks[2].number, 3);
    }
}

TEST(CueSheetTest, NameFoundInAnotherCaseAndAmbiguityRefused) {
    CueFixture f;
    // Single digits are also taken, in the track number as in the time.
    const DiscSource source = parseCueSheet(f.sheet("FILE \"DISC.BIN\" binary\ntrack 1 mode1/2352\nindex 1 0:0:0\n"));
    EXPECT_EQ(source.imagePath, f.dir.path / "disc.bin");
    writeTextFixture(f.dir.path / "Disc.bin", "x");
    // The sheet names disc.bin exactly, yet the second file still makes it ambiguous: an exact
    // match does not win. This needs a file system that tells case apart.
    EXPECT_EQ(f.error(kHead), "Ambiguous filename: disc.bin");
}

TEST(CueSheetTest, FileNamesWithAFolderPartAreRefused) {
    // Backslashes and drive letters count as folder parts on any platform, even where a file name
    // may hold them. None of these files exists, so the name must be judged before the lookup, or
    // the message would be about a missing BIN.
    for (const std::string name : {"sub/disc.bin", "..\\disc.bin", "\"..\\\\disc.bin\"", "..", "C:disc.bin", "\"c:disc.bin\"",
                                   "\"/tmp/disc.bin\"", "sub\\\\disc.bin", "\".\""}) {
        CueFixture f;
        EXPECT_EQ(f.error("FILE " + name + " BINARY\n"), "CUE image must be in the same folder as its CUE") << name;
    }
}

TEST(CueSheetTest, MalformedSheetsGiveTheirMessages) {
    // The time cases sit just past their limits: seconds stop at 59, frames at 74, minutes at 999.
    // A track's INDEX 01 must be later than the one before it, so 00:00:00 after the data track
    // and a second 00:00:09 both fail. An INDEX 00 alone does not place a track.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kHead + "FILE \"disc.bin\" BINARY\n",
         "Multi-file CUE images are not supported; use a single-BIN image or extracted resources"},
        {"FILE \"\" BINARY\n", "CUE requires a BINARY file"},
        {"FILE \"disc.bin\" WAVE\n", "CUE requires a BINARY file"},
        {"FILE \"other.bin\" BINARY\n", "CUE references a missing BIN: other.bin"},
        {"FILE \"sub\" BINARY\n", "CUE references a missing BIN: sub"},
        {"TRACK 01 MODE1/2352\n", "Invalid CUE track"},
        {"FILE disc.bin BINARY\nTRACK 00 MODE1/2352\n", "Invalid CUE track"},
        {"FILE disc.bin BINARY\nTRACK 100 MODE1/2352\n", "Invalid CUE track"},
        {"FILE disc.bin BINARY\nTRACK x MODE1/2352\n", "Invalid CUE track"},
        {"FILE disc.bin BINARY\nTRACK 01 mode1/2048\n", "Unsupported CUE track mode: MODE1/2048"},
        {kHead + "TRACK 01 AUDIO\n", "CUE tracks are out of order"},
        {"FILE disc.bin BINARY\nINDEX 01 00:00:00\n", "Invalid CUE INDEX"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00:60:00\n", "Invalid CUE INDEX"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00:00:75\n", "Invalid CUE INDEX"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 1000:00:00\n", "Invalid CUE INDEX"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00-00:10\n", "Invalid CUE INDEX"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00:00\n", "Invalid CUE INDEX"},
        {kHead + "INDEX 01 00:00:01\n", "Duplicate CUE INDEX 01"},
        {"FILE disc.bin BINARY\n", "CUE must begin with a data track"},
        {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "CUE must begin with a data track"},
        {"FILE disc.bin BINARY\nTRACK 01 MODE1/2352\n", "Missing or unordered CUE track indexes"},
        {kHead + "TRACK 02 MODE1/2352\nINDEX 01 00:00:10\n", "Missing or unordered CUE track indexes"},
        {kHead + "TRACK 02 AUDIO\nINDEX 00 00:00:00\n", "Missing or unordered CUE track indexes"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n", "Missing or unordered CUE track indexes"},
        {kHead + "TRACK 02 AUDIO\nINDEX 01 00:00:09\nTRACK 03 AUDIO\nINDEX 01 00:00:09\n",
         "Missing or unordered CUE track indexes"},
        // Accepted: INDEX 00 before INDEX 01, other lines skipped, fields after those read ignored.
        {"REM x\nPERFORMER \"y\"\n" + kHead + "TRACK 02 AUDIO extra\nPREGAP 00:02:00\nINDEX 00 00:00:05\n"
                                               "INDEX 01 00:00:09 more\n",
         ""},
    };
    for (const auto& [text, message] : cases) {
        CueFixture f;
        // Makes "sub" a folder that exists, so the case naming it shows that a BIN must be a file
        // and not just be present.
        writeTextFixture(f.dir.path / "sub" / "x", "");
        EXPECT_EQ(f.error(text), message) << text;
    }
}

TEST(CueSheetTest, SizeLimitAndUnreadableSheet) {
    CueFixture f;
    std::string text = kHead;
    // Spaces fill the sheet to exactly 1 MiB, which is still accepted; the one added below takes
    // it over the limit.
    text.resize(1024 * 1024, ' ');
    EXPECT_EQ(f.error(text), "");
    text.push_back(' ');
    EXPECT_EQ(f.error(text), "CUE file is too large");
    EXPECT_EQ(thrownBy([&] { parseCueSheet(f.dir.path / "absent.cue"); }),
              "Cannot read CUE: " + (f.dir.path / "absent.cue").string());
}

} // namespace
} // namespace kavel
