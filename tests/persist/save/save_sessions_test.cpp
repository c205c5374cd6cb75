/*
 * Checks how the retry session and the numbered history saves behave on disk, in good use and when
 * something odd stands in their place. Each test works in a temporary folder of its own, writes
 * through the save functions and reads the result back, then puts a link, folder, pipe or bad file
 * in the way. Most refusals are checked by their exact error text, so a change of wording breaks
 * these tests. Several cases build on the state left by the one before, so their order within a
 * test matters.
 */
#include "persist/save/save_folders.h"

#include "persist/save/save_container.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {
namespace {

SaveData defaultSave(const std::string& level = "A/B.3DG") {
    SaveData save;
    save.currentLevel = level;
    save.levels[level] = SavedLevel{};
    return save;
}

TEST(RetrySession, StoredAndLoadedInTheProfileFolder) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    SaveData out;
    std::string error;
    EXPECT_FALSE(loadRetrySession(slot, "P", out, error));
    EXPECT_EQ(error, "No retry session");
    ASSERT_TRUE(writeRetrySession(slot, "P", defaultSave(), error)) << error;
    // The second write replaces the first; the folder listing below shows a single file and no
    // temporary.
    ASSERT_TRUE(writeRetrySession(slot, "P", defaultSave("C/D.3DG"), error)) << error;
    ASSERT_TRUE(loadRetrySession(slot, "P", out, error)) << error;
    EXPECT_EQ(out.currentLevel, "C/D.3DG");
    EXPECT_EQ(entryNames(historyFolderPath(slot, "P")), std::vector<std::string>{"default.kvs"});

    // A refused save must leave the stored session alone, so C/D.3DG is still loaded afterwards.
    EXPECT_FALSE(writeRetrySession(slot, "P", defaultSave("../x.3DG"), error));
    EXPECT_EQ(error, "Invalid saved current level");
    ASSERT_TRUE(loadRetrySession(slot, "P", out, error));
    EXPECT_EQ(out.currentLevel, "C/D.3DG");

    // The folder now exists but the file does not, which gives another error than the first load,
    // made before there was any folder.
    std::filesystem::remove(retrySessionPath(slot, "P"));
    EXPECT_FALSE(loadRetrySession(slot, "P", out, error));
    EXPECT_EQ(error, "Cannot open regular save file");

    std::filesystem::create_directory(retrySessionPath(slot, "P"));
    EXPECT_FALSE(writeRetrySession(slot, "P", defaultSave(), error));
    EXPECT_EQ(error, "Retry destination is not a regular file");
    EXPECT_FALSE(loadRetrySession(slot, "P", out, error));
    EXPECT_EQ(error, "Cannot open regular save file");
    std::filesystem::remove(retrySessionPath(slot, "P"));
    // The link's target does not exist. A write that followed the link would create it, which the
    // exists check below would show.
    std::filesystem::create_symlink(temp.root / "elsewhere.kvs", retrySessionPath(slot, "P"));
    EXPECT_FALSE(writeRetrySession(slot, "P", defaultSave(), error));
    EXPECT_EQ(error, "Retry destination is not a regular file");
    EXPECT_FALSE(std::filesystem::exists(temp.root / "elsewhere.kvs"));
}

