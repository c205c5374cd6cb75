/*
 * Exercises the on-disk side of saving against real temporary folders: name conversion, the walk
 * that refuses links, the numbered history with its pruning and thumbnails, the sweep of abandoned
 * pending files, and deletion and listing. A history write first completes a pending file in the
 * profile folder and then moves it to the next free number, and the tests step in between through
 * hook variables. Those hooks and the variables their functions use are shared state, so a test
 * sets them just before the call under test and clears the hooks right after it.
 */
#include "persist/save/save_folders.h"

#include "persist/atomic_file.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kavel {
namespace {

// An arbitrary payload that is no real save: the functions under test store and return bytes
// without decoding them, so four recognisable bytes are enough to tell a written file from a
// clashing one.
const std::vector<uint8_t> kBytes = {1, 2, 3, 4};

// Numbers are padded to at least three digits and grow beyond that without limit, up to the
// largest 64-bit value. Parsing accepts only the exact spelling that formatting would give, so
// each number has one file name and a stray look-alike never takes part in numbering or pruning.
TEST(SaveNames, HistoryAndProfileNames) {
    EXPECT_EQ(historyFileName(0), "s000.kvs");
    EXPECT_EQ(historyFileName(42), "s042.kvs");
    EXPECT_EQ(historyFileName(1000), "s1000.kvs");
    EXPECT_EQ(historyFileName(std::numeric_limits<uint64_t>::max()), "s18446744073709551615.kvs");
    EXPECT_EQ(parseHistoryFileName("s042.kvs"), 42u);
    EXPECT_EQ(parseHistoryFileName("s18446744073709551615.kvs"), std::numeric_limits<uint64_t>::max());
    // Each name breaks one rule: too much or too little padding (s0007, s7), wrong case, a sign,
    // no digits, a value one above the 64-bit maximum, a further suffix, or a space among the
    // digits.
    for (const char* name : {"s0007.kvs", "s7.kvs", "S007.kvs", "s007.KVS", "s-01.kvs", "s+01.kvs", "s.kvs",
                             "s18446744073709551616.kvs", "s007.kvs.tmp", "s 07.kvs"}) {
        EXPECT_FALSE(parseHistoryFileName(name)) << name;
    }
    // The folder name is "p-" and two lowercase hex digits for each byte, so P becomes 50 and l
    // becomes 6c. Thirty-two characters therefore give 2 + 64 = 66, as the next check counts, and
    // no character of a player's name can act as a path separator.
    EXPECT_EQ(profileFolderName("Player"), "p-506c61796572");
    EXPECT_EQ(profileFolderName(std::string(32, '~')).size(), 66u);
    // A slot given without a folder yields a path that starts with "./", not an empty parent; the
    // retry session below shows a slot's own folder being kept in front of "saves".
    EXPECT_EQ(historyFolderPath("slot1.kvs", "Player"), std::filesystem::path("./saves/p-506c61796572"));
    EXPECT_EQ(retrySessionPath("/a/b/slot1.kvs", "P"), std::filesystem::path("/a/b/saves/p-50/default.kvs"));
}

TEST(SaveFolders, VerifiesRealFoldersOnly) {
    TempFolder temp;
    std::filesystem::create_directories(temp.root / "real/inner");
    std::filesystem::create_directory_symlink(temp.root / "real", temp.root / "link");
    {
        DirectoryGuard guard;
        // The folder x does not exist, so this passes only if "." and "x/.." are resolved on the
        // text of the path before anything is opened. The trailing slash must not count as one
        // more folder either.
        EXPECT_TRUE(verifyDirectoryChain(guard, temp.root / "real/./x/../inner/"));
        // One handle is held per folder below the root. For a temporary root of /tmp/name the path
        // has three elements, "/" included; real and inner make five, and leaving out "/" gives
        // four, which is three plus one.
        EXPECT_EQ(guard.handles.size(), std::distance(temp.root.begin(), temp.root.end()) + 1);
    }
    // A link is refused both in the middle of the path and as its last element, though it leads to
    // a real folder. A missing folder fails in both positions too. Each path gets a fresh guard,
    // so no handles carry over.
    for (const char* bad : {"link/inner", "link", "missing", "real/inner/missing"}) {
        DirectoryGuard guard;
        EXPECT_FALSE(verifyDirectoryChain(guard, temp.root / bad)) << bad;
    }
    writeBytes(temp.root / "file", kBytes);
    DirectoryGuard guard;
    EXPECT_FALSE(verifyDirectoryChain(guard, temp.root / "file"));
    DirectoryGuard root;
    // The root alone is a valid chain but adds no handle, which is why the count above leaves it
    // out.
    EXPECT_TRUE(verifyDirectoryChain(root, "/"));
    EXPECT_TRUE(root.handles.empty());
}

TEST(SaveHistory, NumbersRotateAndPruneWithThumbnails) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "Player");
    std::string error;
    // Seven saves fill the history without pruning anything. Each thumbnail is named after the
    // path the write returned, so it shares its save's number.
    for (uint64_t n = 0; n < 7; ++n) {
        const auto written = writeHistoryFile(slot, "Player", kBytes, error);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(*written, folder / historyFileName(n));
        writeThumbnailFile(*written, std::vector<uint8_t>(10, uint8_t(n)));
    }
    // Seven saves and seven thumbnails. The next write makes an eighth save, so the oldest, number
    // 0, goes together with its thumbnail while number 1 keeps both.
    EXPECT_EQ(entryNames(folder).size(), 14u);
    const auto seventh = writeHistoryFile(slot, "Player", kBytes, error);
    ASSERT_TRUE(seventh);
    EXPECT_EQ(seventh->filename(), "s007.kvs");
    EXPECT_FALSE(std::filesystem::exists(folder / "s000.kvs"));
    EXPECT_FALSE(std::filesystem::exists(folder / "s000.tga"));
    EXPECT_TRUE(std::filesystem::exists(folder / "s001.tga"));
    EXPECT_EQ(readBytes(folder / "s007.kvs"), kBytes);
    EXPECT_TRUE(error.empty());
}

