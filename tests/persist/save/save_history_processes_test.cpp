// History saves from several processes at once, and from a writer killed at any moment.

#include "persist/atomic_file.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

// Each call builds the same valid save: the level named by currentLevel also has its entry in
// levels.
SaveData sampleSave() {
    SaveData save;
    save.currentLevel = "A/B.3DG";
    save.levels["A/B.3DG"].world.statusText = std::string(20000, 'x'); // several write chunks' worth
    return save;
}

// Every history file present decodes; no file of a writer is left but the history and its pictures.
void expectOnlyWholeSaves(const std::filesystem::path& folder, bool leftoversAllowed) {
    // The checks here do not stop at the first failure, so one run names each damaged or
    // unexpected file in the folder.
    for (const std::string& name : entryNames(folder)) {
        if (parseHistoryFileName(name)) {
            SaveData out;
            std::string error;
            EXPECT_TRUE(readRegularSaveFile(folder / name, out, error)) << name << ": " << error;
        } else if (!leftoversAllowed) {
            ADD_FAILURE() << "left behind: " << name;
        }
    }
}

// The set is ordered, so a caller takes the newest number from rbegin and looks for gaps with
// contains.
std::set<uint64_t> historyNumbers(const std::filesystem::path& folder) {
    std::set<uint64_t> numbers;
    for (const HistoryFileEntry& entry : listHistoryFiles(folder)) {
        numbers.insert(entry.number);
    }
    return numbers;
}

// Six processes save four times each into one history. A forked child shares no memory with the
// parent, so each reports the names it was given through a log file of its own, and the parent
// compares the logs once all children have ended.
TEST(HistoryProcesses, ConcurrentWritersAllSucceedWithDistinctNumbers) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    constexpr int kWriters = 6;
    constexpr int kSavesEach = 4;
    int start[2];
    // The pipe is a starting gate. Nothing is ever written to it, so a child's read blocks until
    // the last write end is closed and then returns 0. That is why each child first closes its
    // inherited start[1]: one copy left open would keep them all waiting.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            const bool released = ::read(start[0], &go, 1) == 0; // the parent closing the pipe starts all
            // The logs lie in temp.root, outside the history folder, so the check for leftovers
            // does not meet them.
            FILE* log = std::fopen((temp.root / ("writer" + std::to_string(i))).c_str(), "w");
            bool ok = released && log != nullptr;
            for (int n = 0; ok && n < kSavesEach; ++n) {
                std::string error;
                const auto written = writeHistorySave(slot, "P", sampleSave(), error);
                ok = written.has_value();
                if (ok) {
                    std::fprintf(log, "%s\n", written->filename().c_str());
                }
            }
            // _exit does not flush stdio, so without this fclose the names still in the buffer
            // would be lost.
            if (log != nullptr) {
                std::fclose(log);
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (int i = 0; i < kWriters; ++i) {
        std::ifstream log(temp.root / ("writer" + std::to_string(i)));
        for (std::string name; std::getline(log, name);) {
            // insert reports false when the name is already there, which means two saves were
            // given the same file.
            EXPECT_TRUE(names.insert(name).second) << "written twice: " << name;
        }
    }
    EXPECT_EQ(names.size(), size_t{kWriters * kSavesEach});
    const std::set<uint64_t> numbers = historyNumbers(folder);
    ASSERT_FALSE(numbers.empty());
    const uint64_t newest = *numbers.rbegin();
    // Numbers start at 0, so 6 x 4 = 24 saves end at 23.
    EXPECT_EQ(newest, uint64_t{kWriters * kSavesEach - 1});
    // Only the seven newest, 17 to 23, must be present; nothing is asked of older ones. Should
    // newest be below 6, the unsigned start wraps and the loop does not run, but the check above
    // has then already failed.
    for (uint64_t n = newest - 6; n <= newest; ++n) {
        EXPECT_TRUE(numbers.contains(n)) << n;
    }
    expectOnlyWholeSaves(folder, false);
}

// The step at which the next child kills itself, and which step it is.
AtomicWriteStep killStep = AtomicWriteStep::create;
// SIGKILL cannot be caught, so no destructor or handler of the writer tidies up. At the other
// steps the 0 lets the write go on towards killStep.
int killAtStep(AtomicWriteStep step, const std::string&, size_t) {
    if (step == killStep) {
        ::raise(SIGKILL);
    }
    return 0;
}
void killBeforeRename(const std::filesystem::path&, uint64_t) { ::raise(SIGKILL); }

