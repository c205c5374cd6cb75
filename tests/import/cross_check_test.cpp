// The disc readers and writers checked against the system's own disc tools: an image made by
// genisoimage reads as isoinfo lists it, and bchunk turns the project's BIN/CUE discs into the
// builder's ISO and the WAV files the import writes (bchunk ends a track where the next one's
// pregap starts, the import where its INDEX 01 starts). Skipped where the tools are missing.
#include "import/cd_audio.h"
#include "import/disc_image.h"

#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Asks the shell to look the name up, which gives status 0 when it is found. The name goes into
// the command unquoted, so it must be a plain word.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives the raw status of std::system, of which only 0, success, is compared. The redirection
// binds to the last command alone: in "cd x && bchunk ..." it silences bchunk, not cd.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Single quotes keep spaces and shell signs in a path literal, as long as the path holds no single
// quote itself.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Name to size of the files isoinfo lists in one directory of the image.
std::map<std::string, uint32_t> isoinfoListing(const fs::path& iso, const std::string& folder) {
    const fs::path listing = iso.parent_path() / "listing.txt";
    EXPECT_EQ(std::system(("isoinfo -l -i " + quoted(iso) + " > " + quoted(listing) + " 2>/dev/null").c_str()), 0);
    std::map<std::string, uint32_t> files;
    const std::vector<uint8_t> text = readFileBytes(listing);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory listing of ", 0) == 0) {
            // The prefix is 21 characters long, so this keeps the folder with both its slashes, as
            // in "/KAVEL/", the form the caller must pass.
            current = line.substr(21);
            continue;
        }
        // Entries of other folders are skipped, and so are subfolders, whose flags start with 'd'.
        // The length is tested before line[0] is read, as blank lines separate the listings.
        if (current != folder || line.size() < 10 || line[0] != '-') {
            continue;
        }
        // "----------   0    0    0            SIZE ... [ EXTENT 00]  NAME;1 "
        std::istringstream words(line);
        std::string flags;
        std::string a;
        std::string b;
        std::string c;
        uint32_t size = 0;
        words >> flags >> a >> b >> c >> size;
        // The name is taken from behind the bracket and not as a word, so a space inside it would
        // survive; only the padding around it is trimmed.
        std::string name = line.substr(line.find(']') + 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        // Cuts the version, so "INTRO.AVI;1" is stored as "INTRO.AVI". A name with no semicolon
        // stays whole, since find then gives npos.
        files[name.substr(0, name.find(';'))] = size;
    }
    return files;
}

TEST(CrossCheckTest, GenisoimageImagesReadAsIsoinfoListsThem) {
    if (!haveTool("genisoimage") || !haveTool("isoinfo")) {
        GTEST_SKIP() << "genisoimage or isoinfo not installed";
    }
    const GameDiscFiles files = makeGameDiscFiles(9000, 0);
    // Relaxed names keep the '-' of KV-DATA.RSC, which strict ISO 9660 names do not allow. The
    // second round adds Rock Ridge and Joliet records, which must not change what the index holds.
    for (const std::string flags : {"-relaxed-filenames", "-relaxed-filenames -R -J"}) {
        ScopedTempDir dir("geniso");
        const fs::path tree = dir.path / "tree";
        ASSERT_TRUE(writeBinaryFile(tree / "KAVEL" / "KV-DATA.RSC", files.dataArchive));
        ASSERT_TRUE(writeBinaryFile(tree / "KAVEL" / "KV-SLIDE.RSC", files.slideArchive));
        ASSERT_TRUE(writeBinaryFile(tree / "KAVEL" / "INTRO.AVI", files.intro));
        // A file outside KAVEL, which the index must leave out: its size is compared with the
        // three files listed there.
        writeTextFixture(tree / "README.TXT", "r");
        const fs::path iso = dir.path / "disc.iso";
        ASSERT_EQ(run("genisoimage -quiet " + flags + " -o " + quoted(iso) + " " + quoted(tree)), 0);
        DiscSource source;
        source.imagePath = iso;
        DiscImage image = openDiscImage(source);
        const DiscIndex index = indexDiscResources(image);
        const std::map<std::string, uint32_t> listed = isoinfoListing(iso, "/KAVEL/");
        // Stops here if the listing was misread, as an empty map would let the loop below pass
        // without checking a file.
        ASSERT_EQ(listed.size(), 3u) << flags;
        for (const auto& [name, size] : listed) {
            ASSERT_TRUE(index.contains(name)) << name;
            EXPECT_EQ(index.at(name).size, size) << name;
        }
        EXPECT_EQ(index.size(), listed.size());
    }
}

TEST(CrossCheckTest, BchunkGivesTheBuildersIsoAndTheImportsWavFiles) {
    if (!haveTool("bchunk")) {
        GTEST_SKIP() << "bchunk not installed";
    }
    for (const CdDataMode mode : {CdDataMode::Mode1, CdDataMode::Mode2}) {
        ScopedTempDir dir("bchunk");
        GameDiscFiles files = makeGameDiscFiles(7000, 3, 5);
        files.audio[2].pregapSectors = 150; // track 4: track 3 carries its pregap
        const fs::path cue = writeGameDiscBinCue(dir.path, files, "disc", mode);
        // Run inside the folder because the sheet names its BIN without a path and bchunk writes
        // its out files to the current folder. With -w the audio tracks come out as WAV.
        ASSERT_EQ(run("cd " + quoted(dir.path) + " && bchunk -w disc.bin disc.cue out"), 0);
        // The same ISO is expected from both modes: what surrounds the user data in a raw sector
        // differs, but bchunk strips it.
        EXPECT_EQ(readFileBytes(dir.path / "out01.iso"), gameDiscIso(files));
        const DiscSource source = parseCueSheet(cue);
        extractCdAudioTracks(source, dir.path / "music", {});
        for (int track = 2; track <= 4; ++track) {
            const std::string number = "0" + std::to_string(track);
            const std::vector<uint8_t> ours = readFileBytes(dir.path / "music" / ("track" + number + ".wav"));
            const std::vector<uint8_t> theirs = readFileBytes(dir.path / ("out" + number + ".wav"));
            if (track != 3) {
                EXPECT_EQ(ours, theirs) << track;
                continue;
            }
            // Track 3 is longer by the 150 sectors before track 4's INDEX 01. The two headers
            // therefore hold different sizes, and the comparison starts behind their 44 bytes.
            ASSERT_EQ(ours.size(), theirs.size() + 150 * kCdSectorBytes);
            EXPECT_TRUE(std::equal(theirs.begin() + 44, theirs.end(), ours.begin() + 44));
            // Both files have a header of the same length, so theirs.size() is also where the
            // pregap starts in ours. The bytes from there on must be silence.
            EXPECT_TRUE(std::all_of(ours.begin() + static_cast<std::ptrdiff_t>(theirs.size()), ours.end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
}

} // namespace
} // namespace kavel
