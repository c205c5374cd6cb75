/*
 * Resource lookups are tested against real files in temporary directories: each test lays out
 * loose files or archives, opens a store on them and reads names back. Opening indexes the loose
 * files under a canonical key and loads whichever of the two archives are present. A read turns
 * the requested name into the same kind of key, then looks among the loose files, the data archive
 * and the slide archive, in that order. A failed open leaves a message in the store, and a failed
 * read leaves the output empty.
 */
#include "content/resource_store.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A failed ASSERT returns from this helper only, so the calling test carries on. Tests pass nested
// paths such as "ambiguous/a.txt" without making the folder first, so they depend on
// writeBinaryFile to create it.
void writeText(const ScopedTempDir& dir, const std::string& relative, const std::string& text) {
    ASSERT_TRUE(writeBinaryFile(dir / relative, bytesOf(text)));
}

void writeArchive(const ScopedTempDir& dir, const std::string& relative, const std::vector<RscWriterEntry>& entries) {
    ASSERT_TRUE(writeBinaryFile(dir / relative, writeRscArchive(entries)));
}

std::string readText(const ResourceStore& store, const std::string& name) {
    // Starting with junk shows that a read replaces the buffer and that a failed read clears it.
    // The "<fail>" text keeps a failure apart from a file that is really empty.
    std::vector<uint8_t> out = {'j', 'u', 'n', 'k'};
    if (!store.read(name, out)) {
        EXPECT_TRUE(out.empty()) << name;
        return "<fail>";
    }
    return std::string(out.begin(), out.end());
}

TEST(ResourceStoreTest, CanonicalResourceName) {
    // Slashes become backslashes and ASCII letters become capitals, then one leading "..\" is
    // dropped, and then a leading "DATA\" gains "COMMON\". The order matters: "../data/x.tga"
    // becomes "..\DATA\X.TGA", then "DATA\X.TGA", then "COMMON\DATA\X.TGA". Only one ".." goes, so
    // "../../x" keeps the other, and one in the middle of a name stays. "DATA" without a separator
    // is not a prefix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"common/data/panel/panel.gaf", "COMMON\\DATA\\PANEL\\PANEL.GAF"},
        {"COMMON/DATA/EXTRA/THEEND.TGA", "COMMON\\DATA\\EXTRA\\THEEND.TGA"},
        {"slides/slide-001.tga", "SLIDES\\SLIDE-001.TGA"},
        {"DATA/X.TGA", "COMMON\\DATA\\X.TGA"},
        {"../data/x.tga", "COMMON\\DATA\\X.TGA"},
        {"DATA", "DATA"},
        {"data\\", "COMMON\\DATA\\"},
        {"DATAX\\Y", "DATAX\\Y"},
        {"..", ".."},
        {"..\\", ""},
        {"../../x", "..\\X"},
        {"a/../b", "A\\..\\B"},
        {"\xe9t\xc9/z", "\xe9T\xc9\\Z"}, // bytes above 0x7F stay as they are
        {"", ""},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(canonicalResourceName(name), key) << name;
    }
}

TEST(ResourceStoreTest, DefaultStoreIsEmpty) {
    const ResourceStore store;
    EXPECT_TRUE(store.root.empty());
    EXPECT_TRUE(store.error.empty());
    EXPECT_TRUE(store.looseFiles.empty());
    EXPECT_EQ(store.dataArchive.file, nullptr);
    EXPECT_EQ(store.slideArchive.file, nullptr);
    EXPECT_FALSE(store.archivesPresent);
    EXPECT_FALSE(store.archivesInUse());
    std::vector<uint8_t> out;
    EXPECT_FALSE(store.read("X", out));
}

