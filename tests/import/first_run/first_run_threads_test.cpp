// The first-run window's worker reporting as fast as it can while the window copies the progress
// every frame and asks it to stop; run under ThreadSanitizer too.
#include "import/first_run/first_run_window.h"

#include "first_run_test_support.h"
#include "process_threads.h"

namespace kavel {
namespace {

std::atomic<int> cancelAfter{0};

// Changes every field of the report each time, the label's length too, until asked to stop.
bool floodingImport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                    const ImportProgressCallback& progress) {
    ++fake().attempts;
    const std::string names[] = {"kv-data.rsc", "Kv-slide.rsc", "Track 02 of 7 (music/track02.wav)"};
    for (uint64_t n = 0; n < 50000000; ++n) {
        if (n == static_cast<uint64_t>(cancelAfter.load())) {
            pushKey(SDLK_ESCAPE);
        }
        const ImportProgress report{static_cast<uint32_t>(n % 4), names[n % 3], n, n + 1, n, 2 * n + 1};
        if (!progress(report)) {
            fake().sawCancel = true;
            return stopCancelled(location, error);
        }
    }
    return fakeSucceed(location, error, dataArg);
}

TEST(FirstRunThreadsTest, FloodOfReportsWhileTheWindowDrawsAndCancels) {
    useVideoDriver("dummy");
    ScopedPreparation seam(floodingImport);
    for (int afterReports : {0, 2000, 20000}) {
        resetFake();
        cancelAfter = afterReports;
        DataLocation location;
        std::string error;
        EXPECT_FALSE(prepareDataWithScreen("kavel.iso", "data", location, error, ""));
        EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.");
        EXPECT_TRUE(fake().sawCancel);
        EXPECT_TRUE(fake().finished);
        EXPECT_EQ(fake().attempts, 1);
    }
}

// A worker started before the window, still reporting when the window takes it over and waits
// between frames for it to finish.
TEST(FirstRunThreadsTest, WorkerStartedBeforeTheWindowIsTakenOverWhileItReports) {
    useVideoDriver("dummy");
    ScopedPreparation seam([](const std::string& dataArg, const std::string&, DataLocation& location,
                              std::string& error, const ImportProgressCallback& progress) {
        ++fake().attempts;
        for (uint64_t n = 0; n < 200000; ++n) {
            if (!progress({1, "kv-data.rsc", n, 200000, n, 400000})) {
                return stopCancelled(location, error);
            }
        }
        return fakeSucceed(location, error, dataArg);
    });
    resetFake();
    DataLocation location;
    std::string error;
    EXPECT_TRUE(
        prepareDataWithScreen("kavel.iso", "data", location, error, "", startFirstRunWorker("kavel.iso", "data")));
    EXPECT_EQ(location.resourceDir, "kavel.iso");
    EXPECT_EQ(fake().attempts, 1);
}

// A job ended while its worker still runs asks the worker to stop and joins it: five starts and
// ends leave the process with the threads it had.
TEST(FirstRunThreadsTest, EachJobJoinsItsWorkerWhenItEnds) {
    ScopedPreparation seam([](const std::string&, const std::string&, DataLocation& location, std::string& error,
                              const ImportProgressCallback& progress) {
        for (uint64_t n = 0; progress({1, "kv-data.rsc", n, 0, n, 0}); ++n) {
            std::this_thread::yield();
        }
        return stopCancelled(location, error);
    });
    const size_t idle = test::baselineThreadCount();
    for (int round = 0; round < 5; ++round) {
        {
            const std::unique_ptr<FirstRunJob> job = startFirstRunWorker("kavel.iso", "data");
            ASSERT_NE(job, nullptr);
            EXPECT_EQ(test::processThreadCount(), idle + 1) << round;
        }
        EXPECT_LE(test::threadCountSettledAt(idle), idle) << round;
    }
}

TEST(FirstRunThreadsTest, CallbackCopiesEveryFieldAndAnswersTheCancelFlag) {
    FirstRunAttempt attempt;
    const ImportProgress report{2, "Track 03 of 7", 5, 9, 40, 80};
    EXPECT_TRUE(onImportProgress(attempt, report));
    EXPECT_EQ(attempt.progress.phase, 2u);
    EXPECT_EQ(attempt.progress.label, "Track 03 of 7");
    EXPECT_EQ(attempt.progress.done, 5u);
    EXPECT_EQ(attempt.progress.total, 9u);
    EXPECT_EQ(attempt.progress.overallDone, 40u);
    EXPECT_EQ(attempt.progress.overallTotal, 80u);
    attempt.cancel = true;
    EXPECT_FALSE(onImportProgress(attempt, report));

    // The worker body sets done last, after the result, location and error it writes.
    ScopedPreparation seam([](const std::string& dataArg, const std::string&, DataLocation& location,
                              std::string& error, const ImportProgressCallback& progress) {
        return progress({1, "x", 1, 2, 1, 2}) && fakeSucceed(location, error, dataArg);
    });
    FirstRunAttempt fresh;
    DataLocation location;
    std::string error;
    std::thread worker(importWorkerMain, std::ref(fresh), "disc.iso", "data", std::ref(location), std::ref(error));
    while (!fresh.done.load()) {
        std::lock_guard lock(fresh.mutex);
        EXPECT_LE(fresh.progress.done, 1u);
    }
    worker.join();
    EXPECT_TRUE(fresh.result);
    EXPECT_EQ(location.resourceDir, "disc.iso");
}

} // namespace
} // namespace kavel
