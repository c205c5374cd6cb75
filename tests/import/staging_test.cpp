/*
 * Checks the bookkeeping that lets an import survive being interrupted: clearing leftovers at the
 * next start, publishing the records that select an import, and reading those records back. The
 * recovery tests fill a root folder with entries that do or do not look like the importer's own,
 * run recovery once, and compare what is left. The rule behind them is that a matching name is not
 * enough: the type and content must fit too, and links are not followed.
 */
#include "import/staging.h"

#include "import/fingerprint.h"
#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

struct RecoveryCase {
    std::string name;   // entry of the root
    bool folder;
    std::vector<std::pair<std::string, std::string>> content; // a folder's files, or {"", text} for a file
    bool removed;
};

TEST(StagingTest, RecoveryRemovesOnlyWhatInterruptedRunsLeft) {
    const std::string marker = "Ostra staging v1\n";
    // A staging folder goes if its name is well formed and it is empty, holds just an empty
    // marker, or has the exact marker text. An empty marker beside another file does not qualify,
    // nor does a marker of another version. A receipt or selected file goes if it is empty or
    // holds exactly the hex part of its name and a newline, so "2a" inside .receipt-1f-98 keeps
    // that file.
    const std::vector<RecoveryCase> cases = {
        {".import-1f-123", true, {{".ostra-staging", marker}, {"kv-data.rsc", "partial"}}, true},
        {".import-1f-124", true, {}, true},
        {".import-1f-125", true, {{".ostra-staging", ""}}, true},
        {".import-1f-126", true, {{"other.txt", "x"}}, false},
        {".import-1f-127", true, {{".ostra-staging", "Ostra staging v2\n"}, {"x", "y"}}, false},
        {".import-1f-128", true, {{".ostra-staging", ""}, {"x", "y"}}, false},
        {".import-1F-123", true, {}, false},
        {".import-1f-", true, {}, false},
        {".import-1f-129", false, {{"", marker}}, false},
        {".receipt-1f-99", false, {{"", "1f\n"}}, true},
        {".receipt-1f-98", false, {{"", "2a\n"}}, false},
        {".receipt-1f-97", false, {{"", ""}}, true},
        {".receipt-1f-96", false, {{"", "1f\n" + std::string(15, ' ')}}, false},
        {".selected-2a-5", false, {{"", "2a\n"}}, true},
        {".selected-2a-6", false, {{"", "1f"}}, false},
        {"current.txt", false, {{"", ""}}, false},
        {"location-1f.txt", false, {{"", ""}}, false},
        {"notes", true, {}, false},
    };
    ScopedTempDir root("recover");
    for (const RecoveryCase& c : cases) {
        if (c.folder) {
            fs::create_directories(root.path / c.name);
            for (const auto& [file, text] : c.content) {
                writeTextFixture(root.path / c.name / file, text);
            }
        } else {
            // A file case needs exactly one content pair, since front() on an empty list is
            // undefined; folder cases may have none.
            writeTextFixture(root.path / c.name, c.content.front().second);
        }
    }
    // A published import with leftovers of an interrupted intro copy.
    writeTextFixture(root.path / "1f" / ".intro-12345", "partial movie");
    // Intro leftovers are recognised by digits after the dash, so "x1" does not match. The folder
    // .intro-7 has a matching name but is not a file.
    writeTextFixture(root.path / "1f" / ".intro-x1", "kept");
    fs::create_directories(root.path / "1f" / ".intro-7");
    writeTextFixture(root.path / "1f" / "kv-data.rsc", "kept");
    // A link named like a staging folder, to a folder that must survive.
    fs::create_directories(root.path / "elsewhere");
    writeTextFixture(root.path / "elsewhere" / ".ostra-staging", marker);
    fs::create_directory_symlink(root.path / "elsewhere", root.path / ".import-2b-1");

    std::vector<std::string> labels;
    recoverInterruptedImport(root.path, [&](const ImportProgress& p) {
        labels.push_back(p.label);
        EXPECT_EQ(p.phase, 0u);
        return true;
    });
    for (const RecoveryCase& c : cases) {
        EXPECT_EQ(!fs::exists(root.path / c.name), c.removed) << c.name;
    }
    // One report comes for each staging folder removed, here 123, 124 and 125. Deleting record
    // files and intro leftovers is not reported.
    EXPECT_EQ(labels, std::vector<std::string>(3, "Recovering interrupted import"));
    EXPECT_FALSE(fs::exists(root.path / "1f" / ".intro-12345"));
    EXPECT_TRUE(fs::exists(root.path / "1f" / ".intro-x1"));
    EXPECT_TRUE(fs::exists(root.path / "1f" / ".intro-7"));
    EXPECT_TRUE(fs::exists(root.path / "1f" / "kv-data.rsc"));
    // is_symlink looks at the link itself, where exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(root.path / ".import-2b-1"));
    EXPECT_TRUE(fs::exists(root.path / "elsewhere" / ".ostra-staging"));
}

