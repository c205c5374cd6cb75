// The first-run window run whole, headless: the dummy video driver for the import loop and the
// controller, a private Xvfb for the error view. The preparation is a stand-in where it has to be
// slow or fail, the real one otherwise.
#include "import/first_run/first_run_window.h"

#include "first_run_test_support.h"
#include "sample_world/sample_world_dir.h"
#include "writers/rsc_writer.h"

#include <filesystem>
#include <functional>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldDir;

// What the stand-in does in the middle of each attempt (1, 2, ...), on the worker thread.
std::function<void(int)>& duringAttempt() {
    static std::function<void(int)> action;
    return action;
}

int beginAttempt(const ImportProgressCallback& progress) {
    const int attempt = ++fake().attempts;
    fake().finished = false;
    progress({0, "Looking for game resources", 0, 0, 0, 0});
    return attempt;
}

// Reports for a while, then around the action until the window has handled it, then stops as
// asked or succeeds.
bool slowImport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                const ImportProgressCallback& progress) {
    const int attempt = beginAttempt(progress);
    if (reportFor(progress, 150)) {
        return stopCancelled(location, error);
    }
    bool stopped = false;
    if (duringAttempt()) {
        duringAttempt()(attempt);
        stopped = reportUntilEventsTaken(progress);
    } else {
        // Only the window's stop ends the reports.
        stopped = reportFor(progress, static_cast<int>(std::chrono::milliseconds(kWaitLimit).count()));
    }
    if (stopped) {
        sleepMs(100); // the cleanup of partial files
        return stopCancelled(location, error);
    }
    return fakeSucceed(location, error, dataArg);
}

// The first attempt fails after the action, later ones succeed.
bool failingFirstImport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                        const ImportProgressCallback& progress) {
    const int attempt = beginAttempt(progress);
    if (duringAttempt()) {
        duringAttempt()(attempt);
    }
    if (attempt > 1) {
        return fakeSucceed(location, error, dataArg);
    }
    location = {};
    error = kFakeFailure;
    fake().finished = true;
    return false;
}

// Done with its work after its last report; the action comes after that report.
bool finishAfterLastReport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                           const ImportProgressCallback& progress) {
    beginAttempt(progress);
    progress({3, "Selecting game resources", 0, 0, 400, 400});
    duringAttempt()(1);
    // The window handles the action while the work ends, with no report after it.
    waitUntilEventsTaken([] {
        sleepMs(1);
        return true;
    });
    return fakeSucceed(location, error, dataArg);
}

class FirstRunWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVideoDriver("dummy");
        resetFake();
        duringAttempt() = nullptr;
    }
    void TearDown() override { duringAttempt() = nullptr; }

    bool run(std::string& error, DataLocation& location) {
        return prepareDataWithScreen("/media/user/disc/kavel.iso", "/opt/ostra/data", location, error, "");
    }
};