// Runs body in a child that must die by SIGKILL.
void inKilledChild(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A body that returns reaches _exit(0), and the signal check below then fails. A hook that
        // never fires is noticed this way.
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// One good save comes first, as number 0. Writers are then killed at each step, just before the
// number is taken, and at random moments; after each death the numbered files must still decode. A
// last save in the parent, which has no hook set, must clear what they left.
TEST(HistoryProcesses, AWriterKilledAtAnyStepLeavesOnlyWholeSaves) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    std::string error;
    ASSERT_TRUE(writeHistorySave(slot, "P", sampleSave(), error)) << error;
    for (const AtomicWriteStep step : {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::flush,
                                       AtomicWriteStep::close, AtomicWriteStep::move, AtomicWriteStep::folderFlush}) {
        SCOPED_TRACE(int(step));
        // Set before the fork, because the child works on its own copy of the globals as they are
        // at that moment.
        killStep = step;
        inKilledChild([&] {
            // Installed in the child only, so the parent's later saves run without it.
            atomicWriteTestHook = killAtStep;
            std::string childError;
            writeHistorySave(slot, "P", sampleSave(), childError);
        });
        expectOnlyWholeSaves(folder, true);
    }
    inKilledChild([&] {
        historyWriteTestHook = killBeforeRename;
        std::string childError;
        writeHistorySave(slot, "P", sampleSave(), childError);
    });
    expectOnlyWholeSaves(folder, true);
    // None of the seven killed writers gained a number. Even the one killed at folderFlush, after
    // the atomic write's own move, had only its pending file in place.
    EXPECT_EQ(historyNumbers(folder), std::set<uint64_t>{0});

    // Killed at random moments of a writing loop.
    std::mt19937 random(42);
    // The fixed seed gives the same twelve delays, between 0.5 and 40 ms, in each run; where in a
    // save the kill lands still depends on scheduling.
    for (int run = 0; run < 12; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no way out but the signal, so the child never runs on into the parent's
            // part of the test.
            for (;;) {
                std::string childError;
                writeHistorySave(slot, "P", sampleSave(), childError);
            }
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(500, 40000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        expectOnlyWholeSaves(folder, true);
    }

    // The next save sweeps what the dead writers left.
    ASSERT_TRUE(writeHistorySave(slot, "P", sampleSave(), error)) << error;
    expectOnlyWholeSaves(folder, false);
    // An upper bound, since how many saves the looping writers finished is a matter of chance.
    EXPECT_LE(historyNumbers(folder).size(), 7u);
}

// The child's stop: it tells the parent through the pipe that it stands at the step, then waits
// to be killed.
int stopPipe = -1;
// Like stopPipe, set in the child after its fork, so the parent's copy keeps its first value.
AtomicWriteStep stopStep = AtomicWriteStep::create;
// The byte goes out before the wait, so when the parent has read it, the writer is certain to be
// at the step. pause returns after a handled signal, hence the loop.
[[noreturn]] void standStill() {
    const char here = 1;
    if (::write(stopPipe, &here, 1) != 1) {
        ::_exit(2);
    }
    for (;;) {
        ::pause();
    }
}
int stopAtStep(AtomicWriteStep step, const std::string&, size_t) {
    if (step == stopStep) {
        standStill();
    }
    return 0;
}
void stopBeforeNumber(const std::filesystem::path&, uint64_t) { standStill(); }

// The next start's sweep keeps a running writer's files at every step, of a history save (its
// pending file) as of a retry or thumbnail write (their temporaries), and takes them once the writer
// is killed: by the lock where the file system has it, by the pid where flock fails.
class KilledAtEveryStep : public testing::TestWithParam<bool> {};

// Three earlier files are the baseline. For each kind of write and each step, a child stops there,
// a sweep runs while it lives and another after its death, and the baseline must be back, but for
// a write that had already done its rename.
TEST_P(KilledAtEveryStep, TheNextStartKeepsTheEarlierSavesAndRemovesTheRest) {
    std::optional<NoFileLocks> noLocks;
    if (!GetParam()) {
        // Emplaced before the first save and kept to the end of the test, so the forked children
        // inherit the same state.
        noLocks.emplace();
    }
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    SaveData earlier = sampleSave();
    std::string error;
    ASSERT_TRUE(writeHistorySave(slot, "P", earlier, error)) << error;
    ASSERT_TRUE(writeRetrySession(slot, "P", earlier, error)) << error;
    writeThumbnailFile(folder / "s000.kvs", {1, 1, 1});
    const std::vector<uint8_t> earlierSave = readBytes(folder / "s000.kvs");
    const std::vector<uint8_t> earlierRetry = readBytes(folder / "default.kvs");
    // Without this, two empty vectors would also pass as equal in the comparison below.
    ASSERT_FALSE(earlierSave.empty());

    SaveData later = sampleSave();
    later.currentLevel = "C/D.3DG";
    // The new current level needs its own entry to be valid. Its different name is what later
    // tells the new retry file from the earlier one.
    later.levels["C/D.3DG"] = later.levels.at("A/B.3DG");
    enum class Write { history, retry, thumbnail };
    const std::vector<uint8_t> laterThumbnail = {2, 2, 2};
    const auto run = [&](Write write) {
        std::string childError;
        switch (write) {
        case Write::history: writeHistorySave(slot, "P", later, childError); break;
        case Write::retry: writeRetrySession(slot, "P", later, childError); break;
        case Write::thumbnail: writeThumbnailFile(folder / "s000.kvs", laterThumbnail); break;
        }
    };
    const AtomicWriteStep steps[] = {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::flush,
                                     AtomicWriteStep::close,  AtomicWriteStep::move,  AtomicWriteStep::folderFlush};
    for (const Write write : {Write::history, Write::retry, Write::thumbnail}) {
        // Each step of the writer, and for the history the moment before the move to a number.
        for (int at = 0; at <= 6; ++at) {
            // Values 0 to 5 index steps; 6 stands for the history's own hook. That makes 3 x 6 + 1
            // = 19 cases for each parameter.
            if (at == 6 && write != Write::history) {
                continue;
            }
            SCOPED_TRACE(std::to_string(static_cast<int>(write)) + " at " + std::to_string(at));
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ends[0]);
                stopPipe = ends[1];
                if (at < 6) {
                    stopStep = steps[at];
                    atomicWriteTestHook = stopAtStep;
                } else {
                    historyWriteTestHook = stopBeforeNumber;
                }
                run(write);
                ::_exit(3); // the step never came
            }
            ::close(ends[1]);
            char here = 0;
            // Returns 1 once the child stands at its step. Had the child ended first, read would
            // return 0 instead of blocking, because the parent's own write end is closed by now.
            const bool stopped = ::read(ends[0], &here, 1) == 1;
            ::close(ends[0]);
            const std::vector<std::string> whileRunning = entryNames(folder);
            // The writer is alive, so the sweep must count no removal and leave the same names.
            EXPECT_EQ(removeStaleSaveFiles(slot), 0u);
            EXPECT_EQ(entryNames(folder), whileRunning);
            ::kill(child, SIGKILL);
            int status = 0;
            // The child must be reaped before the next sweep: until then a killed process still
            // holds its pid and can look alive to a check by pid. The assertion comes afterwards,
            // so a failure leaves no paused child behind.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            // The next start.
            removeStaleSaveFiles(slot);
            // The same three names in every case: a stopped history writer never reached a number,
            // so there is no s001.kvs.
            EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"default.kvs", "s000.kvs", "s000.tga"}));
            EXPECT_EQ(readBytes(folder / "s000.kvs"), earlierSave);
            // Killed after its rename, a write has put the whole new file in place.
            const bool renamed = at == 5;
            SaveData retry;
            ASSERT_TRUE(readRegularSaveFile(folder / "default.kvs", retry, error)) << error;
            // For the retry write, at 4 (move) the hook comes before the rename and A/B.3DG is
            // still read; at 5 (folderFlush) it is C/D.3DG.
            EXPECT_EQ(retry.currentLevel, renamed && write == Write::retry ? "C/D.3DG" : "A/B.3DG");
            EXPECT_EQ(readBytes(folder / "s000.tga"), (renamed && write == Write::thumbnail
                                                           ? laterThumbnail
                                                           : std::vector<uint8_t>{1, 1, 1}));
            if (renamed) {
                // Put the earlier file back for the next case.
                writeBytes(folder / "default.kvs", earlierRetry);
                writeBytes(folder / "s000.tga", {1, 1, 1});
            }
        }
    }
}

// Bool gives false and true, so the whole test runs twice; the lambda ends the test names in flock
// or noFlock instead of an index.
INSTANTIATE_TEST_SUITE_P(Locks, KilledAtEveryStep, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& locks) { return locks.param ? "flock" : "noFlock"; });

} // namespace
} // namespace kavel
