#pragma once

// What the first-run window's tests share: a private X server, the video driver choice, the
// virtual controllers, event injection and a stand-in preparation behind the window's seam.

#include "import/first_run/first_run_window.h"
#include "import/first_run/private_x_server.h"
#include "support/wait_until.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kavel {

inline void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline void useVideoDriver(const char* driver) {
    ::setenv("SDL_VIDEODRIVER", driver, 1);
    // Without window focus SDL drops controller input unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

// Sets the window's preparation for one test and clears it again.
struct ScopedPreparation {
    explicit ScopedPreparation(FirstRunPreparation preparation) { firstRunPreparationForTests = preparation; }
    ~ScopedPreparation() { firstRunPreparationForTests = nullptr; }
    ScopedPreparation(const ScopedPreparation&) = delete;
    ScopedPreparation& operator=(const ScopedPreparation&) = delete;
};

using test::kWaitLimit;

// Pushes once the window's event queue runs: a worker started before the window may act while
// the window still opens.
inline void pushWhenQueueRuns(SDL_Event event) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (SDL_PushEvent(&event) < 0 && std::chrono::steady_clock::now() < deadline) {
        sleepMs(1);
    }
}

// Events as SDL delivers them to the window; window coordinates of an 800 x 600 window over the
// 640 x 480 logical space.
inline SDL_Event keyEvent(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

inline void pushKey(SDL_Keycode key) {
    SDL_Event event = keyEvent(key);
    SDL_PushEvent(&event);
}

inline void pushWindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&event);
}

inline void pushClickAtLogical(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_RELEASED;
    event.button.x = x * 5 / 4;
    event.button.y = y * 5 / 4;
    SDL_PushEvent(&event);
}

// A virtual game controller; the joystick subsystem stays up while it lives.
struct VirtualController {
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;

    VirtualController() {
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        // The virtual device takes its state only while opened.
        joystick = deviceIndex >= 0 ? SDL_JoystickOpen(deviceIndex) : nullptr;
    }
    ~VirtualController() {
        unplug();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    void setButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    // Sets a button and waits until an event pump of another thread has taken the change.
    void press(SDL_GameControllerButton button, bool down) {
        setButton(button, down);
        test::waitUntil([&] { return (SDL_JoystickGetButton(joystick, button) != 0) == down; });
    }
    SDL_JoystickID instance() const { return SDL_JoystickInstanceID(joystick); }
    void unplug() {
        if (joystick != nullptr) {
            const SDL_JoystickID id = instance();
            SDL_JoystickClose(joystick);
            joystick = nullptr;
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                    SDL_JoystickDetachVirtual(i);
                    break;
                }
            }
        }
    }
};

// What the stand-in preparations see and do, shared with the test body.
struct FakeState {
    std::atomic<int> attempts{0};
    std::atomic<int> reports{0};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable errorViewShown;
    int errorViews = 0; // guarded by mutex
};

inline FakeState& fake() {
    static FakeState state;
    return state;
}

inline void resetFake() {
    fake().attempts = 0;
    fake().reports = 0;
    fake().sawCancel = false;
    fake().finished = false;
    std::lock_guard lock(fake().mutex);
    fake().errorViews = 0;
}

inline void countErrorView() {
    {
        std::lock_guard lock(fake().mutex);
        ++fake().errorViews;
    }
    fake().errorViewShown.notify_all();
}

// Counts the window's error views for one test and stops counting again.
struct ScopedErrorViewCount {
    ScopedErrorViewCount() { firstRunErrorViewShownForTests = countErrorView; }
    ~ScopedErrorViewCount() { firstRunErrorViewShownForTests = nullptr; }
    ScopedErrorViewCount(const ScopedErrorViewCount&) = delete;
    ScopedErrorViewCount& operator=(const ScopedErrorViewCount&) = delete;
};

// Waits until the error view has been shown count times, or stop() holds; false when neither came
// within the limit.
inline bool waitForErrorView(int count, const std::function<bool()>& stop) {
    std::unique_lock lock(fake().mutex);
    // Woken by the view; stop() is looked at every tenth of a second.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (fake().errorViews < count && !stop()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fake().errorViewShown.wait_for(lock, std::chrono::milliseconds(100));
    }
    return fake().errorViews >= count;
}

// Pushes a marker behind the events pushed so far and waits until the window's loop has taken it:
// every event before it is handled by then. step runs between looks; false from it ends the wait.
inline void waitUntilEventsTaken(const std::function<bool()>& step) {
    const Uint32 marker = SDL_RegisterEvents(1);
    SDL_Event event{};
    event.type = marker;
    SDL_PushEvent(&event);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, marker, marker) > 0 &&
           std::chrono::steady_clock::now() < deadline && step()) {
    }
}

// Reports as an import does until the window has handled the events pushed so far; true when the
// callback asked to stop.
inline bool reportUntilEventsTaken(const ImportProgressCallback& progress) {
    const auto report = [&progress] {
        ++fake().reports;
        return progress({1, "kv-data.rsc", 10, 100, 10, 400});
    };
    waitUntilEventsTaken([&report] {
        sleepMs(2);
        return report();
    });
    if (!report()) {
        fake().sawCancel = true;
        return true;
    }
    return false;
}

// Waits until the attempt's worker is done; false after the limit.
inline bool waitUntilDone(FirstRunAttempt& attempt) {
    std::unique_lock lock(attempt.mutex);
    return attempt.finished.wait_for(lock, kWaitLimit, [&attempt] { return attempt.done.load(); });
}

// Reports until the callback asks to stop or ms have passed; true when it asked.
inline bool reportFor(const ImportProgressCallback& progress, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ++fake().reports;
        if (!progress({1, "kv-data.rsc", 10, 100, 10, 400})) {
            fake().sawCancel = true;
            return true;
        }
        sleepMs(2);
    }
    return false;
}

// Stops as the import does on a cancel: the cancel message, no location.
inline bool stopCancelled(DataLocation& location, std::string& error) {
    location = {};
    error = kImportCancelledMessage;
    fake().finished = true;
    return false;
}

inline constexpr const char* kFakeFailure =
    "Disc does not contain Kavel/KV-DATA.RSC; the image in the folder beside the game was read to its end, "
    "and nothing was written.";

inline bool fakeSucceed(DataLocation& location, std::string& error, const std::string& dataArg) {
    location.resourceDir = dataArg;
    error.clear();
    fake().finished = true;
    return true;
}

} // namespace kavel

namespace kavel {

// A stand-in preparation whose middle part a test writes: the script gets the attempt number
// and the callback, and answers whether it was asked to stop.
inline std::function<bool(int, const ImportProgressCallback&)>& importScript() {
    static std::function<bool(int, const ImportProgressCallback&)> script;
    return script;
}

inline bool scriptedImport(const std::string& dataArg, const std::string&, DataLocation& location, std::string& error,
                           const ImportProgressCallback& progress) {
    const int attempt = ++fake().attempts;
    fake().finished = false;
    if (importScript() && importScript()(attempt, progress)) {
        return stopCancelled(location, error);
    }
    return fakeSucceed(location, error, dataArg);
}

} // namespace kavel
