/*
 * Checks the manifest that records the name, size and hash of imported game files, and the checks
 * built on it. The tests work on a temporary import folder, write a manifest by hand or through
 * writeFileManifest, then damage the text or the files and look at the verdict. The quick check of
 * the archive pair compares sizes, while the full import check also compares hashes. Tests that
 * share one folder across steps restore what they broke before going on, so the order of their
 * steps matters.
 */
#include "import/manifest.h"

#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// An import folder with its game files but no manifest yet; tests add one when they need it. The
// files' bytes stay at hand for working out the expected lines.
struct ManifestFixture {
    ScopedTempDir dir{"manifest"};
    GameDiscFiles files = makeGameDiscFiles(1000, 0);

    ManifestFixture() { writeImportFolder(dir.path, files, false); }

    // The shortest manifest the reader accepts: the title line and both archives.
    std::string head() const {
        return "Ostra files v1\n" + manifestLine("kv-data.rsc", files.dataArchive) +
               manifestLine("Kv-slide.rsc", files.slideArchive);
    }
    // Replaces the folder's manifest and reads it back. With hashes off, names and sizes are still
    // checked.
    bool accepts(const std::string& text, bool hashes = true) {
        writeTextFixture(dir.path / ".ostra-files-v1", text);
        return readFileManifest(dir.path, hashes, {});
    }
};

// Names match in their exact case, and a track has exactly two digits. Anything that climbs out of
// the folder is refused, as is the manifest's own name.
TEST(ManifestTest, EntryNames) {
    for (const std::string name : {"kv-data.rsc", "Kv-slide.rsc", "Intro.avi", "music/track02.wav",
                                   "music/track99.wav"}) {
        EXPECT_TRUE(isManifestEntryName(name)) << name;
    }
    for (const std::string name : {"KV-DATA.RSC", "kv-slide.rsc", "intro.avi", "music/track2.wav",
                                   "music/track002.wav", "music/trackab.wav", "Music/track02.wav",
                                   "../kv-data.rsc", "music/../kv-data.rsc", "music/track02.WAV", ".ostra-files-v1"}) {
        EXPECT_FALSE(isManifestEntryName(name)) << name;
    }
}

TEST(ManifestTest, WrittenManifestListsGameFilesAndReadsBack) {
    ManifestFixture f;
    writeTextFixture(f.dir.path / "music" / "track02.wav", "RIFF");
    writeTextFixture(f.dir.path / "music" / "notes.txt", "x");
    writeTextFixture(f.dir.path / "other.rsc", "x");
    std::vector<std::string> labels;
    // Returning true lets the work go on; false would cancel it.
    writeFileManifest(f.dir.path, [&](const ImportProgress& p) {
        labels.push_back(p.label);
        return true;
    });
    const std::vector<uint8_t> bytes = readFileBytes(f.dir.path / ".ostra-files-v1");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("Ostra files v1\n", 0), 0u);
    for (const std::string& line : std::vector<std::string>{manifestLine("kv-data.rsc", f.files.dataArchive),
                                   manifestLine("Kv-slide.rsc", f.files.slideArchive),
                                   manifestLine("Intro.avi", f.files.intro),
                                   manifestLine("music/track02.wav", {'R', 'I', 'F', 'F'})}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The title and four entries make five line feeds, so notes.txt and other.rsc were left out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Verifying kv-data.rsc"), labels.end());
    EXPECT_TRUE(readFileManifest(f.dir.path, true, {}));
    EXPECT_TRUE(validateArchivePair(f.dir.path));
}

