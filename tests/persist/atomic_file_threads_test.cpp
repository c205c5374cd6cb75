/*
 * Lets several threads write the same target at once and checks that it ends with the whole
 * content of the write renamed last and that no temporary remains. Each thread puts its write's
 * number in a thread-local, and the hook, which runs on the writing thread, copies it to a shared
 * variable under a lock held from the move step to the folder flush.
 */
#include "persist/atomic_file.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Each rename runs between the seam's move and folder-flush calls; holding a lock across them
// orders the renames, so the test knows which write came last.
std::mutex renameOrder;
// Changed under renameOrder while the threads run, and read without it after they are joined.
int lastRenamed = -1;
thread_local int currentWrite = -1;

int orderingHook(AtomicWriteStep step, const std::string&, size_t) {
    if (step == AtomicWriteStep::move) {
        renameOrder.lock();
        lastRenamed = currentWrite;
    } else if (step == AtomicWriteStep::folderFlush) {
        renameOrder.unlock();
    }
    return 0;
}

std::vector<uint8_t> contentOf(int write) {
    // Each write has its own length, 4096 bytes for write 0 and 12729 for write 89, so content
    // from two writes cannot pass as one.
    std::vector<uint8_t> bytes(4096 + static_cast<size_t>(write) * 97);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i + static_cast<size_t>(write) * 31);
    }
    return bytes;
}

TEST(AtomicFileThreadsTest, LastRenameWinsAndNoTemporaryRemains) {
    ScopedTempDir dir("atomic-threads");
    const fs::path target = dir.path / "options.cfg";
    constexpr int kThreads = 6;
    constexpr int kWritesEach = 15;
    atomicWriteTestHook = orderingHook;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWritesEach; ++i) {
                // Numbers the writes 0 to 89 without overlap: thread 2 at i = 3 is write 33.
                currentWrite = t * kWritesEach + i;
                std::string error;
                if (!writeFileAtomically(target, contentOf(currentWrite), error)) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    atomicWriteTestHook = nullptr;

    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    ASSERT_GE(lastRenamed, 0);
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(now == contentOf(lastRenamed));
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        EXPECT_EQ(entry.path().filename(), "options.cfg");
    }
}

} // namespace
} // namespace kavel
