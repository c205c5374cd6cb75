/*
 * Checks that an import folder serves one process at a time and that its lock file has to be a
 * plain file. Most attempts go through thrownBy, whose result is compared with the expected
 * message, or with an empty string where the lock should be granted. Attempts against a held lock
 * run in a forked child, so that they come from a second process.
 */
#include "import/import_lock.h"

#include "support/thrown_by.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

constexpr const char* kHeld =
    "Game files are being prepared by another launcher, or the import folder is not writable. Close it, then Retry.";

using test::thrownBy;

// Runs action in a forked child; its exit code is 0 when the message matched.
int inChild(const std::filesystem::path& root, const std::string& expected) {
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit ends the child here, so it neither runs the remaining tests nor flushes output
        // buffers copied from the parent.
        const std::string error = thrownBy([&] { ImportLock lock = acquireImportLock(root); });
        ::_exit(error == expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 2 stands for a child ended by a signal, apart from 1 for a wrong message.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(ImportLockTest, SecondProcessRefusedUntilRelease) {
    ScopedTempDir root("lock");
    {
        ImportLock lock = acquireImportLock(root.path);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(inChild(root.path, kHeld), 0);
        ImportLock moved = std::move(lock);
        EXPECT_FALSE(lock.held());
        // Still refused: the move handed the lock over without releasing it.
        EXPECT_EQ(inChild(root.path, kHeld), 0);
    }
    EXPECT_EQ(inChild(root.path, ""), 0);
    // The file stays and is reused, whatever it holds.
    ASSERT_TRUE(std::filesystem::is_regular_file(root.path / ".import.lock"));
    ASSERT_TRUE(writeBinaryFile(root.path / ".import.lock", std::vector<uint8_t>(10, 'x')));
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path); }), "");
}

TEST(ImportLockTest, OnlyAPlainFileServes) {
    ScopedTempDir root("lock");
    ASSERT_TRUE(writeBinaryFile(root.path / "target", {}));
    std::filesystem::create_symlink(root.path / "target", root.path / ".import.lock");
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path); }), "Import lock is not a regular file");
    std::filesystem::remove(root.path / ".import.lock");
    std::filesystem::create_symlink(root.path / "absent", root.path / ".import.lock");
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path); }), "Import lock is not a regular file");
    // The dangling link was not followed to create its target.
    EXPECT_FALSE(std::filesystem::exists(root.path / "absent"));
    std::filesystem::remove(root.path / ".import.lock");
    std::filesystem::create_directory(root.path / ".import.lock");
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path); }), "Import lock is not a regular file");
    std::filesystem::remove(root.path / ".import.lock");
    // Opening a FIFO can block until a peer arrives, so this attempt must also return.
    ASSERT_EQ(::mkfifo((root.path / ".import.lock").c_str(), 0600), 0);
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path); }), "Import lock is not a regular file");
    EXPECT_EQ(thrownBy([&] { acquireImportLock(root.path / "missing"); }), kHeld);
}

} // namespace
} // namespace kavel
