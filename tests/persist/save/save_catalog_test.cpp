// The saved-session catalog: which files are listed and in what order, what each line and detail
// says, and how one bad file or a bad level text is shown; what a scan holds and which files it
// decodes again. This program counts its heap (heap_counting.h).

#include "persist/save/save_catalog.h"

#include "heap_counting.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "save_folder_fixture.h"
#include "writers/content_writer.h"
#include "writers/save_shapes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// The player sits at index 1 behind a default actor, so a description taken from the first actor
// would show other values than those set here. The level name serves both as current level and as
// map key, which the container demands of a valid save.
SaveData playerSave(const std::string& level, double clockMs = 0.0, float energy = 100.0f, int32_t difficulty = 1) {
    SaveData save;
    save.currentLevel = level;
    SavedLevel saved;
    saved.world.actors.resize(2);
    saved.world.playerIndex = 1;
    saved.world.clockMs = clockMs;
    saved.world.difficultyLevel = difficulty;
    ActorState& player = saved.world.actors[1];
    player.energy = energy;
    // The details cut the fraction off instead of rounding: 42.9 is expected as 42.
    player.shield = 42.9f;
    player.money = 1234;
    save.levels[level] = saved;
    return save;
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void writeSave(const fs::path& path, const SaveData& save) {
    std::string error;
    ASSERT_TRUE(writeSaveFile(path.string(), save, error)) << error;
}

// Members are initialised in the order written: slot needs temp and history needs slot, so they
// cannot be reordered. Only the history folder is created; the slot file exists once a test writes
// it.
struct CatalogFolder {
    TempFolder temp;
    fs::path slot = temp.root / "slot1.kvs";
    fs::path history = historyFolderPath(slot, "P");

    CatalogFolder() { fs::create_directories(history); }
    void writeHistory(uint64_t number, const SaveData& save) { writeSave(history / historyFileName(number), save); }
    void writeHistoryName(const std::string& name) { writeSave(history / name, playerSave("A/B.3DG")); }
};

std::vector<std::string> labelsOf(const std::vector<SaveCatalogEntry>& entries) {
    std::vector<std::string> labels;
    for (const SaveCatalogEntry& entry : entries) {
        labels.push_back(entry.fileLabel);
    }
    return labels;
}

// At most seven history files are listed, greatest name first, and the slot comes last on top of
// those seven. Names compare as text: s999.kvs stands before s1002.kvs because 9 is greater than 1
// at the second character.
TEST(SaveCatalog, ListsTheNewestHistoryByNameThenTheSlot) {
    struct Case {
        std::vector<std::string> files;
        bool slot;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {{"s000.kvs", "s001.kvs", "s002.kvs", "s003.kvs", "s004.kvs", "s005.kvs", "s006.kvs"},
         true,
         {"s006.kvs", "s005.kvs", "s004.kvs", "s003.kvs", "s002.kvs", "s001.kvs", "s000.kvs", "Previous save"}},
        // Pruning failed: nine files, only the seven greatest names.
        {{"s000.kvs", "s001.kvs", "s002.kvs", "s003.kvs", "s004.kvs", "s005.kvs", "s006.kvs", "s007.kvs", "s008.kvs"},
         false,
         {"s008.kvs", "s007.kvs", "s006.kvs", "s005.kvs", "s004.kvs", "s003.kvs", "s002.kvs"}},
        // By name, not by number.
        {{"s996.kvs", "s997.kvs", "s998.kvs", "s999.kvs", "s1000.kvs", "s1001.kvs", "s1002.kvs"},
         false,
         {"s999.kvs", "s998.kvs", "s997.kvs", "s996.kvs", "s1002.kvs", "s1001.kvs", "s1000.kvs"}},
        // Names that only look like history files are not listed.
        {{"s0004.kvs", "s3.kvs", "s003.kvs", "default.kvs"}, false, {"s003.kvs"}},
    };
    for (const Case& c : cases) {
        CatalogFolder folder;
        for (const std::string& name : c.files) {
            folder.writeHistoryName(name);
        }
        if (c.slot) {
            writeSave(folder.slot, playerSave("A/B.3DG"));
        }
        const std::vector<SaveCatalogEntry> entries = listSavedSessions(folder.slot, "P");
        EXPECT_EQ(labelsOf(entries), c.listed);
        for (const SaveCatalogEntry& entry : entries) {
            EXPECT_EQ(entry.isPreviousSave, entry.fileLabel == "Previous save");
            EXPECT_TRUE(entry.error.empty()) << entry.error;
        }
        // Path and number are checked on the front entry only, and only if it comes from the
        // history, since the label of the slot is not a file name.
        if (!entries.empty() && !entries.front().isPreviousSave) {
            EXPECT_EQ(entries.front().path, folder.history / entries.front().fileLabel);
            EXPECT_EQ(entries.front().number, parseHistoryFileName(entries.front().fileLabel));
        }
    }
}

TEST(SaveCatalog, NonFilesAreSkippedAndMissingFoldersListTheSlotOnly) {
    CatalogFolder folder;
    folder.writeHistory(3, playerSave("A/B.3DG"));
    // Both names fit the history pattern, and the link leads to a readable save, so only the kind
    // of the entry keeps them out of the list.
    fs::create_directory(folder.history / "s009.kvs");
    fs::create_symlink(folder.history / "s003.kvs", folder.history / "s008.kvs");
    EXPECT_EQ(labelsOf(listSavedSessions(folder.slot, "P")), std::vector<std::string>{"s003.kvs"});

    // A slot that is a folder or a link is not listed; another profile has no folder yet.
    fs::create_directory(folder.slot);
    EXPECT_TRUE(listSavedSessions(folder.slot, "Other").empty());
    fs::remove(folder.slot);
    fs::create_symlink(folder.history / "s003.kvs", folder.slot);
    EXPECT_TRUE(listSavedSessions(folder.slot, "Other").empty());
    fs::remove(folder.slot);
    writeSave(folder.slot, playerSave("A/B.3DG"));
    EXPECT_EQ(labelsOf(listSavedSessions(folder.slot, "Other")), std::vector<std::string>{"Previous save"});

    // A linked profile folder is never followed.
    fs::rename(folder.history, folder.temp.root / "real");
    // The folder behind the link still holds the readable s003.kvs; it would appear in the list if
    // the link were followed.
    fs::create_directory_symlink(folder.temp.root / "real", folder.history);
    EXPECT_EQ(labelsOf(listSavedSessions(folder.slot, "P")), std::vector<std::string>{"Previous save"});
}

TEST(SaveCatalog, LinesAndDetailsWithUnreadableFilesAmongThem) {
    CatalogFolder folder;
    const fs::path data = folder.temp.root / "data";
    fs::create_directories(data / "A");
    fs::create_directories(data / "C");
    // The store takes a folder for a resource tree by its first level.
    fs::create_directories(data / "UNDERGROUND");
    writeBytes(data / "UNDERGROUND" / "T1U1.3DG", {0});
    const auto writeText = [](const fs::path& path, const std::vector<TextNode>& statements) {
        const std::string text = renderContentFile(statements);
        writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    };
    // A save for A/B.3DG takes its title from A/B.3DO beside it, the words joined by single
    // spaces: Tower 1 Deep. The next file gives the same statement as a block, whose words are
    // joined alike to Dark Hall 2.
    writeText(data / "A" / "B.3DO", {textAssign("level-name", {"Tower", "1", "Deep"})});
    writeText(data / "C" / "BLOCK.3DO", {textBlock("level-name", {}, {textBare("Dark", {"Hall", "2"})})});
    // The last level-name counts, and here it has no words, so the label falls back to the level
    // path, just as it does for C/MISSING.3DG, which has no text at all.
    writeText(data / "C" / "EMPTY.3DO", {textAssign("level-name", {"Ignored"}), textAssign("level-name", {})});
    ResourceStore store;
    ASSERT_TRUE(store.open(data.string())) << store.error;

    // 3,725,000 ms are 3,725 s, shown as 1 h 2 mn 5 sec; energy 99.9 becomes 99, and the negative
    // clock of the next save becomes zero.
    folder.writeHistory(0, playerSave("A/B.3DG", 3725000.0, 99.9f, 3));
    folder.writeHistory(1, playerSave("C/BLOCK.3DG", -5.0, 10.0f, 0));
    folder.writeHistory(2, playerSave("C/MISSING.3DG", 59999.0));
    folder.writeHistory(3, playerSave("C/EMPTY.3DG", 0.0));
    // One changed byte in the middle makes a copy that no longer decodes, while s001.kvs itself
    // stays readable.
    std::vector<uint8_t> corrupt = readBytes(folder.history / "s001.kvs");
    corrupt[corrupt.size() / 2] ^= 0x5a;
    writeBytes(folder.history / "s005.kvs", corrupt);
    SaveData noPlayer = playerSave("A/B.3DG");
    // Two actors have the indices 0 and 1, so 2 points past the end. The container still writes
    // such a save, and the catalog lists it as unreadable.
    noPlayer.levels["A/B.3DG"].world.playerIndex = 2;
    writeSave(folder.history / "s004.kvs", noPlayer);
    writeSave(folder.slot, playerSave("A/B.3DG", 1000.0));

    // Generation 17 comes back unchanged in the result, next to the slot path and the profile, so
    // a result tells which request it answers.
    const SaveCatalogResult result = buildSaveCatalog(store, folder.slot.string(), "P", 17);
    EXPECT_EQ(result.generation, 17u);
    EXPECT_EQ(result.slotPath, folder.slot.string());
    EXPECT_EQ(result.profile, "P");
    EXPECT_TRUE(result.error.empty());
    ASSERT_EQ(result.entries.size(), 7u);
    const std::vector<std::string> labels = {
        "s005.kvs (unreadable)",
        "s004.kvs (unreadable)",
        "C/EMPTY.3DG   [0 h 0 mn 0 sec] ",
        "C/MISSING.3DG   [0 h 0 mn 59 sec] ",
        "Dark Hall 2   [0 h 0 mn 0 sec] ",
        "Tower 1 Deep   [1 h 2 mn 5 sec] ",
        "Tower 1 Deep   [0 h 0 mn 1 sec] (legacy)",
    };
    EXPECT_EQ(result.labels, labels);
    ASSERT_EQ(result.details.size(), 7u);
    std::string decodeError;
    SaveData ignored;
    // The detail of an unreadable file is the decoder's own message, got here by decoding the same
    // bytes.
    EXPECT_FALSE(decodeSave(corrupt, ignored, decodeError));
    EXPECT_EQ(result.details[0], decodeError);
    EXPECT_EQ(result.details[1], "Save has no player");
    // Entries, labels and details share one index: 4 is s001.kvs, behind the two unreadable files,
    // s003.kvs and s002.kvs.
    EXPECT_EQ(result.details[4], "Energy : 10\nShield : 42\nDifficulty : Easy ...\n");
    EXPECT_EQ(result.details[5], "Energy : 99\nShield : 42\nDifficulty : Insane ...\n");
    EXPECT_EQ(result.entries[5].money, 1234);
    EXPECT_EQ(result.entries[5].levelPath, "A/B.3DG");
    EXPECT_EQ(result.entries[0].levelPath, "");
}

TEST(SaveCatalog, PlayTimeAndDifficultyTexts) {
    EXPECT_EQ(playTimeText(3725000.0), "   [1 h 2 mn 5 sec] ");
    EXPECT_EQ(playTimeText(-1.0), "   [0 h 0 mn 0 sec] ");
    EXPECT_EQ(playTimeText(90000000.0), "   [25 h 0 mn 0 sec] ");
    // The seconds stop at the largest unsigned 64-bit value: 18446744073709551615 / 3600 gives
    // 5124095576030431 hours with 15 seconds left. Hours are not split into days, as the 25 above
    // show.
    EXPECT_EQ(playTimeText(1e300), "   [5124095576030431 h 0 mn 15 sec] ");
    // Values outside 0 to 3 go to the nearer end, so -4 reads as 0 and 99 as 3.
    EXPECT_STREQ(difficultyName(-4), "Easy");
    EXPECT_STREQ(difficultyName(1), "Normal");
    EXPECT_STREQ(difficultyName(2), "Hard");
    EXPECT_STREQ(difficultyName(99), "Insane");
}

TEST(SaveCatalog, TheScanHoldsTheSaveMutex) {
    CatalogFolder folder;
    folder.writeHistory(0, playerSave("A/B.3DG"));
    ResourceStore store;
    std::mutex saveMutex;
    std::unique_lock<std::mutex> held(saveMutex);
    // The lock is already held when the task starts, so the scan cannot finish before the unlock.
    // The wrappers pass store and mutex by reference; std::async would otherwise copy its
    // arguments, which a mutex does not allow.
    auto scan = std::async(std::launch::async, runCatalogTask, std::cref(store), std::ref(saveMutex),
                           folder.slot.string(), std::string("P"), uint64_t{3});
    // This check must not leave the test on failure: returning with the lock held would destroy
    // the future first, which waits for a task that itself waits for the lock.
    EXPECT_EQ(scan.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    held.unlock();
    const SaveCatalogResult result = scan.get();
    EXPECT_EQ(result.generation, 3u);
    ASSERT_EQ(result.labels.size(), 1u);
    EXPECT_EQ(result.labels[0], "A/B.3DG   [0 h 0 mn 0 sec] ");
}


// What a scan shows of each entry.
std::vector<std::string> shown(const std::vector<SaveCatalogEntry>& entries) {
    std::vector<std::string> lines;
    for (const SaveCatalogEntry& entry : entries) {
        lines.push_back(entry.fileLabel + "|" + entry.error + "|" + entry.levelPath + "|" +
                        std::to_string(entry.playTimeMs) + "|" + std::to_string(entry.energy));
    }
    return lines;
}

struct Scan {
    std::vector<SaveCatalogEntry> entries;
    uint64_t peak = 0; // heap above what was held before the scan
};

Scan scanned(const CatalogFolder& folder) {
    Scan scan;
    // The count restarts at the heap held now, so the difference is what the scan added at its
    // highest point, including the entries it returns.
    const uint64_t before = heap_counting::restartPeak();
    scan.entries = listSavedSessions(folder.slot, "P");
    scan.peak = heap_counting::peak() - before;
    return scan;
}

// A save of a few MB of distinct statements: its decode is the scan's cost.
SaveData largeSave(double clockMs) {
    SaveData save = save_shapes::shapedSave(save_shapes::Shape::kShortStrings, 3'000'000, 1);
    save.levels.begin()->second.world.clockMs = clockMs;
    return save;
}

// Saves are only remembered once their times are older than a file system's coarsest tick.
void letFilesSettle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

TEST(SaveCatalog, AScanHoldsOneDecodedSaveAtATime) {
    // The memory of described saves is shared by the whole program; dropping it makes the next
    // scan decode its files.
    forgetDescribedSaves();
    CatalogFolder folder;
    folder.writeHistory(0, largeSave(1000.0));
    const Scan one = scanned(folder);
    ASSERT_EQ(one.entries.size(), 1u);
    ASSERT_EQ(one.entries[0].error, "");
    for (uint64_t number = 1; number < 5; ++number) {
        folder.writeHistory(number, largeSave(1000.0 * static_cast<double>(number + 1)));
    }
    writeSave(folder.slot, largeSave(9000.0));
    // Without this, s000.kvs could be taken from memory, and the six-file scan would decode only
    // five.
    forgetDescribedSaves();
    const Scan six = scanned(folder);
    ASSERT_EQ(six.entries.size(), 6u);
    for (const SaveCatalogEntry& entry : six.entries) {
        EXPECT_EQ(entry.error, "") << entry.fileLabel;
        EXPECT_EQ(entry.levelPath, save_shapes::kLevel);
    }
    EXPECT_EQ(six.entries[0].playTimeMs, 5000.0);
    // Six files cost what one costs: each decode is dropped before the next.
    EXPECT_LT(six.peak, one.peak + one.peak / 4) << one.peak;
}

TEST(SaveCatalog, OnlyFilesChangedSinceTheLastScanAreDecodedAgain) {
    forgetDescribedSaves();
    CatalogFolder folder;
    // The only big file: its decode sets the peak of the first scan, so a second decode would lift
    // the next peak well above an eighth of it.
    folder.writeHistory(0, largeSave(1000.0));
    folder.writeHistory(1, playerSave("A/B.3DG", 2000.0));
    std::vector<uint8_t> corrupt = readBytes(folder.history / "s001.kvs");
    corrupt[corrupt.size() / 2] ^= 0x5a;
    writeBytes(folder.history / "s002.kvs", corrupt);
    writeSave(folder.slot, playerSave("A/B.3DG", 3000.0));
    letFilesSettle();

    const Scan first = scanned(folder);
    ASSERT_EQ(first.entries.size(), 4u);
    EXPECT_EQ(first.entries[0].fileLabel, "s002.kvs");
    EXPECT_FALSE(first.entries[0].error.empty());
    const Scan again = scanned(folder);
    EXPECT_EQ(shown(again.entries), shown(first.entries));
    EXPECT_LT(again.peak * 8, first.peak) << "unchanged files were decoded again";
    // An unreadable file is left as it was.
    EXPECT_EQ(readBytes(folder.history / "s002.kvs"), corrupt);

    // The slot replaced by a new save, a history file rewritten in place with the same size, one
    // made readable: each is read again, the others are not.
    writeSave(folder.slot, playerSave("A/B.3DG", 4000.0));
    std::vector<uint8_t> broken = readBytes(folder.history / "s000.kvs");
    broken[broken.size() / 2] ^= 0x5a;
    writeBytes(folder.history / "s000.kvs", broken);
    writeBytes(folder.history / "s002.kvs", readBytes(folder.history / "s001.kvs"));
    const Scan changed = scanned(folder);
    ASSERT_EQ(changed.entries.size(), 4u);
    EXPECT_EQ(changed.entries[0].error, "");
    EXPECT_EQ(changed.entries[0].playTimeMs, 2000.0);
    EXPECT_EQ(shown({changed.entries[1]}), shown({first.entries[1]}));
    EXPECT_FALSE(changed.entries[2].error.empty());
    // The earlier description of s000.kvs knew its level; nothing of it may remain in the new
    // entry.
    EXPECT_EQ(changed.entries[2].levelPath, "");
    EXPECT_EQ(changed.entries[3].playTimeMs, 4000.0);
}

} // namespace
} // namespace kavel