// Numbering and pruning use different sets: any entry with an exact history name raises the next
// number, but only regular files count towards the seven kept and can be removed.
TEST(SaveHistory, OnlyExactNamesCountAndFoldersAreNeverPruned) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    std::filesystem::create_directories(folder);
    writeBytes(folder / "s003.kvs", kBytes);
    writeBytes(folder / "s0004.kvs", kBytes);
    std::string error;
    // The next number is the highest present plus one, here 3 + 1. Had s0004.kvs been read as
    // number 4, this would have been s005.kvs.
    EXPECT_EQ(writeHistoryFile(slot, "P", kBytes, error)->filename(), "s004.kvs");

    // A folder still occupies its number, so the next save must go past it to 10, even though the
    // folder holds no save.
    std::filesystem::create_directory(folder / "s009.kvs");
    EXPECT_EQ(writeHistoryFile(slot, "P", kBytes, error)->filename(), "s010.kvs");
    // These ten writes take numbers 11 to 20. The seven newest files are 14 to 20, and the folder
    // s009.kvs stays without using up one of those seven places.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(writeHistoryFile(slot, "P", kBytes, error)) << error;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "s009.kvs"));
    EXPECT_TRUE(std::filesystem::exists(folder / "s0004.kvs"));
    const std::vector<std::string> expected = {"s0004.kvs", "s009.kvs", "s014.kvs", "s015.kvs", "s016.kvs",
                                               "s017.kvs",  "s018.kvs", "s019.kvs", "s020.kvs"};
    EXPECT_EQ(entryNames(folder), expected);

    // With the largest 64-bit number in use, adding one would wrap to 0 and make the newest save
    // look like the oldest, so the write is refused instead.
    writeBytes(folder / "s18446744073709551615.kvs", kBytes);
    EXPECT_FALSE(writeHistoryFile(slot, "P", kBytes, error));
    EXPECT_EQ(error, "Save history number exhausted");
}