// Feeds the reader one malformed text after another while the game files stay intact, so the text
// alone decides.
TEST(ManifestTest, ReaderRejectsEveryFault) {
    ManifestFixture f;
    const std::string head = f.head();
    // The cuts rely on fixed lengths: the title line has 15 characters, "kv-data.rsc " has 12, so
    // the cut there starts at the size, and "Intro.avi" has 9, so the insertion adds a fourth
    // field. 18446744073709551616 is 2^64, one more than a 64-bit value holds.
    const std::vector<std::pair<std::string, bool>> cases = {
        {head, true},
        {head + "\n", false},
        {"\n" + head.substr(15), false},
        {"Ostra files v2\n" + head.substr(15), false},
        {"Ostra files v1\n" + manifestLine("kv-data.rsc", f.files.dataArchive), false},
        {head + manifestLine("kv-data.rsc", f.files.dataArchive), false},
        {head + "Intro.avi 1000\n", false},
        {head + manifestLine("Intro.avi", f.files.intro).insert(9, " x"), false},
        {head.substr(0, head.size() - 1) + " 4\n", false},
        {head + "intro.avi 1 1\n", false},
        {head + "KV-DATA.RSC 1 1\n", false},
        {head + "../kv-data.rsc 1 1\n", false},
        {head.substr(0, 15) + "kv-data.rsc +" + manifestLine("kv-data.rsc", f.files.dataArchive).substr(12) +
             manifestLine("Kv-slide.rsc", f.files.slideArchive),
         false},
        {head + "Intro.avi 1000 18446744073709551616\n", false},
        {head + "Intro.avi 1000 1\r\n", false},
        {head + "music/track02.wav 0 0\n", false}, // listed but absent
        {head + manifestLine("Intro.avi", f.files.intro), true},
        {head.substr(0, head.size() - 1), true}, // no final line feed: the last line still reads
        {head + "Intro.avi\t1000 " + std::to_string(0) + "\n", false}, // wrong hash
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(f.accepts(text), accepted) << text;
    }
    // A wrong hash is seen only when hashes are checked.
    std::string wrongHash = head + "Intro.avi 1000 1\n";
    EXPECT_TRUE(f.accepts(wrongHash, false));
    EXPECT_FALSE(f.accepts(wrongHash, true));
}

TEST(ManifestTest, SizeLimitLinksAndMissingManifest) {
    ManifestFixture f;
    // A folder without a manifest passes.
    EXPECT_TRUE(readFileManifest(f.dir.path, true, {}));
    std::string text = f.head();
    // Blanks after the last entry keep it valid, so the size alone decides.
    text.insert(text.size() - 1, std::string(4096 - text.size(), ' '));
    ASSERT_EQ(text.size(), 4096u);
    EXPECT_TRUE(f.accepts(text));
    // One more blank makes 4097 bytes, and nothing else changes.
    text.insert(text.size() - 1, " ");
    EXPECT_FALSE(f.accepts(text));

    // Puts a valid manifest back, so that the next refusal can come only from the link.
    EXPECT_TRUE(f.accepts(f.head()));
    std::filesystem::rename(f.dir.path / "Kv-slide.rsc", f.dir.path / "slide.real");
    // The link leads to the very same bytes and hashes are off, so the refusal is for the link
    // itself.
    std::filesystem::create_symlink(f.dir.path / "slide.real", f.dir.path / "Kv-slide.rsc");
    EXPECT_FALSE(readFileManifest(f.dir.path, false, {}));
    std::filesystem::remove(f.dir.path / "Kv-slide.rsc");
    std::filesystem::rename(f.dir.path / "slide.real", f.dir.path / "Kv-slide.rsc");
    // A manifest that is itself a link is refused.
    std::filesystem::rename(f.dir.path / ".ostra-files-v1", f.dir.path / "m.real");
    std::filesystem::create_symlink(f.dir.path / "m.real", f.dir.path / ".ostra-files-v1");
    EXPECT_FALSE(readFileManifest(f.dir.path, false, {}));
    EXPECT_FALSE(validateArchivePair(f.dir.path));
}

