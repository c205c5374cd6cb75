// The error view of the first-run window on a private Xvfb (the headless drivers skip it): retry
// by key, button or controller, exit by key, button, controller or closing the window.
#include "import/first_run/first_run_window.h"

#include "first_run_test_support.h"

#include <memory>

// The GL driver of the X server's renderer is unloaded with its allocations still held, where no
// leak report can name it: the dummy-driver programs check leaks.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace kavel {
namespace {

// The first attempt fails after a click where the retry button will be; later ones succeed.
bool failingFirstImport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                        const ImportProgressCallback& progress) {
    if (++fake().attempts > 1) {
        return fakeSucceed(location, error, dataArg);
    }
    pushClickAtLogical(300, 430);
    if (reportFor(progress, 150)) {
        return stopCancelled(location, error);
    }
    location = {};
    error = kFakeFailure;
    fake().finished = true;
    return false;
}

// Closes the window if the error view did not answer the action in time, so that a fault fails the
// test instead of hanging it.
void expectAnswer(const std::atomic<bool>& returned) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        sleepMs(10);
    }
    if (!returned) {
        ADD_FAILURE() << "the error view did not answer";
        pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    }
}

// Runs action on a thread of its own once the first attempt has failed and the error view takes
// input.
struct ErrorViewDriver {
    ScopedErrorViewCount count;
    std::atomic<bool> returned{false};
    std::thread thread;

    explicit ErrorViewDriver(std::function<void()> action)
        : thread([this, action = std::move(action)] {
              if (!waitForErrorView(1, [this] { return returned.load(); })) {
                  if (!returned) {
                      ADD_FAILURE() << "the error view did not come";
                      pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
                  }
                  return;
              }
              action();
              expectAnswer(returned);
          }) {}
    ~ErrorViewDriver() {
        returned = true;
        thread.join();
    }
    ErrorViewDriver(const ErrorViewDriver&) = delete;
    ErrorViewDriver& operator=(const ErrorViewDriver&) = delete;
};

class FirstRunErrorViewTest : public ::testing::Test {
protected:
    std::unique_ptr<PrivateXServer> xserver;

    void SetUp() override {
        xserver = std::make_unique<PrivateXServer>();
        if (!xserver->running()) {
            GTEST_SKIP() << "Xvfb did not start";
        }
        useVideoDriver("x11");
    }

    // One window whose first attempt fails; action runs in its error view.
    bool run(std::string& error, std::function<void()> action) {
        resetFake();
        ScopedPreparation seam(failingFirstImport);
        DataLocation location;
        bool ready = false;
        {
            ErrorViewDriver driver(std::move(action));
            ready = prepareDataWithScreen("kavel.iso", "data", location, error, "");
            driver.returned = true;
        }
        EXPECT_EQ(location.resourceDir, ready ? "kavel.iso" : "");
        return ready;
    }
};

TEST_F(FirstRunErrorViewTest, RetryStartsAFreshAttemptAndExitReturnsTheFailure) {
    struct Case {
        const char* name;
        std::function<void()> action;
        bool retries;
    };
    const Case cases[] = {
        {"Return", [] { pushKey(SDLK_RETURN); }, true},
        {"keypad Enter", [] { pushKey(SDLK_KP_ENTER); }, true},
        {"retry button where the import had none", [] { pushClickAtLogical(300, 430); }, true},
        {"retry button corner", [] { pushClickAtLogical(339, 459); }, true},
        {"Escape", [] { pushKey(SDLK_ESCAPE); }, false},
        {"window close", [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, false},
        {"exit button", [] { pushClickAtLogical(400, 420); }, false},
        {"exit button corner", [] { pushClickAtLogical(599, 459); }, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ready = run(error, c.action);
        EXPECT_EQ(ready, c.retries) << c.name;
        EXPECT_EQ(fake().attempts, c.retries ? 2 : 1) << c.name;
        EXPECT_EQ(error, c.retries ? "" : kFakeFailure) << c.name;
        EXPECT_FALSE(fake().sawCancel) << c.name;
    }
}

TEST_F(FirstRunErrorViewTest, ClicksBesideTheButtonsAndOtherKeysDoNothing) {
    std::string error;
    const bool ready = run(error, [] {
        pushClickAtLogical(370, 440);
        pushClickAtLogical(30, 440);
        pushClickAtLogical(300, 461);
        pushKey(SDLK_SPACE);
        sleepMs(300);
        EXPECT_EQ(fake().attempts, 1);
        pushKey(SDLK_ESCAPE);
    });
    EXPECT_FALSE(ready);
    EXPECT_EQ(fake().attempts, 1);
}

TEST_F(FirstRunErrorViewTest, ControllerARetriesOnceReleasedAfterFocusReturnsAndBExits) {
    VirtualController pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    std::atomic<int> attemptsWhileHeld{-1};
    std::string error;
    const bool ready = run(error, [&] {
        // Each change waits until the window's event pump has taken it, so that its event
        // lands in the queue between the pushed ones.
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        pad.press(SDL_CONTROLLER_BUTTON_X, true);
        pad.press(SDL_CONTROLLER_BUTTON_A, true); // unfocused: ignored
        pad.press(SDL_CONTROLLER_BUTTON_A, false);
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); // X still held: A waits for its release
        pad.press(SDL_CONTROLLER_BUTTON_A, true);
        sleepMs(300);
        attemptsWhileHeld = fake().attempts.load();
        pad.press(SDL_CONTROLLER_BUTTON_A, false);
        pad.press(SDL_CONTROLLER_BUTTON_X, false);
        pad.press(SDL_CONTROLLER_BUTTON_A, true);
    });
    pad.setButton(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(ready);
    EXPECT_EQ(attemptsWhileHeld, 1);
    EXPECT_EQ(fake().attempts, 2);

    const bool exited = !run(error, [&] { pad.setButton(SDL_CONTROLLER_BUTTON_B, true); });
    pad.setButton(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_TRUE(exited);
    EXPECT_EQ(fake().attempts, 1);
    EXPECT_EQ(error, kFakeFailure);
}

// The first attempt ran and failed before the window opened: the window draws its first frame,
// shows the error view at once, and Return starts a fresh attempt in the window.
TEST_F(FirstRunErrorViewTest, RetryAfterTheWorkerStartedBeforeTheWindowFailed) {
    resetFake();
    ScopedPreparation seam(failingFirstImport);
    std::unique_ptr<FirstRunJob> job = startFirstRunWorker("kavel.iso", "data");
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(waitUntilDone(job->attempt));
    ScopedErrorViewCount count;
    std::atomic<bool> returned{false};
    std::thread driver([&returned] {
        if (!waitForErrorView(1, [&returned] { return returned.load(); })) {
            return;
        }
        pushKey(SDLK_RETURN);
        expectAnswer(returned);
    });
    DataLocation location;
    std::string error;
    const bool ready = prepareDataWithScreen("kavel.iso", "data", location, error, "", std::move(job));
    returned = true;
    driver.join();
    EXPECT_TRUE(ready) << error;
    EXPECT_EQ(fake().attempts, 2);
    EXPECT_EQ(location.resourceDir, "kavel.iso");
    EXPECT_EQ(error, "");
}

} // namespace
} // namespace kavel