// Shared between createClash and its test, as the hook function can only reach state outside
// itself. clashFolder must be set before the hook is installed.
uint64_t clashNumber = 0;
std::filesystem::path clashFolder;

// Runs when the pending file is already on disk but has not yet received its number, and puts a
// foreign file under that very number. The byte 9 differs from kBytes, so an overwrite would show.
void createClash(const std::filesystem::path& pending, uint64_t candidate) {
    EXPECT_EQ(pending.parent_path(), clashFolder);
    EXPECT_TRUE(std::filesystem::exists(pending));
    clashNumber = candidate;
    writeBytes(clashFolder / historyFileName(candidate), {9});
}

TEST(SaveHistory, AnotherWriterTakingTheNumberMovesToTheNext) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    clashFolder = historyFolderPath(slot, "P");
    std::string error;
    // These writes run before the hook is installed and take numbers 0 to 4, so the hooked write
    // tries 5 first, finds it taken and ends at 6.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(writeHistoryFile(slot, "P", kBytes, error));
    }
    historyWriteTestHook = createClash;
    const auto written = writeHistoryFile(slot, "P", kBytes, error);
    // Cleared before the assertion, because a failing ASSERT leaves the test at once and the hook
    // would then stay active for later tests.
    historyWriteTestHook = nullptr;
    ASSERT_TRUE(written) << error;
    // The hook ran last for number 5. A second call for 6 would have recorded 6 and occupied that
    // number as well, so the retry goes on without calling it again.
    EXPECT_EQ(clashNumber, 5u);
    EXPECT_EQ(written->filename(), "s006.kvs");
    EXPECT_EQ(readBytes(clashFolder / "s005.kvs"), std::vector<uint8_t>{9});
    EXPECT_EQ(readBytes(*written), kBytes);
    for (const std::string& name : entryNames(clashFolder)) {
        EXPECT_EQ(name.rfind(".pending", 0), std::string::npos) << name;
    }
}

AtomicWriteStep failingStep = AtomicWriteStep::create;
// A nonzero result makes the step fail with that errno value, while 0 lets it proceed. Only the
// step chosen in failingStep fails, so those before it really run and leave something to tidy up.
int failStep(AtomicWriteStep step, const std::string&, size_t) { return step == failingStep ? EIO : 0; }

// The largest number is taken between the listing and the move: no number is left to move to.
void takeTheLastNumber(const std::filesystem::path& pending, uint64_t) {
    writeBytes(pending.parent_path() / historyFileName(std::numeric_limits<uint64_t>::max()), {9});
}

TEST(SaveHistory, AFailedWriteLeavesNoPendingFileAndTheHistoryAsItWas) {
    // Looks for both kinds of unfinished file: the pending save itself, by its prefix, and the
    // temporary an atomic write makes, by the ".tmp." inside its name.
    const auto leftovers = [](const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const std::string& name : entryNames(folder)) {
            if (name.starts_with(".pending") || name.find(".tmp.") != std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    };
    for (const AtomicWriteStep step : {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::flush,
                                       AtomicWriteStep::close, AtomicWriteStep::move, AtomicWriteStep::folderFlush}) {
        SCOPED_TRACE(static_cast<int>(step));
        TempFolder temp;
        const std::filesystem::path slot = temp.root / "slot1.kvs";
        const std::filesystem::path folder = historyFolderPath(slot, "P");
        std::string error;
        // An earlier save with other contents, written before the hook is set, shows that a failed
        // write neither removes nor changes the existing history.
        ASSERT_TRUE(writeHistoryFile(slot, "P", std::vector<uint8_t>{7}, error)) << error;
        failingStep = step;
        atomicWriteTestHook = failStep;
        testing::internal::CaptureStderr();
        const auto written = writeHistoryFile(slot, "P", kBytes, error);
        testing::internal::GetCapturedStderr();
        atomicWriteTestHook = nullptr;
        // Flushing the folder is the last step, after the move has put the pending file in place.
        // The other five steps fail before that, so there no number may be given out.
        if (step == AtomicWriteStep::folderFlush) {
            // The pending file was complete: it became the next number, and the result says so.
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(written->filename(), "s001.kvs");
            EXPECT_EQ(readBytes(*written), kBytes);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, "Input/output error");
            EXPECT_EQ(entryNames(folder), std::vector<std::string>{"s000.kvs"});
        }
        EXPECT_EQ(readBytes(folder / "s000.kvs"), std::vector<uint8_t>{7});
        EXPECT_TRUE(leftovers(folder).empty());
    }

    // The move to the number fails.
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    std::filesystem::create_directories(folder);
    // The highest number present is one below the maximum, so the write chooses the maximum as its
    // candidate. The hook then occupies it, the move finds the name taken, and there is no higher
    // number to try.
    writeBytes(folder / historyFileName(std::numeric_limits<uint64_t>::max() - 1), {7});
    historyWriteTestHook = takeTheLastNumber;
    std::string error;
    EXPECT_FALSE(writeHistoryFile(slot, "P", kBytes, error));
    historyWriteTestHook = nullptr;
    EXPECT_EQ(error, "File exists");
    EXPECT_TRUE(leftovers(folder).empty());
}