TEST(ResourceStoreTest, OpenFailuresGiveTheirMessages) {
    ScopedTempDir dir("store");
    writeText(dir, "plain.txt", "x");
    fs::create_directory(dir.path / "empty");
    writeText(dir, "ambiguous/a.txt", "1");
    // This needs a case-sensitive file system. Elsewhere the second write would replace the first
    // file and nothing would be ambiguous.
    writeText(dir, "ambiguous/A.TXT", "2");
    writeText(dir, "bad-data/kv-data.rsc", "not an archive");
    writeText(dir, "bad-slide/KV-Slide.rsc", "x");
    // The link points to itself, so resolving it fails with the system's symbolic link loop error.
    // The text expected below is the platform's own wording.
    fs::create_symlink("loop", dir.path / "loop");

    const std::string noResources = ". Supply the directory containing kv-data.rsc, or an extracted resource tree.";
    const std::string restore = ". Restore it from your original disc image.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "missing", "Not a game-data directory: " + (dir / "missing")},
        {dir / "plain.txt", "Not a game-data directory: " + (dir / "plain.txt")},
        // The standard library reports a path through a file as missing.
        {dir / "plain.txt/child", "Not a game-data directory: " + (dir / "plain.txt/child")},
        {dir / "empty", "No Kavel resources in " + (dir / "empty") + noResources},
        {dir / "bad-data", "Invalid or truncated archive: " + (dir / "bad-data/kv-data.rsc") + restore},
        {dir / "bad-slide", "Invalid or truncated archive: " + (dir / "bad-slide/KV-Slide.rsc") + restore},
        {dir / "loop", "Cannot access game data: Too many levels of symbolic links"},
        {std::string(5000, 'n'), "Cannot access game data: File name too long"},
    };
    for (const auto& [root, message] : cases) {
        ResourceStore store;
        EXPECT_FALSE(store.open(root));
        // The root is kept even when opening fails, and the error is matched in full, including
        // the archive's name as spelled on disk ("KV-Slide.rsc").
        EXPECT_EQ(store.root, root);
        EXPECT_EQ(store.error, message);
    }

    ResourceStore store;
    EXPECT_FALSE(store.open(dir / "ambiguous"));
    // Directory order is unspecified, so either file may be the one met second and named in the
    // message.
    EXPECT_TRUE(store.error == "Ambiguous case-insensitive resource: a.txt" ||
                store.error == "Ambiguous case-insensitive resource: A.TXT")
        << store.error;
}

TEST(ResourceStoreTest, SlashesAndTheDataPrefixMakeNamesAmbiguous) {
    ScopedTempDir dir("store");
    // Both files get the key "COMMON\DATA\X": this one through the added prefix, the other through
    // capitals alone.
    writeText(dir, "data/x", "1");
    writeText(dir, "common/DATA/X", "2");
    ResourceStore store;
    EXPECT_FALSE(store.open(dir.path.string()));
    EXPECT_TRUE(store.error == "Ambiguous case-insensitive resource: data/x" ||
                store.error == "Ambiguous case-insensitive resource: common/DATA/X")
        << store.error;
}

TEST(ResourceStoreTest, ExtractedTreeReadsLooseFiles) {
    ScopedTempDir dir("store");
    writeText(dir, "UNDERGROUND/T1U1.3DG", "level");
    writeText(dir, "common/data/x.tga", "picture");
    writeText(dir, "X", "top");
    writeText(dir, "sub/empty.bin", "");
    writeText(dir, "outside/hidden.txt", "outside");
    // Three kinds of link: one to a directory, whose contents must stay out of the index, one to a
    // file, which reads as its target, and one to nothing, which is left out.
    fs::create_directory_symlink(dir.path / "outside", dir.path / "linked-dir");
    fs::create_symlink(dir.path / "X", dir.path / "linked-file");
    fs::create_symlink(dir.path / "gone", dir.path / "dangling");

    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;
    EXPECT_TRUE(store.error.empty());
    EXPECT_FALSE(store.archivesPresent);
    EXPECT_FALSE(store.archivesInUse());
    // The key is canonical, but the stored path keeps the spelling on disk, which a case-sensitive
    // file system needs to open the file.
    EXPECT_EQ(store.looseFiles.at("COMMON\\DATA\\X.TGA"), dir / "common/data/x.tga");
    EXPECT_EQ(store.looseFiles.count("LINKED-DIR\\HIDDEN.TXT"), 0u); // directory links are not followed
    EXPECT_EQ(store.looseFiles.count("DANGLING"), 0u);

    // The upper rows reach a file through different spellings. Most of the failing rows are
    // refused for their form: "../X" loses its one leading "..", but "../../X" still has one left
    // and fails although X exists. Dot segments are not resolved, so "common/../X" fails too, as
    // do a leading slash, a colon and an empty name.
    const std::vector<std::pair<std::string, std::string>> reads = {
        {"underground/t1u1.3dg", "level"},
        {"UNDERGROUND\\T1U1.3DG", "level"},
        {"data/x.tga", "picture"},
        {"COMMON\\DATA\\X.TGA", "picture"},
        {"Common/Data\\x.TGA", "picture"},
        {"../data/x.tga", "picture"},
        {"../X", "top"},
        {"linked-file", "top"},
        {"sub/empty.bin", ""},
        {"../../X", "<fail>"},
        {"", "<fail>"},
        {"\\X", "<fail>"},
        {"/X", "<fail>"},
        {"C:X", "<fail>"},
        {"sub/empty.bin:stream", "<fail>"},
        {"common/./data/x.tga", "<fail>"},
        {"common/../X", "<fail>"},
        {"sub/..", "<fail>"},
        {".", "<fail>"},
        {"UNDERGROUND/", "<fail>"},
        {"nothing.here", "<fail>"},
        {"linked-dir/hidden.txt", "<fail>"},
    };
    for (const auto& [name, text] : reads) {
        EXPECT_EQ(readText(store, name), text) << name;
    }
}

