// prepareData on a worker thread, as the first-run window runs it: the callback copies each
// report under a mutex and answers an atomic cancel flag that the main thread sets. The import's
// own helpers (hashing and flushing) are joined before it returns, cancelled or not.
#include "import/background_hasher.h"
#include "import/prepare_data.h"

#include "process_threads.h"

#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace kavel {
namespace {

struct Window {
    std::mutex mutex;
    ImportProgress shown;
    size_t reports = 0;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool ok = false;
    std::string error;
    DataLocation location;

    void start(std::thread& worker, const std::filesystem::path& data, const std::filesystem::path& root) {
        worker = std::thread([this, data, root] {
            ok = prepareData(data.string(), root.string(), location, error, [this](const ImportProgress& p) {
                std::lock_guard lock(mutex);
                shown = p;
                ++reports;
                return !cancel.load();
            });
            done = true;
        });
    }
};

TEST(PrepareDataThreadsTest, WorkerReportsWhileTheMainThreadWatchesAndCancels) {
    ScopedTempDir exe("threads");
    const std::filesystem::path cue = writeGameDiscBinCue(exe.path, makeGameDiscFiles(300000, 3, 200));
    const size_t idle = test::baselineThreadCount();
    {
        Window window;
        std::thread worker;
        window.start(worker, cue, exe.path / "data");
        // The main thread redraws until the worker is through copying, then cancels.
        for (bool copying = false; !window.done && !copying;) {
            {
                std::lock_guard lock(window.mutex);
                copying = window.shown.phase == 2;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        window.cancel = true;
        worker.join();
        EXPECT_LE(test::threadCountSettledAt(idle), idle);
        if (!window.ok) {
            EXPECT_EQ(window.error, "Import cancelled. Your original disc image was not changed.");
        }
    }
    // A whole import of its own: the first may have finished before its cancel came, and an
    // import into that folder would find nothing left to copy.
    Window window;
    std::thread worker;
    window.start(worker, cue, exe.path / "whole");
    while (!window.done) {
        std::lock_guard lock(window.mutex);
        EXPECT_LE(window.shown.overallDone, window.shown.overallTotal);
    }
    worker.join();
    EXPECT_LE(test::threadCountSettledAt(idle), idle);
    ASSERT_TRUE(window.ok) << window.error;
    EXPECT_GT(window.reports, 10u);
    EXPECT_EQ(window.shown.overallDone, window.shown.overallTotal);
}

// Each hasher joins its helpers when it ends, busy or not.
TEST(PrepareDataThreadsTest, EachHasherJoinsItsHelpers) {
    ScopedTempDir dir("hasher");
    const std::filesystem::path file = dir.path / "file.bin";
    std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'k');
    const size_t idle = test::baselineThreadCount();
    for (int round = 0; round < 5; ++round) {
        {
            BackgroundHasher hasher(3);
            EXPECT_EQ(test::processThreadCount(), idle + hasher.helpers.size()) << round;
            if (round % 2 == 1) {
                hasher.submit(file);
            }
        }
        EXPECT_LE(test::threadCountSettledAt(idle), idle) << round;
    }
}

} // namespace
} // namespace kavel
