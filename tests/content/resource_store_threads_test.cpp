/*
 * Checks that one opened ResourceStore returns the right bytes while several threads read through
 * it at once. The test writes an archive and some loose files to a temporary directory, opens the
 * store once, then starts threads that use it by reference. Expected contents are recomputed from
 * the index, so the workers meet only in the store and two atomic counters.
 */
#include "content/resource_store.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

std::vector<uint8_t> entryBytes(size_t index) {
    // Lengths differ by index, and the i >> 8 term stops the pattern from repeating every 256
    // bytes, so a block taken from the wrong place shows up.
    std::vector<uint8_t> bytes(4096 + index * 331);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + index * 17 + (i >> 8));
    }
    return bytes;
}

TEST(ResourceStoreThreadsTest, ThreadsReadOneArchiveAndLooseFilesAtOnce) {
    constexpr size_t kEntries = 24;
    constexpr size_t kLooseFiles = 4;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;

    ScopedTempDir dir("store-threads");
    std::vector<RscWriterEntry> entries;
    for (size_t i = 0; i < kEntries; ++i) {
        entries.push_back({"COMMON\\DATA\\E" + std::to_string(i) + ".BIN", 0, entryBytes(i)});
    }
    ASSERT_TRUE(writeBinaryFile(dir / "kv-data.rsc", writeRscArchive(entries)));
    for (size_t i = 0; i < kLooseFiles; ++i) {
        ASSERT_TRUE(writeBinaryFile(dir / ("loose/l" + std::to_string(i) + ".bin"), entryBytes(100 + i)));
    }
    ResourceStore store;
    ASSERT_TRUE(store.open(dir.path.string())) << store.error;

    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out;
            for (int round = 0; round < kRounds; ++round) {
                // Each thread walks the entries from its own starting point so the reads interleave.
                for (size_t k = 0; k < kEntries; ++k) {
                    // The threads start at entries 0, 5, 10 and 15. The request drops the COMMON
                    // prefix and changes case and slashes.
                    const size_t i = (k + static_cast<size_t>(t) * 5) % kEntries;
                    if (!store.read("data/e" + std::to_string(i) + ".bin", out) || out != entryBytes(i)) {
                        ++failures;
                    }
                    ++reads;
                }
                const size_t j = static_cast<size_t>(round + t) % kLooseFiles;
                if (!store.read("LOOSE\\L" + std::to_string(j) + ".BIN", out) || out != entryBytes(100 + j)) {
                    ++failures;
                }
                ++reads;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 4 threads times 20 rounds times 25 reads gives 2000.
    EXPECT_EQ(reads.load(), kThreads * kRounds * static_cast<int>(kEntries + 1));
}

} // namespace
} // namespace kavel