TEST(StagingTest, RecoveryNeverFollowsLinksInsideAStagingFolder) {
    ScopedTempDir root("recover");
    ScopedTempDir outside("outside");
    writeTextFixture(outside.path / "keep.txt", "user data");
    writeTextFixture(root.path / ".import-1f-1" / ".ostra-staging", "Ostra staging v1\n");
    // Removing the staging folder must delete this link without emptying the folder it points to.
    fs::create_directory_symlink(outside.path, root.path / ".import-1f-1" / "music");
    writeTextFixture(root.path / "1f" / ".keep", "");
    // The name fits an intro leftover, but a link is not a regular file and so it stays.
    fs::create_symlink(outside.path / "keep.txt", root.path / "1f" / ".intro-55");
    recoverInterruptedImport(root.path, {});
    EXPECT_FALSE(fs::exists(root.path / ".import-1f-1"));
    EXPECT_TRUE(fs::is_symlink(root.path / "1f" / ".intro-55"));
    EXPECT_EQ(readFileBytes(outside.path / "keep.txt").size(), 9u);
    // A cancel at the recovery report leaves the folder.
    writeTextFixture(root.path / ".import-1f-2" / ".ostra-staging", "Ostra staging v1\n");
    // The report comes before the deletion, so refusing it throws while the folder is still whole.
    EXPECT_THROW(recoverInterruptedImport(root.path, [](const ImportProgress&) { return false; }), ImportCancelled);
    EXPECT_TRUE(fs::exists(root.path / ".import-1f-2"));
}

TEST(StagingTest, SelectionRecordsAreReplacedWhole) {
    ScopedTempDir root("select");
    std::vector<fs::path> temporary;
    std::vector<std::string> labels;
    const ImportProgressCallback record = [&](const ImportProgress& p) {
        labels.push_back(p.label);
        return true;
    };
    // Here the record is current.txt itself, so one temporary file is enough.
    selectImport(root.path, root.path / "current.txt", "1f", record, temporary);
    EXPECT_EQ(readFileBytes(root.path / "current.txt"), std::vector<uint8_t>({'1', 'f', '\n'}));
    EXPECT_EQ(temporary.size(), 1u);
    EXPECT_TRUE(isGeneratedTempName(temporary[0].filename().string(), ".receipt-"));
    // A separate location record takes two temporary files, first the receipt and then the
    // selection for current.txt, which brings the list to 3.
    selectImport(root.path, root.path / "location-ab.txt", "2a", record, temporary);
    EXPECT_EQ(readFileBytes(root.path / "location-ab.txt"), std::vector<uint8_t>({'2', 'a', '\n'}));
    EXPECT_EQ(readFileBytes(root.path / "current.txt"), std::vector<uint8_t>({'2', 'a', '\n'}));
    EXPECT_EQ(temporary.size(), 3u);
    EXPECT_TRUE(isGeneratedTempName(temporary[2].filename().string(), ".selected-"));
    EXPECT_EQ(labels, std::vector<std::string>(2, "Selecting game resources"));
    for (const auto& entry : fs::directory_iterator(root.path)) {
        // The list keeps the names, but the files themselves were renamed into place, so no dot
        // file may remain.
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left: " << entry.path();
    }
    // A record that cannot be replaced (a folder in its place).
    fs::create_directories(root.path / "location-cd.txt" / "x");
    try {
        // A file cannot be renamed over a folder, so the first of the two steps fails. The checks
        // compare only the start of the message because the rest depends on the path and the
        // system.
        selectImport(root.path, root.path / "location-cd.txt", "3b", {}, temporary);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Cannot publish import receipt: ", 0), 0u) << failure.what();
    }
    fs::remove_all(root.path / "location-cd.txt");
    fs::remove(root.path / "current.txt");
    // With the location record free again and a folder in place of current.txt, the first step
    // succeeds and the second one fails, with its own message.
    fs::create_directories(root.path / "current.txt" / "x");
    try {
        selectImport(root.path, root.path / "location-cd.txt", "3b", {}, temporary);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Cannot publish selected import: ", 0), 0u) << failure.what();
    }
}

TEST(StagingTest, RecordsReadOnlyTheirFirst64Bytes) {
    ScopedTempDir dir("record");
    writeTextFixture(dir.path / "r", std::string(100, 'a') + "\nb");
    std::string line;
    ASSERT_TRUE(readRecordLine(dir.path / "r", line));
    // The newline is byte 101, beyond the 64 bytes read, so the line is cut at 64 characters and
    // the call still succeeds.
    EXPECT_EQ(line, std::string(64, 'a'));
    writeTextFixture(dir.path / "r", "1f\r\n");
    ASSERT_TRUE(readRecordLine(dir.path / "r", line));
    // Only the newline ends a record; a carriage return stays part of the line.
    EXPECT_EQ(line, "1f\r");
    EXPECT_FALSE(readRecordLine(dir.path / "absent", line));
}

} // namespace
} // namespace kavel