TEST(RetrySession, LinkedFoldersAreRefusedWhileTheSlotStillWorks) {
    TempFolder temp;
    // A linked profile folder.
    std::filesystem::create_directories(temp.root / "saves/real");
    // The link leads to a real, usable folder, so the link alone is the reason for the refusal.
    // The text after the colon is the system's message for ELOOP.
    std::filesystem::create_directory_symlink(temp.root / "saves/real", temp.root / "saves" / profileFolderName("P"));
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    SaveData out;
    std::string error;
    EXPECT_FALSE(loadRetrySession(slot, "P", out, error));
    EXPECT_EQ(error, "No retry session");
    EXPECT_FALSE(writeRetrySession(slot, "P", defaultSave(), error));
    EXPECT_EQ(error, "Cannot open retry directory: Too many levels of symbolic links");

    // A linked folder above the slot.
    std::filesystem::create_directories(temp.root / "real/game");
    // Here the link is two levels above the slot file, so checking only the last folder of the
    // path would not notice it.
    std::filesystem::create_directory_symlink(temp.root / "real", temp.root / "linked");
    const std::filesystem::path linkedSlot = temp.root / "linked/game/slot1.kvs";
    EXPECT_FALSE(writeRetrySession(linkedSlot, "P", defaultSave(), error));
    EXPECT_EQ(error, "Cannot open retry directory: Too many levels of symbolic links");
    EXPECT_FALSE(writeHistorySave(linkedSlot, "P", defaultSave(), error));
    EXPECT_EQ(error, "Cannot open save history: Too many levels of symbolic links");
    EXPECT_FALSE(loadRetrySession(linkedSlot, "P", out, error));
    EXPECT_EQ(error, "No retry session");
    // The slot file itself is written and read through the same linked path, which these two
    // functions accept.
    ASSERT_TRUE(writeSaveFile(linkedSlot.string(), defaultSave(), error)) << error;
    ASSERT_TRUE(readSaveFile(linkedSlot.string(), out, error)) << error;
    EXPECT_EQ(out.currentLevel, "A/B.3DG");
}

TEST(HistorySaves, WrittenPackedAndReadBackAsRegularFiles) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    SaveData save = defaultSave();
    std::string error;
    const auto written = writeHistorySave(slot, "P", std::as_const(save), error);
    ASSERT_TRUE(written) << error;
    SaveData out;
    ASSERT_TRUE(readRegularSaveFile(*written, out, error)) << error;
    EXPECT_EQ(out.currentLevel, "A/B.3DG");
    // No entry in levels has this name, so the save is refused, and the count of 1 below shows
    // that it took no history number.
    save.currentLevel = "none";
    EXPECT_FALSE(writeHistorySave(slot, "P", save, error));
    EXPECT_EQ(error, "Invalid saved current level");
    EXPECT_EQ(listHistoryFiles(historyFolderPath(slot, "P")).size(), 1u);

    // Larger than any save may be: refused before anything is read.
    const std::filesystem::path big = historyFolderPath(slot, "P") / "s001.kvs";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file with ftruncate gives it a size one byte over the limit without writing that
    // much data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSaveMaxBytes) + 1), 0);
    ::close(fd);
    EXPECT_FALSE(readRegularSaveFile(big, out, error));
    EXPECT_EQ(error, "Cannot open regular save file");

    // Through a link, a folder or a pipe: never read.
    std::filesystem::create_symlink(*written, temp.root / "link.kvs");
    EXPECT_FALSE(readRegularSaveFile(temp.root / "link.kvs", out, error));
    EXPECT_EQ(error, "Cannot open regular save file");
    EXPECT_FALSE(readRegularSaveFile(temp.root, out, error));
    EXPECT_EQ(error, "Cannot open regular save file");
    // Opening a pipe for reading normally blocks until a writer comes. None ever does here, so a
    // plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo((temp.root / "pipe.kvs").c_str(), 0644), 0);
    EXPECT_FALSE(readRegularSaveFile(temp.root / "pipe.kvs", out, error));
    EXPECT_EQ(error, "Cannot open regular save file");
    // Two bytes in a regular file: it opens, so the error comes from decoding instead.
    writeBytes(temp.root / "short.kvs", {'K', 'A'});
    EXPECT_FALSE(readRegularSaveFile(temp.root / "short.kvs", out, error));
    EXPECT_EQ(error, "Truncated save");
    // Still the level of the first good read: the failed reads since then have not replaced it.
    EXPECT_EQ(out.currentLevel, "A/B.3DG");
}

} // namespace
} // namespace kavel