TEST(ResourceStoreTest, ArchiveOnlyDirectoryReadsBothArchives) {
    ScopedTempDir dir("store");
    writeArchive(dir, "kv-data.rsc",
                 {{"COMMON\\DATA\\X.TGA", 0, bytesOf("from data")},
                  {"Shared.txt", 0, bytesOf("data wins")},
                  {"underground\\t1u1.3dg", 7, bytesOf("level")}});
    // "SHARED.TXT" is also in the data archive as "Shared.txt". The keys are equal, so the data
    // archive, searched first, supplies the text. The mixed case of this archive's own file name
    // must not keep it from being found.
    writeArchive(dir, "Kv-slide.rsc",
                 {{"SLIDES\\SLIDE-001.TGA", 0, bytesOf("slide")}, {"SHARED.TXT", 0, bytesOf("slide loses")}});

    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;
    EXPECT_TRUE(store.archivesPresent);
    EXPECT_TRUE(store.archivesInUse());
    EXPECT_EQ(store.dataArchive.entries.size(), 3u);
    EXPECT_EQ(store.slideArchive.entries.size(), 2u);
    EXPECT_EQ(readText(store, "data/x.tga"), "from data");
    EXPECT_EQ(readText(store, "COMMON\\DATA\\X.TGA"), "from data");
    EXPECT_EQ(readText(store, "Underground/T1U1.3dg"), "level");
    EXPECT_EQ(readText(store, "slides/slide-001.tga"), "slide");
    EXPECT_EQ(readText(store, "shared.txt"), "data wins");
    EXPECT_EQ(readText(store, "absent.txt"), "<fail>");
    // Archive lookups go through the same canonical name as loose files, so the leading ".." is
    // dropped here as well.
    EXPECT_EQ(readText(store, "../data/x.tga"), "from data");
    // The archives stay readable as loose files.
    std::vector<uint8_t> raw;
    ASSERT_TRUE(store.read("KV-SLIDE.RSC", raw));
    EXPECT_EQ(raw.size(), fs::file_size(dir.path / "Kv-slide.rsc"));
}

TEST(ResourceStoreTest, SlideArchiveAloneIsEnough) {
    ScopedTempDir dir("store");
    writeArchive(dir, "KV-SLIDE.RSC", {{"S.TGA", 0, bytesOf("s")}});
    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;
    EXPECT_TRUE(store.archivesPresent);
    // A missing data archive is no error: its file stays null and the lookup goes on to the slide
    // archive.
    EXPECT_EQ(store.dataArchive.file, nullptr);
    EXPECT_EQ(readText(store, "s.tga"), "s");
}

