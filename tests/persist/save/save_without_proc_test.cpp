// Saving where no /proc is mounted, as in a chroot or a minimal container: the history, the retry
// session, the thumbnail and the start-up sweep work on held folders alone.

#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

// Runs body in a child whose mount namespace has no /proc. The child's report comes back, or
// the reason why such a namespace could not be made, prefixed with "skip: ".
std::string reportWithoutProc(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "skip: no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "skip: no fork";
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string report;
        // Private first, so that unmounting /proc here never reaches the rest of the machine.
        if (::unshare(CLONE_NEWNS) != 0) {
            report = std::string("skip: cannot make a mount namespace: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            report = std::string("skip: cannot make the mounts private: ") + std::strerror(errno);
        } else {
            while (::umount2("/proc", MNT_DETACH) == 0) {
            }
            report = ::access("/proc/self/fd", F_OK) == 0 ? "skip: /proc is still there" : body();
        }
        const ssize_t sent = ::write(pipeEnds[1], report.data(), report.size());
        ::_exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "the child failed";
}

TEST(SavesWithoutProc, HistoryRetryThumbnailAndSweepUseHeldFolders) {
    TempFolder temp;
    const std::filesystem::path slot = temp.root / "slot1.kvs";
    const std::filesystem::path folder = historyFolderPath(slot, "P");
    SaveData save;
    save.currentLevel = "A/B.3DG";
    save.levels["A/B.3DG"].world.statusText = "held";
    // A writer that died and left its files.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::string stale = ".pending-" + std::to_string(gone) + "-1";

    const std::string report = reportWithoutProc([&]() -> std::string {
        std::string error;
        const auto written = writeHistorySave(slot, "P", save, error);
        if (!written) {
            return "history: " + error;
        }
        writeThumbnailFile(*written, {1, 2, 3});
        if (!writeRetrySession(slot, "P", save, error)) {
            return "retry: " + error;
        }
        SaveData loaded;
        if (!loadRetrySession(slot, "P", loaded, error)) {
            return "retry load: " + error;
        }
        writeBytes(folder / stale, {1});
        writeBytes(folder / ("default.kvs.tmp." + std::to_string(gone) + ".4"), {1});
        return "swept " + std::to_string(removeStaleSaveFiles(slot));
    });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << report.substr(6);
    }
    EXPECT_EQ(report, "swept 2");
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{"default.kvs", "s000.kvs", "s000.tga"}));
    EXPECT_EQ(readBytes(folder / "s000.tga"), (std::vector<uint8_t>{1, 2, 3}));
    SaveData out;
    std::string error;
    ASSERT_TRUE(readRegularSaveFile(folder / "s000.kvs", out, error)) << error;
    EXPECT_EQ(out.levels.at("A/B.3DG").world.statusText, "held");
    ASSERT_TRUE(readRegularSaveFile(folder / "default.kvs", out, error)) << error;
}

} // namespace
} // namespace kavel