// The start's sweep takes a pending save that no write makes any more, whatever its number. Where
// locks work, that is one no writer holds, whatever process now has the pid in its name; where they
// fail, one whose pid runs no more (this process's counts only while a write of its own runs).
TEST(SaveHistory, TheSweepTakesThePendingSavesOfEndedWritesOnly) {
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(::getpid());
    // One pending file and its expected fate. held means the test keeps a lock on it during the
    // sweep, as a running writer would; the two other flags say whether the sweep removes it when
    // locks work and when they fail.
    struct Case {
        std::string name;
        bool held;
        bool goesWithLocks;
        bool goesWithout;
    };
    // The number after ".pending-" is the writer's pid, and pid 1 serves as one that is always
    // running. With locks only held decides, so five files go. Without locks the pid decides, so
    // three of the five unheld files go.
    const Case cases[] = {
        {".pending-" + dead + "-1", false, true, true},
        {".pending-1-2", false, true, false},          // a dead writer's pid now a running process's
        {".pending-" + self + "-3", false, true, true}, // ... or this one's, which writes nothing there
        {".pending-" + dead + "-4", true, false, false},
        {".pending-1-5", true, false, false},
        {".pending-" + self + "-6", true, false, false},
        {".pending-" + dead + "-7.tmp." + dead + ".1", false, true, true}, // the pending write's temporary
        {".pending-1-8.tmp.1.2", false, true, false},
    };
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "without locks");
        TempFolder temp;
        const std::filesystem::path slot = temp.root / "slot1.kvs";
        const std::filesystem::path folder = historyFolderPath(slot, "P");
        std::filesystem::create_directories(folder);
        std::vector<int> holders;
        size_t goes = 0;
        for (const Case& c : cases) {
            if (!locks && c.held) {
                continue; // nothing holds a lock where there are none
            }
            writeBytes(folder / c.name, kBytes);
            // The lock belongs to this open description and not to the process, so the sweep,
            // which opens the file anew, meets a conflict even though both run in the same
            // process. The descriptor stays open until the sweep has been checked, since closing
            // it would release the lock.
            if (c.held) {
                // A writer's lock: another open description of the file.
                holders.push_back(::open((folder / c.name).c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
            }
            goes += (locks ? c.goesWithLocks : c.goesWithout) ? 1 : 0;
        }
        // Entries of a pending name that are no files stay.
        std::filesystem::create_directory(folder / (".pending-" + dead + "-9"));
        // The link's target is a file that the sweep removes, so the link is left dangling. The
        // later check therefore asks about the link itself, where exists() would follow it and
        // report false.
        std::filesystem::create_symlink(folder / cases[0].name, folder / (".pending-" + dead + "-10"));
        // An optional, so that the failing locks start only after the test has made its files and
        // end right after the sweep.
        std::optional<NoFileLocks> noLocks;
        if (!locks) {
            noLocks.emplace();
        }
        // The result counts the files removed. It must equal the expected number exactly, so the
        // folder and the link with pending names may not be counted either.
        EXPECT_EQ(removeStaleSaveFiles(slot), goes);
        noLocks.reset();
        for (const Case& c : cases) {
            if (!locks && c.held) {
                continue;
            }
            EXPECT_EQ(std::filesystem::exists(folder / c.name), !(locks ? c.goesWithLocks : c.goesWithout))
                << c.name;
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder / (".pending-" + dead + "-9")));
        EXPECT_TRUE(std::filesystem::is_symlink(folder / (".pending-" + dead + "-10")));
        for (const int holder : holders) {
            ::close(holder);
        }
    }
}

