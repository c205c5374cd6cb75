// prepareData on a worker thread, as the first-run window runs it: the callback copies each
// report under a mutex and answers an atomic cancel flag that the main thread sets.
#include "import/prepare_data.h"

#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        if (!window.ok) {
            EXPECT_EQ(window.error, "Import cancelled. Your original disc image was not changed.");
        }
    }
    Window window;
    std::thread worker;
    window.start(worker, cue, exe.path / "data");
    while (!window.done) {
        std::lock_guard lock(window.mutex);
        EXPECT_LE(window.shown.overallDone, window.shown.overallTotal);
    }
    worker.join();
    ASSERT_TRUE(window.ok) << window.error;
    EXPECT_GT(window.reports, 10u);
    EXPECT_EQ(window.shown.overallDone, window.shown.overallTotal);
}

} // namespace
} // namespace kavel