TEST(ResourceStoreTest, LooseFileHidesArchiveEntryEvenWhenItCannotBeRead) {
    ScopedTempDir dir("store");
    writeArchive(
        dir, "kv-data.rsc",
        {{"COMMON\\DATA\\A.TXT", 0, bytesOf("archive a")}, {"COMMON\\DATA\\BIG.BIN", 0, bytesOf("archive big")}});
    writeText(dir, "data/a.txt", "loose a");
    writeText(dir, "common/data/big.bin", "");
    // One byte over the limit makes the loose file unreadable while it stays in the index.
    // Resizing leaves a hole, so hardly any disk space is used.
    fs::resize_file(dir.path / "common/data/big.bin", kMaxLooseFileSize + 1); // sparse

    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;
    EXPECT_EQ(readText(store, "DATA\\A.TXT"), "loose a");
    // The loose entry decides the result. Falling back to "archive big" would hide the failure
    // behind different data.
    EXPECT_EQ(readText(store, "data/big.bin"), "<fail>");
}

TEST(ResourceStoreTest, ReadLooseFileLimit) {
    ScopedTempDir dir("store");
    const std::string path = dir / "big.bin";
    writeText(dir, "big.bin", "");
    std::vector<uint8_t> out = {1, 2, 3};
    // Success replaces the old contents, so an empty file turns {1, 2, 3} into an empty vector.
    ASSERT_TRUE(readLooseFile(path, out));
    EXPECT_TRUE(out.empty());

    fs::resize_file(path, kMaxLooseFileSize + 1);
    out = {1, 2, 3};
    EXPECT_FALSE(readLooseFile(path, out));
    // On failure this function leaves the caller's buffer alone, unlike ResourceStore::read, which
    // empties it.
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(readLooseFile(dir / "missing", out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));

    // The limit is inclusive: a file of exactly kMaxLooseFileSize bytes is still read whole.
    fs::resize_file(path, kMaxLooseFileSize);
    ASSERT_TRUE(readLooseFile(path, out));
    EXPECT_EQ(out.size(), kMaxLooseFileSize);
}

TEST(ResourceStoreTest, ArchiveTruncatedAfterOpenFailsWithEmptyOutput) {
    ScopedTempDir dir("store");
    writeArchive(dir, "kv-data.rsc", {{"FIRST", 0, bytesOf("first")}, {"SECOND", 0, std::vector<uint8_t>(1000, 0x11)}});
    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;
    const RscArchive& archive = store.dataArchive;
    // Entry offsets count from dataOffset, so this keeps 999 of the 1000 bytes of SECOND. That
    // read must fail and return nothing instead of the 999 bytes, while FIRST, which lies before
    // the cut, still reads. The cut comes after open, so the size has to be checked again at read
    // time.
    fs::resize_file(dir.path / "kv-data.rsc", archive.dataOffset + archive.entries[1].offset + 999);
    EXPECT_EQ(readText(store, "second"), "<fail>");
    EXPECT_EQ(readText(store, "first"), "first");
}

TEST(ResourceStoreTest, OpenStartsAfresh) {
    ScopedTempDir dir("store");
    writeArchive(dir, "good/kv-data.rsc", {{"A", 0, bytesOf("a")}});
    fs::create_directory(dir.path / "empty");
    ResourceStore store;
    ASSERT_TRUE(store.open(dir / "good"));
    // A failed open must not leave the previous directory's files or archive behind, or later
    // reads would serve data from the wrong root.
    EXPECT_FALSE(store.open(dir / "empty"));
    EXPECT_EQ(store.root, dir / "empty");
    EXPECT_TRUE(store.looseFiles.empty());
    EXPECT_EQ(store.dataArchive.file, nullptr);
    EXPECT_TRUE(store.dataArchive.entries.empty());
    EXPECT_FALSE(store.archivesPresent);
    ASSERT_TRUE(store.open(dir / "good"));
    EXPECT_TRUE(store.error.empty());
    // Reopening with the store's own root reads the root before the reset clears it.
    ASSERT_TRUE(store.open(store.root)) << store.error;
    EXPECT_EQ(store.root, dir / "good");
    // The one loose file is kv-data.rsc itself, since archives are indexed like other files.
    EXPECT_EQ(store.looseFiles.size(), 1u);
}

} // namespace
} // namespace kavel
