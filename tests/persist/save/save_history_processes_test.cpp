// History saves from several processes at once, and from a writer killed at any moment.

#include "persist/atomic_file.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

SaveData sampleSave() {
    SaveData save;
    save.currentLevel = "A/B.3DG";
    save.levels["A/B.3DG"].world.statusText = std::string(20000, 'x'); // several write chunks' worth
    return save;
}

// Every history file present decodes; no file of a writer is left but the history and its pictures.
void expectOnlyWholeSaves(const std::filesystem::path& folder, bool leftoversAllowed) {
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

std::set<uint64_t> historyNumbers(const std::filesystem::path& folder) {
    std::set<uint64_t> numbers;
    for (const HistoryFileEntry& entry : listHistoryFiles(folder)) {
        numbers.insert(entry.number);
    }
    return numbers;
}

TEST(HistoryProcesses, ConcurrentWritersAllSucceedWithDistinctNumbers) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    constexpr int kWriters = 6;
    constexpr int kSavesEach = 4;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            const bool released = ::read(start[0], &go, 1) == 0; // the parent closing the pipe starts all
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
            EXPECT_TRUE(names.insert(name).second) << "written twice: " << name;
        }
    }
    EXPECT_EQ(names.size(), size_t{kWriters * kSavesEach});
    const std::set<uint64_t> numbers = historyNumbers(folder);
    ASSERT_FALSE(numbers.empty());
    const uint64_t newest = *numbers.rbegin();
    EXPECT_EQ(newest, uint64_t{kWriters * kSavesEach - 1});
    for (uint64_t n = newest - 6; n <= newest; ++n) {
        EXPECT_TRUE(numbers.contains(n)) << n;
    }
    expectOnlyWholeSaves(folder, false);
}

// The step at which the next child kills itself, and which step it is.
AtomicWriteStep killStep = AtomicWriteStep::create;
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
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(HistoryProcesses, AWriterKilledAtAnyStepLeavesOnlyWholeSaves) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    std::string error;
    ASSERT_TRUE(writeHistorySave(slot, "P", sampleSave(), error)) << error;
    for (const AtomicWriteStep step : {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::flush,
                                       AtomicWriteStep::close, AtomicWriteStep::move, AtomicWriteStep::folderFlush}) {
        SCOPED_TRACE(int(step));
        killStep = step;
        inKilledChild([&] {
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
    EXPECT_EQ(historyNumbers(folder), std::set<uint64_t>{0});

    // Killed at random moments of a writing loop.
    std::mt19937 random(42);
    for (int run = 0; run < 12; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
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
    EXPECT_LE(historyNumbers(folder).size(), 7u);
}

} // namespace
} // namespace kavel