// Sweeps at every step of a history write, from its temporary's creation to its number: in this
// process (another thread's start sweep or retry write) they never take its files.
std::filesystem::path sweptSlot;
size_t sweptDuringWrite = 0;
int sweeps = 0;
// Called from inside a running write by both hooks. It adds up what the sweeps remove, and counts
// its own calls so that a total of zero removed files cannot come from sweeps that never ran.
void sweepNow() {
    ++sweeps;
    sweptDuringWrite += removeStaleSaveFiles(sweptSlot);
}

TEST(SaveHistory, SweepsDuringAWriteNeverTakeItsFiles) {
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "without locks");
        TempFolder temp;
        sweptSlot = temp.root / "slot1.kvs";
        sweptDuringWrite = 0;
        sweeps = 0;
        std::optional<NoFileLocks> noLocks;
        if (!locks) {
            noLocks.emplace();
        }
        // Returning 0 lets each step go on normally, so the write meets sweeps but no failures.
        atomicWriteTestHook = [](AtomicWriteStep, const std::string&, size_t) {
            sweepNow();
            return 0;
        };
        historyWriteTestHook = [](const std::filesystem::path&, uint64_t) { sweepNow(); };
        std::string error;
        const auto written = writeHistoryFile(sweptSlot, "P", kBytes, error);
        atomicWriteTestHook = nullptr;
        historyWriteTestHook = nullptr;
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(written->filename(), "s000.kvs");
        EXPECT_EQ(readBytes(*written), kBytes);
        EXPECT_EQ(sweptDuringWrite, 0u);
        // The count also shows that the move to the final number is not one of the hooked atomic
        // steps; it has only the history hook before it.
        EXPECT_EQ(sweeps, 7); // the six steps and the moment before the number
        EXPECT_EQ(entryNames(historyFolderPath(sweptSlot, "P")), std::vector<std::string>{"s000.kvs"});
    }
}

