/*
 * Checks the small helpers that the import steps lean on: progress reports that can cancel,
 * case-blind file lookup, the wording of write errors, and syncing and replacing files. The tests
 * share no state, and those that need files make them in a scoped temporary folder. Where the
 * message matters, FAIL() follows the call inside the try block, so a missing exception fails the
 * test as surely as a wrong text.
 */
#include "import/file_helpers.h"
#include "import/progress.h"

#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kavel {
namespace {

TEST(ImportProgressTest, ReportsAndCancels) {
    EXPECT_NO_THROW(reportProgress({}, ImportPhase::Locating, "Looking for game resources", 0, 0));
    std::vector<ImportProgress> seen;
    const ImportProgressCallback record = [&](const ImportProgress& p) {
        seen.push_back(p);
        return true;
    };
    reportProgress(record, ImportPhase::CopyingMusic, "CD track 2 (1 of 7)", 5, 9);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, 2u);
    EXPECT_EQ(seen[0].label, "CD track 2 (1 of 7)");
    EXPECT_EQ(seen[0].done, 5u);
    EXPECT_EQ(seen[0].total, 9u);
    // The zero sum shows that reportProgress leaves the overall fields at zero;
    // accumulateOverallProgress fills them in.
    EXPECT_EQ(seen[0].overallDone + seen[0].overallTotal, 0u);
    try {
        reportProgress([](const ImportProgress&) { return false; }, ImportPhase::Locating, "x", 0, 0);
        FAIL() << "no cancel";
    } catch (const ImportCancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "Import cancelled. Your original disc image was not changed.");
    }
}

TEST(ImportProgressTest, AsciiUpperTouchesOnlyLetters) {
    // The byte 0xe9 and '{' (0x7b, just after 'z' at 0x7a) lie outside a to z, so they must come
    // through unchanged.
    EXPECT_EQ(asciiUpper("kv-data.rsc \xe9z{"), "KV-DATA.RSC \xe9Z{");
}

TEST(ImportProgressTest, FindsEntriesIgnoringCase) {
    ScopedTempDir dir("find");
    writeTextFixture(dir.path / "KV-DATA.RSC", "");
    std::filesystem::create_directory(dir.path / "Common");
    EXPECT_EQ(findEntryIgnoringCase(dir.path, "kv-data.rsc"), dir.path / "KV-DATA.RSC");
    EXPECT_EQ(findEntryIgnoringCase(dir.path, "COMMON"), dir.path / "Common");
    EXPECT_TRUE(findEntryIgnoringCase(dir.path, "kv-slide.rsc").empty());
    // Both spellings now exist side by side, which needs a case-sensitive file system. An exact
    // match does not win: the lookup throws rather than choose one.
    writeTextFixture(dir.path / "kv-data.rsc", "");
    try {
        findEntryIgnoringCase(dir.path, "kv-data.rsc");
        FAIL() << "no ambiguity";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Ambiguous filename: kv-data.rsc");
    }
    EXPECT_THROW(findEntryIgnoringCase(dir.path / "absent", "x"), std::filesystem::filesystem_error);
}

TEST(ImportProgressTest, WriteFailureMessages) {
    errno = 0;
    EXPECT_EQ(describeWriteFailure("Cannot write imported resource", "/d/kv-data.rsc"),
              "Cannot write imported resource: /d/kv-data.rsc. Check free space and write permissions. Check the "
              "destination and Retry.");
    // The function reads errno itself, so it is set right before the call. A nonzero value puts
    // the system's text where the free space hint stood.
    errno = ENOSPC;
    EXPECT_EQ(describeWriteFailure("Cannot mark import staging", "/d/s"),
              std::string("Cannot mark import staging: /d/s. ") + std::strerror(ENOSPC) +
                  ". Check the destination and Retry.");
}

TEST(ImportProgressTest, SyncAndReplace) {
    ScopedTempDir dir("sync");
    writeTextFixture(dir.path / "a", "one");
    writeTextFixture(dir.path / "b", "two");
    EXPECT_NO_THROW(syncImportedPath(dir.path / "a", false));
    EXPECT_NO_THROW(syncImportedPath(dir.path, true));
    try {
        syncImportedPath(dir.path / "absent", false);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot synchronize imported output: " + (dir.path / "absent").string() +
                                                   ". " + std::strerror(ENOENT));
    }
    std::string error = "stale";
    EXPECT_TRUE(replaceFile(dir.path / "a", dir.path / "b", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFileBytes(dir.path / "b"), std::vector<uint8_t>({'o', 'n', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "a"));
    // The first replacement moved "a" away, so this call has no source and must report ENOENT.
    EXPECT_FALSE(replaceFile(dir.path / "a", dir.path / "b", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
}

} // namespace
} // namespace kavel
