// Where the benchmark finds imported game data, and the folders of its runs.

#include "bench/data_lookup.h"
#include "bench/report_fixture.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using bench_fixture::TempFolder;
using bench_fixture::writeText;

// The form is a subfolder of the generated world: "tree" for extracted files, "archives" for
// packed ones.
fs::path sampleWorld(const char* form) {
    return sample_levels::sampleWorldDir() / form;
}

// What the lookup gives for dir, relative to root, or the message it throws.
std::string lookup(const fs::path& root, const fs::path& dir) {
    try {
        return fs::path(findImportedGameData(dir)).lexically_relative(root).generic_string();
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(BenchmarkGameData, DirectoryTest) {
    ASSERT_TRUE(fs::is_directory(sampleWorld("tree"))) << "the build generates the sample world";
    const TempFolder temp("data-test");
    // Both folder names are there, but they hold nothing.
    fs::create_directories(temp.path / "broken-tree" / "COMMON");
    fs::create_directories(temp.path / "broken-tree" / "underground");
    // The right name with the wrong content; "unmarked" below is the reverse, a real archive under
    // a name the test must not accept. Neither name nor content is enough alone.
    writeText(temp.path / "broken-archive" / "KV-DATA.RSC", "not an archive");
    fs::create_directories(temp.path / "unmarked");
    fs::copy_file(sampleWorld("archives") / "kv-data.rsc", temp.path / "unmarked" / "data.rsc");
    writeText(temp.path / "file", "x");
    const struct {
        fs::path dir;
        bool data;
    } cases[] = {
        {sampleWorld("tree"), true},
        {sampleWorld("archives"), true}, // kv-data.rsc in lower case
        {temp.path / "broken-tree", false},
        {temp.path / "broken-archive", false},
        {temp.path / "unmarked", false},
        {temp.path / "missing", false},
        {temp.path / "file", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGameDataDirectory(c.dir), c.data) << c.dir;
    }
}

TEST(BenchmarkGameData, Lookup) {
    const TempFolder temp("lookup");
    const fs::path& root = temp.path;
    const std::string noData = kNoGameDataMessage;
    // A link stands in for an import without copying the archives. The parent is made first,
    // because creating a link does not create the folders above it.
    const auto importAs = [](const fs::path& folder) {
        fs::create_directories(folder.parent_path());
        fs::create_directory_symlink(sampleWorld("archives"), folder);
    };

    // The given folder is game data itself, so it is returned as it is. It lies outside root,
    // which is why the expected text is computed the same way instead of written out.
    EXPECT_EQ(lookup(root, sampleWorld("tree")), fs::path(sampleWorld("tree")).lexically_relative(root).generic_string());
    EXPECT_EQ(lookup(root, root / "missing"), noData);
    EXPECT_EQ(lookup(root, root), noData);

    // An extracted tree whose store does not open: the import beside it is found.
    fs::create_directories(root / "COMMON");
    fs::create_directories(root / "UNDERGROUND");
    importAs(root / "data" / "0123456789abcdef");
    // The first line alone selects the import; the second must have no effect.
    writeText(root / "data" / "current.txt", "0123456789abcdef\nignored\n");
    EXPECT_EQ(lookup(root, root), "data/0123456789abcdef");

    // Lines that are not a lower-case fingerprint are ignored.
    importAs(root / "data" / "ABCDEF");
    importAs(root / "data" / "abcdef");
    // Rejected in turn: upper case, a carriage return left on the line, an empty first line, an
    // empty file, and two paths that would lead to existing folders. Since the data folder holds
    // no archive of its own yet, each ends in the no-data message.
    for (const char* line : {"ABCDEF\n", "abcdef\r\n", "\nabcdef\n", "", "abcdef/..\n", "../data/abcdef"}) {
        writeText(root / "data" / "current.txt", line);
        EXPECT_EQ(lookup(root, root), noData) << line;
    }
    // A last line without a newline still counts.
    writeText(root / "data" / "current.txt", "abcdef");
    EXPECT_EQ(lookup(root, root), "data/abcdef");

    // A selection naming a missing import falls back to the data folder, then the given folder
    // with its own selection.
    writeText(root / "data" / "current.txt", "feed\n");
    EXPECT_EQ(lookup(root, root), noData);
    writeText(root / "current.txt", "0123456789abcdef");
    importAs(root / "0123456789abcdef");
    EXPECT_EQ(lookup(root, root), "0123456789abcdef");
    // Now the data folder itself qualifies and comes before the selection beside it, although that
    // one still names a valid import.
    fs::copy_file(sampleWorld("archives") / "kv-data.rsc", root / "data" / "kv-data.rsc");
    EXPECT_EQ(lookup(root, root), "data");
}

TEST(BenchmarkRunFolders, UniqueNames) {
    // Ten thousand folders: in memory where the system offers it.
    std::error_code ec;
    // The overload with an error code does not throw where the path does not exist, so the test
    // then uses the ordinary temporary folder.
    const TempFolder temp("runs", fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path());
    const fs::path output = temp.path / "benchmark-results";
    fs::create_directories(output);
    EXPECT_EQ(createBenchmarkResultDirectory(output, "20261214-183000"), output / "20261214-183000");
    EXPECT_EQ(createBenchmarkResultDirectory(output, "20261214-183000"), output / "20261214-183000-1");
    EXPECT_EQ(createBenchmarkResultDirectory(output, "20261214-183000"), output / "20261214-183000-2");
    EXPECT_TRUE(fs::is_directory(output / "20261214-183000-2"));

    // Starts at 3 because the plain name and the suffixes 1 and 2 are taken. With the suffixes up
    // to kMaxRunFolderNames - 1 in place, the next call has no name left and must throw.
    for (int n = 3; n < kMaxRunFolderNames; ++n) {
        fs::create_directory(output / ("20261214-183000-" + std::to_string(n)));
    }
    try {
        createBenchmarkResultDirectory(output, "20261214-183000");
        // Reached when the call did not throw.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create a unique benchmark result directory");
    }

    // The clock's name, inside an output folder made with its parents.
    const fs::path made = createBenchmarkResultDirectory(temp.path / "a" / "b");
    EXPECT_EQ(made.parent_path(), temp.path / "a" / "b");
    EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex("[0-9]{8}-[0-9]{6}(-1)?")));
    // The seconds may read 60, which leaves room for a leap second.
    EXPECT_TRUE(std::regex_match(utcTimestamp(false), std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z")));
}

TEST(BenchmarkRunFolders, FilesystemErrors) {
    const TempFolder temp("run-errors");
    writeText(temp.path / "file", "x");
    try {
        // A file stands where a parent folder is needed, so making the output folder fails. Below,
        // the output folder itself is a file. The text searched for tells the two failures apart,
        // as "create_directory" is not part of "create_directories".
        createBenchmarkResultDirectory(temp.path / "file" / "results");
        ADD_FAILURE();
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos) << e.what();
    }
    try {
        createBenchmarkResultDirectory(temp.path / "file", "20261214-183000");
        ADD_FAILURE();
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("create_directory"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace kavel