TEST(SaveHistory, LinksOnTheWayRefuseTheHistory) {
    TempFolder temp;
    // The profile folder is a link.
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    std::filesystem::create_directories(temp.root / "saves" / "elsewhere");
    std::filesystem::create_directory_symlink(temp.root / "saves" / "elsewhere",
                                              temp.root / "saves" / profileFolderName("P"));
    std::string error;
    // The error text is the system's for ELOOP. A write that followed the link would have
    // succeeded and put the save into the other folder, hence the check that it is still empty.
    EXPECT_FALSE(writeHistoryFile(slot, "P", kBytes, error));
    EXPECT_EQ(error, "Cannot open save history: Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_empty(temp.root / "saves" / "elsewhere"));

    // The saves folder itself is a link.
    std::filesystem::create_directories(temp.root / "other" / "game");
    std::filesystem::create_directories(temp.root / "other" / "saves-elsewhere");
    std::filesystem::create_directory_symlink(temp.root / "other" / "saves-elsewhere",
                                              temp.root / "other" / "game" / "saves");
    EXPECT_FALSE(writeHistoryFile(temp.root / "other" / "game" / "slot1.kvs", "P", kBytes, error));
    EXPECT_EQ(error, "Cannot open save history: Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_empty(temp.root / "other" / "saves-elsewhere"));

    // A folder above the slot is reached through a link.
    std::filesystem::create_directories(temp.root / "real/game");
    std::filesystem::create_directory_symlink(temp.root / "real", temp.root / "linked");
    const std::filesystem::path linkedSlot = temp.root / "linked/game/slot1.kvs";
    EXPECT_FALSE(writeHistoryFile(linkedSlot, "P", kBytes, error));
    EXPECT_EQ(error, "Cannot open save history: Too many levels of symbolic links");
    // The refusal comes before anything is created: even the saves folder is not made on the far
    // side of the link.
    EXPECT_FALSE(std::filesystem::exists(temp.root / "real/game/saves"));

    // Without a slot folder the history goes under the current folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the assertions;
    // otherwise a failure would leave later tests in a folder that is about to be removed.
    std::filesystem::current_path(temp.root / "real");
    const auto written = writeHistoryFile("slot1.kvs", "P", kBytes, error);
    std::filesystem::current_path(before);
    ASSERT_TRUE(written) << error;
    // The returned path stays relative, as the slot was. Once the current folder is restored it no
    // longer leads to the file, so the existence check uses the absolute path.
    EXPECT_EQ(*written, std::filesystem::path("./saves/p-50/s000.kvs"));
    EXPECT_TRUE(std::filesystem::exists(temp.root / "real/saves/p-50/s000.kvs"));
}

// A game folder whose saves folder or profile folder cannot be made says why, in the system's words.
TEST(SaveHistory, FoldersThatCannotBeMadeRefuseTheHistoryWithTheReason) {
    // Each row blocks the creation of the folders in one way. A null reason means that the
    // expected text depends on the user running the test and is filled in later.
    const struct {
        const char* what;
        const char* file;  // a file made where a folder should be, under the game folder
        bool missing;      // the slot's folder itself is missing
        bool unwritable;   // the game folder refuses new entries
        const char* reason;
    } cases[] = {
        {"a file named saves", "saves", false, false, "Not a directory"},
        {"a file named as the profile folder", "saves/p-50", false, false, "Not a directory"},
        {"no game folder", nullptr, true, false, "No such file or directory"},
        // Immutable for root, whom permissions do not stop; read-only for anyone else.
        {"a game folder that cannot be written", nullptr, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::filesystem::path game = temp.root / "game";
        std::filesystem::create_directories(game);
        if (c.file != nullptr) {
            // For saves/p-50 this makes a real saves folder first, so that only the profile folder
            // is blocked. For saves the parent is the game folder, which already exists.
            std::filesystem::create_directories((game / c.file).parent_path());
            writeBytes(game / c.file, {1});
        }
        const std::filesystem::path slot = (c.missing ? game / "gone" : game) / "slot1.kvs";
        std::string reason = c.reason != nullptr ? c.reason : "";
        int immutable = -1;
        if (c.unwritable) {
            if (::geteuid() != 0) {
                // Read and execute rights still let the folder be opened and passed through; only
                // making the saves folder inside it fails.
                std::filesystem::permissions(game, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
                reason = "Permission denied";
            } else {
                immutable = ::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                int flags = 0;
                // The conditions run in order and stop at the first failure: open the folder, read
                // its current flags, then add the immutable bit and write them back. Adding to the
                // flags read keeps the others the folder had.
                if (immutable < 0 || ::ioctl(immutable, FS_IOC_GETFLAGS, &flags) != 0 ||
                    (flags |= FS_IMMUTABLE_FL, ::ioctl(immutable, FS_IOC_SETFLAGS, &flags)) != 0) {
                    std::printf("[ skipped  ] %s: the file system keeps no immutable flag\n", c.what);
                    if (immutable >= 0) {
                        ::close(immutable);
                    }
                    continue;
                }
                reason = "Operation not permitted";
            }
        }
        std::string error;
        const auto written = writeHistoryFile(slot, "P", kBytes, error);
        // The bit has to be cleared before the temporary folder is destroyed, as even root cannot
        // delete an immutable folder. The flags are read again so that only this bit changes, and
        // it happens before the checks, whatever their outcome.
        if (immutable >= 0) {
            int flags = 0;
            ::ioctl(immutable, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(immutable, FS_IOC_SETFLAGS, &flags);
            ::close(immutable);
        } else if (c.unwritable) {
            std::filesystem::permissions(game, std::filesystem::perms::owner_all);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, "Cannot open save history: " + reason);
    }
}

TEST(SaveFiles, OnlyRegularFilesAreDeleted) {
    TempFolder temp;
    writeBytes(temp.root / "a.kvs", kBytes);
    std::filesystem::create_symlink(temp.root / "a.kvs", temp.root / "b.kvs");
    std::filesystem::create_directory(temp.root / "c.kvs");
    // The link points to a regular file and is still refused, so the check is on the entry itself
    // and not on its target. A folder and a missing name also just return false.
    EXPECT_FALSE(deleteRegularFile(temp.root / "b.kvs"));
    EXPECT_FALSE(deleteRegularFile(temp.root / "c.kvs"));
    EXPECT_FALSE(deleteRegularFile(temp.root / "d.kvs"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp.root / "b.kvs"));
    EXPECT_TRUE(deleteRegularFile(temp.root / "a.kvs"));
    EXPECT_FALSE(std::filesystem::exists(temp.root / "a.kvs"));

    const int fd = ::open(temp.root.c_str(), O_RDONLY | O_DIRECTORY);
    // An open descriptor is not enough: a folder's is rejected, and so is -1, so the result of a
    // failed open can be passed straight in.
    EXPECT_FALSE(isRegularDiskFile(fd));
    ::close(fd);
    EXPECT_FALSE(isRegularDiskFile(-1));
}

TEST(SaveFiles, ListingKeepsHistoryNamesAndMarksNonFiles) {
    TempFolder temp;
    writeBytes(temp.root / "s001.kvs", kBytes);
    writeBytes(temp.root / "s1.kvs", kBytes);
    std::filesystem::create_directory(temp.root / "s002.kvs");
    std::filesystem::create_symlink(temp.root / "s001.kvs", temp.root / "s003.kvs");
    std::vector<HistoryFileEntry> entries = listHistoryFiles(temp.root);
    // A directory is listed in no fixed order, so the entries are sorted by number before they are
    // checked by position.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "s001.kvs");
    EXPECT_EQ(entries[0].path, temp.root / "s001.kvs");
    EXPECT_TRUE(entries[0].isRegularFile);
    // The folder s002.kvs and the link s003.kvs are listed but marked, not left out, because their
    // numbers are taken although neither may be pruned as a save. s1.kvs is absent, as its name is
    // not exact.
    EXPECT_FALSE(entries[1].isRegularFile);
    EXPECT_FALSE(entries[2].isRegularFile);
    EXPECT_TRUE(listHistoryFiles(temp.root / "missing").empty());
}

TEST(SaveFiles, ThumbnailsReplaceAtomicallyAndFailSilently) {
    TempFolder temp;
    writeBytes(temp.root / "s004.tga", {1, 1, 1});
    // The caller passes the save's path and the thumbnail goes beside it with the extension .tga.
    // An existing thumbnail is replaced whole: two bytes remain, not three.
    writeThumbnailFile(temp.root / "s004.kvs", {5, 6});
    EXPECT_EQ(readBytes(temp.root / "s004.tga"), (std::vector<uint8_t>{5, 6}));
    // Empty image data makes no file at all, so a save without a picture has no zero-length
    // thumbnail.
    writeThumbnailFile(temp.root / "s005.kvs", {});
    EXPECT_FALSE(std::filesystem::exists(temp.root / "s005.tga"));
    // The function returns nothing, so a missing folder, or a folder already holding the name as
    // below, must simply leave no thumbnail. The final listing shows that the failed replacement
    // left no temporary file behind.
    writeThumbnailFile(temp.root / "missing/s006.kvs", {1});
    std::filesystem::create_directory(temp.root / "s007.tga");
    writeThumbnailFile(temp.root / "s007.kvs", {1});
    EXPECT_TRUE(std::filesystem::is_directory(temp.root / "s007.tga"));
    EXPECT_EQ(entryNames(temp.root), (std::vector<std::string>{"s004.tga", "s007.tga"}));
}

} // namespace
} // namespace kavel