TEST_F(FirstRunWindowTest, DataInPlaceIsReadyAtOnce) {
    const fs::path tree = sampleWorldDir() / "tree";
    ASSERT_TRUE(fs::is_directory(tree));
    DataLocation location;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(prepareDataWithScreen(tree.string(), (tree.parent_path() / "unused-root").string(), location, error,
                                      ""))
        << error;
    EXPECT_TRUE(fs::equivalent(location.resourceDir, tree));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(tree.parent_path() / "unused-root"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(FirstRunWindowTest, FailureReturnsAtOnceWithoutTheErrorViewWhenHeadless) {
    ScopedPreparation seam(failingFirstImport);
    DataLocation location{"stale"};
    std::string error;
    EXPECT_FALSE(run(error, location));
    EXPECT_EQ(error, kFakeFailure);
    EXPECT_EQ(location.resourceDir, "");
    EXPECT_EQ(fake().attempts, 1);
}

TEST_F(FirstRunWindowTest, EveryCancelWaitsForTheWorkerToStop) {
    ScopedPreparation seam(slowImport);
    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"Escape", [] { pushKey(SDLK_ESCAPE); }},
        {"window close", [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"quit", [] {
             SDL_Event event{};
             event.type = SDL_QUIT;
             SDL_PushEvent(&event);
         }},
        {"cancel button", [] { pushClickAtLogical(100, 430); }},
        {"cancel button corner", [] { pushClickAtLogical(40, 420); }},
    };
    for (const auto& [name, cancel] : cancels) {
        resetFake();
        duringAttempt() = [&cancel = cancel](int) { cancel(); };
        DataLocation location;
        std::string error;
        EXPECT_FALSE(run(error, location)) << name;
        EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.") << name;
        EXPECT_TRUE(fake().sawCancel) << name;
        EXPECT_TRUE(fake().finished) << name;
        EXPECT_EQ(fake().attempts, 1) << name;
    }
}

TEST_F(FirstRunWindowTest, ClicksOutsideTheCancelButtonAndConfirmKeysDoNothingWhileImporting) {
    ScopedPreparation seam(slowImport);
    duringAttempt() = [](int) {
        pushClickAtLogical(300, 430); // the retry button of the error view
        pushClickAtLogical(280, 430);
        pushClickAtLogical(100, 460);
        pushClickAtLogical(500, 440); // the exit button of the error view
        pushKey(SDLK_RETURN);
        pushKey(SDLK_KP_ENTER);
    };
    DataLocation location;
    std::string error;
    EXPECT_TRUE(run(error, location)) << error;
    EXPECT_EQ(location.resourceDir, "/media/user/disc/kavel.iso");
    EXPECT_FALSE(fake().sawCancel);
}

TEST_F(FirstRunWindowTest, CancelAfterTheLastReportStillReturnsFalseWithTheCancelMessage) {
    ScopedPreparation seam(finishAfterLastReport);
    duringAttempt() = [](int) { pushKey(SDLK_ESCAPE); };
    DataLocation location;
    std::string error;
    EXPECT_FALSE(run(error, location));
    EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.");
    EXPECT_TRUE(fake().finished);
}

// The first attempt's worker started before the window: the window takes it over whatever state
// it is in, and a start that fails before the window stops it.
TEST_F(FirstRunWindowTest, WorkerStartedBeforeTheWindow) {
    {
        SCOPED_TRACE("ready before the first frame");
        ScopedPreparation seam(scriptedImport);
        std::unique_ptr<FirstRunJob> job = startFirstRunWorker("/media/user/disc/kavel.iso", "/opt/ostra/data");
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(waitUntilDone(job->attempt));
        DataLocation location{"stale"};
        std::string error = "stale";
        EXPECT_TRUE(prepareDataWithScreen("/media/user/disc/kavel.iso", "/opt/ostra/data", location, error, "",
                                          std::move(job)));
        EXPECT_EQ(location.resourceDir, "/media/user/disc/kavel.iso");
        EXPECT_EQ(error, "");
        EXPECT_EQ(fake().attempts, 1);
    }
    {
        SCOPED_TRACE("failed before the first frame");
        resetFake();
        ScopedPreparation seam(failingFirstImport);
        std::unique_ptr<FirstRunJob> job = startFirstRunWorker("x", "y");
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(waitUntilDone(job->attempt));
        DataLocation location{"stale"};
        std::string error;
        EXPECT_FALSE(prepareDataWithScreen("x", "y", location, error, "", std::move(job)));
        EXPECT_EQ(error, kFakeFailure);
        EXPECT_EQ(location.resourceDir, "");
        EXPECT_EQ(fake().attempts, 1);
    }
    {
        // The key comes after 150 ms of reports, once the window takes events.
        SCOPED_TRACE("still running when the window opens, then cancelled");
        resetFake();
        ScopedPreparation seam(slowImport);
        duringAttempt() = [](int) { pushWhenQueueRuns(keyEvent(SDLK_ESCAPE)); };
        std::unique_ptr<FirstRunJob> job = startFirstRunWorker("x", "y");
        ASSERT_NE(job, nullptr);
        DataLocation location;
        std::string error;
        EXPECT_FALSE(prepareDataWithScreen("x", "y", location, error, "", std::move(job)));
        EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.");
        EXPECT_TRUE(fake().sawCancel);
        EXPECT_TRUE(fake().finished);
        EXPECT_EQ(fake().attempts, 1);
        duringAttempt() = nullptr;
    }
    {
        SCOPED_TRACE("video fails while it runs");
        resetFake();
        ScopedPreparation seam(slowImport);
        useVideoDriver("no-such-driver");
        std::unique_ptr<FirstRunJob> job = startFirstRunWorker("x", "y");
        ASSERT_NE(job, nullptr);
        DataLocation location{"kept"};
        std::string error;
        EXPECT_FALSE(prepareDataWithScreen("x", "y", location, error, "", std::move(job)));
        EXPECT_NE(error.find("no-such-driver"), std::string::npos) << error;
        EXPECT_EQ(location.resourceDir, "kept");
        // Stopped as a cancel stops it, and joined before the call returned.
        EXPECT_TRUE(fake().sawCancel);
        EXPECT_TRUE(fake().finished);
        EXPECT_EQ(fake().attempts, 1);
    }
}

constexpr const char* kMapping = "03000000de280000ff11000001000000,Test Pad,a:b0,b:b1,platform:Linux,\n"
                                 "not a mapping\n";

TEST_F(FirstRunWindowTest, ControllerMappingFileIsReadBeforeTheWindow) {
    ScopedTempDir dir("first-run-map");
    DataLocation location;
    std::string error;
    // A file that cannot be read is named with the system's reason, as a mapping fault.
    const struct {
        fs::path path;
        const char* reason;
    } unreadable[] = {{dir / "missing.txt", "No such file or directory"}, {dir.path, "Is a directory"}};
    for (const auto& c : unreadable) {
        EXPECT_FALSE(prepareDataWithScreen("x", "y", location, error, c.path));
        EXPECT_EQ(error, "Controller mapping failed: " + c.path.string() + ": " + c.reason);
    }

    // A file that reads is used; lines of other platforms or that do not parse are skipped.
    writeBinaryFile(dir.path / "map.txt",
                    std::vector<uint8_t>(kMapping, kMapping + std::char_traits<char>::length(kMapping)));
    ScopedPreparation seam(failingFirstImport);
    error.clear();
    EXPECT_FALSE(prepareDataWithScreen("x", "y", location, error, dir / "map.txt"));
    EXPECT_EQ(error, kFakeFailure);
    EXPECT_EQ(fake().attempts, 1);
}

TEST_F(FirstRunWindowTest, RealImportOfTheSampleDiscAndASecondStartThatCopiesNothing) {
    static std::atomic<int> copyReports{0};
    ScopedPreparation seam([](const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                              std::string& error, const ImportProgressCallback& progress) {
        return prepareData(dataArg, importRoot, location, error, [&progress](const ImportProgress& report) {
            if (report.phase == 1) {
                ++copyReports;
            }
            return progress(report);
        });
    });
    ScopedTempDir exe("first-run-import");
    for (const fs::directory_entry& entry : fs::directory_iterator(sampleWorldDir() / "disc-iso")) {
        fs::copy(entry.path(), exe.path / entry.path().filename());
    }
    DataLocation first;
    std::string error;
    ASSERT_TRUE(prepareDataWithScreen(exe.path.string(), exe / "data", first, error, "")) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::path(first.resourceDir) / "kv-data.rsc"));
    EXPECT_GT(copyReports.load(), 0);

    copyReports = 0;
    DataLocation second;
    ASSERT_TRUE(prepareDataWithScreen(exe.path.string(), exe / "data", second, error, "")) << error;
    EXPECT_EQ(second.resourceDir, first.resourceDir);
    EXPECT_EQ(copyReports.load(), 0);
}

} // namespace
} // namespace kavel