// Walks one folder through a series of damages and sets the quick and the full check side by side.
TEST(ManifestTest, ArchivePairAndImportCheck) {
    ManifestFixture f;
    EXPECT_TRUE(validateArchivePair(f.dir.path)); // no manifest
    // Success must clear a message left from before.
    std::string error = "stale";
    EXPECT_TRUE(checkImportedFiles(f.dir.path.string(), error, {}));
    EXPECT_EQ(error, "");
    writeFileManifest(f.dir.path, {});
    EXPECT_TRUE(checkImportedFiles(f.dir.path.string(), error, {}));
    // A changed byte of equal size is found only by the full check.
    std::vector<uint8_t> intro = f.files.intro;
    // Flips one bit and keeps the length at 1000, which the quick check cannot notice.
    intro[10] ^= 1;
    ASSERT_TRUE(writeBinaryFile(f.dir.path / "Intro.avi", intro));
    EXPECT_TRUE(validateArchivePair(f.dir.path));
    EXPECT_FALSE(checkImportedFiles(f.dir.path.string(), error, {}));
    EXPECT_EQ(error, "Imported game files are missing or damaged in " + f.dir.path.string() +
                         ". Restore the import from your original disc image.");
    // Now 1001 bytes against the recorded 1000, so the quick check fails too.
    intro.push_back(0);
    ASSERT_TRUE(writeBinaryFile(f.dir.path / "Intro.avi", intro));
    EXPECT_FALSE(validateArchivePair(f.dir.path));
    std::filesystem::remove(f.dir.path / "Kv-slide.rsc");
    EXPECT_FALSE(validateArchivePair(f.dir.path));
    EXPECT_FALSE(checkImportedFiles(f.dir.path.string(), error, {}));
    EXPECT_EQ(error, "Imported game files are missing or damaged in " + f.dir.path.string() +
                         ". Restore the import from your original disc image.");
    // With the manifest gone there is no size to compare, so the refusal must come from the
    // archive's contents.
    writeTextFixture(f.dir.path / "Kv-slide.rsc", "not an archive");
    std::filesystem::remove(f.dir.path / ".ostra-files-v1");
    EXPECT_FALSE(validateArchivePair(f.dir.path));
    // Both files are restored because the cancelled check at the end needs a sound folder and a
    // fresh manifest.
    ASSERT_TRUE(writeBinaryFile(f.dir.path / "Kv-slide.rsc", f.files.slideArchive));
    ASSERT_TRUE(writeBinaryFile(f.dir.path / "Intro.avi", f.files.intro));
    // Two spellings of one archive on a case-sensitive disk.
    ManifestFixture twice;
    // Two candidates for one archive throw instead of giving false.
    writeTextFixture(twice.dir.path / "KV-DATA.RSC", "");
    EXPECT_THROW(validateArchivePair(twice.dir.path), std::runtime_error);
    // An exception on the way reaches the caller as its message.
    writeFileManifest(f.dir.path, {});
    // The callback's false cancels the check. The resulting exception does not escape: it comes
    // back as the error text.
    EXPECT_FALSE(checkImportedFiles(f.dir.path.string(), error, [](const ImportProgress&) { return false; }));
    EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.");
}

TEST(ManifestTest, OversizedRecordRefusedBeforeWriting) {
    ManifestFixture f;
    // 98 tracks beside the archives and the intro need more than 4096 bytes.
    for (int track = 1; track <= 98; ++track) {
        char name[32];
        std::snprintf(name, sizeof name, "music/track%02d.wav", track);
        writeTextFixture(f.dir.path / name, std::string(static_cast<size_t>(track), 'a'));
    }
    // Stays empty if nothing is thrown, which then fails the comparison.
    std::string text;
    try {
        writeFileManifest(f.dir.path, {});
    } catch (const std::runtime_error& failure) {
        text = failure.what();
    }
    EXPECT_EQ(text, "Disc has too many audio tracks to import (verification record over 4096 bytes)");
    // The size is checked before the file is created, so no partial manifest is left behind.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path / ".ostra-files-v1"));
}

} // namespace
} // namespace kavel
