// The first-run window: set-up, the attempts with their worker, the input table and the frames.
#include "import/first_run/first_run_window.h"

#include "app/input/controller/controller_input.h"
#include "app/input/controller/controller_mappings.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace kavel {

// Takes the place of prepareData when set. The worker thread reads it, so it has to be set before
// a worker starts.
FirstRunPreparation firstRunPreparationForTests = nullptr;
// Called once for each error view, after its first frame is drawn.
void (*firstRunErrorViewShownForTests)() = nullptr;

namespace {

// SDL counts these inits, so once the init in prepareDataWithScreen has succeeded, each way out of
// it needs one matching quit.
constexpr Uint32 kFirstRunSubsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
constexpr Uint32 kImportFrameMs = 16;
constexpr int kErrorViewWaitMs = 50;

struct Colour {
    Uint8 r, g, b;
};

constexpr Colour kBackground = {9, 15, 14};
constexpr Colour kShadow = {5, 9, 8};
constexpr Colour kPanel = {11, 20, 17};
constexpr Colour kBorder = {122, 107, 51};
constexpr Colour kAccent = {235, 173, 45};
constexpr Colour kButton = {31, 43, 31};
constexpr Colour kUnlit = {47, 58, 33};

void setColour(SDL_Renderer* renderer, Colour c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
}

void fill(SDL_Renderer* renderer, Colour c, int x, int y, int w, int h) {
    setColour(renderer, c);
    const SDL_Rect rect = {x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void outline(SDL_Renderer* renderer, int x, int y, int w, int h) {
    const SDL_Rect rect = {x, y, w, h};
    SDL_RenderDrawRect(renderer, &rect);
}

void text(SDL_Renderer* renderer, const std::string& line, int x, int y) {
    setColour(renderer, kAccent);
    drawBitmapText(renderer, line, x, y, 2);
}

bool inside(float x, float y, float left, float top, float right, float bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

const char* phaseText(uint32_t phase) {
    switch (static_cast<ImportPhase>(phase)) {
    case ImportPhase::CopyingResources:
        return "COPYING RESOURCES";
    case ImportPhase::CopyingMusic:
        return "COPYING CD MUSIC";
    case ImportPhase::VerifyingAndSaving:
        return "VERIFYING / SAVING";
    default:
        return "CHECKING GAME FILES";
    }
}

// No one can answer an error view under these drivers, so prepareDataWithScreen gives up there
// instead of waiting for a key.
bool headlessVideo() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The worker's thread on the job.
bool startWorker(FirstRunJob& job) {
    try {
        // std::thread copies plain arguments, so the wrappers are what lets the worker write into
        // the job itself. The job must therefore outlive the thread, which its destructor ensures
        // by joining.
        job.worker = std::thread(importWorkerMain, std::ref(job.attempt), std::cref(job.dataArg),
                                 std::cref(job.importRoot), std::ref(job.location), std::ref(job.error));
    } catch (const std::system_error& failure) {
        job.location = {};
        job.error = std::string("Could not start the import: ") + failure.what();
        return false;
    }
    return true;
}

// The pause between two frames of the import, cut short when the worker is done: its next step
// would only find done set.
void waitForNextFrame(FirstRunAttempt& attempt) {
    // wait_for gives up the mutex while it sleeps, so the worker can still post progress. The
    // predicate is checked first, which ends the wait at once when done is already set.
    std::unique_lock lock(attempt.mutex);
    attempt.finished.wait_for(lock, std::chrono::milliseconds(kImportFrameMs), [&] { return attempt.done.load(); });
}

// Runs one attempt to its end: worker started (unless it runs already), frames drawn until it is
// done, worker joined. True when it was cancelled.
bool runAttempt(FirstRunJob& job, const FirstRunScreen& screen, FirstRunInput& input) {
    FirstRunAttempt& attempt = job.attempt;
    // The first frame shows no progress whatever the worker does, so the worker starts first: a
    // check of ready data then runs while that frame is drawn (its first draw is the slow one).
    if (!job.worker.joinable() && !startWorker(job)) {
        // Shown like a failed import, so that the user can retry.
        drawFirstRunScreen(screen, ImportProgress{}, {}, false);
        return false;
    }
    drawFirstRunScreen(screen, ImportProgress{}, {}, false);
    const auto handleQueuedEvents = [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (handleFirstRunEvent(input, screen.renderer, event, false) == FirstRunAction::Cancel) {
                // Only a request: the worker notices it at its next progress report, and frames go
                // on until it has finished.
                attempt.cancel.exchange(true);
            }
        }
    };
    ImportProgress shown;
    while (!attempt.done.load()) {
        handleQueuedEvents();
        {
            std::lock_guard lock(attempt.mutex);
            // Copied under the lock, as label is a string the worker rewrites; drawing from the
            // copy keeps a slow frame from holding up the worker.
            shown = attempt.progress;
        }
        drawFirstRunScreen(screen, shown, {}, attempt.cancel.load());
        waitForNextFrame(attempt);
    }
    // From here on location, error and result belong to this thread and need no lock.
    job.worker.join();
    // Input given while the import ran belongs to its view: a click where the error view will put
    // its retry button must not retry.
    handleQueuedEvents();
    // Read after the last events are handled, so an Escape pressed while the worker was finishing
    // still counts.
    return attempt.cancel.load();
}

} // namespace

// Runs on the worker's thread. Posting and polling share this one call, so a cancel takes effect
// no sooner than the import's next report.
bool onImportProgress(FirstRunAttempt& attempt, const ImportProgress& report) {
    {
        std::lock_guard lock(attempt.mutex);
        attempt.progress.phase = report.phase;
        attempt.progress.label = report.label;
        attempt.progress.done = report.done;
        attempt.progress.total = report.total;
        attempt.progress.overallDone = report.overallDone;
        attempt.progress.overallTotal = report.overallTotal;
    }
    return !attempt.cancel.load();
}

void importWorkerMain(FirstRunAttempt& attempt, const std::string& dataArg, const std::string& importRoot,
                      DataLocation& location, std::string& error) {
    {
        const ImportProgressCallback callback = [&attempt](const ImportProgress& report) {
            return onImportProgress(attempt, report);
        };
        const FirstRunPreparation prepare =
            firstRunPreparationForTests != nullptr ? firstRunPreparationForTests : &prepareData;
        // result is written before done is set, and location and error are filled by the same
        // call, so a reader that has seen done finds them complete.
        attempt.result = prepare(dataArg, importRoot, location, error, callback);
    }
    {
        // Setting done under the mutex closes the gap between the waiter's check and its sleep, in
        // which the notification would be lost.
        std::lock_guard lock(attempt.mutex);
        attempt.done.exchange(true);
    }
    attempt.finished.notify_all();
}

// Destroying a thread that is still joinable ends the program, so a job dropped early asks its
// worker to stop and waits for it. The wait happens before attempt and the strings, which the
// worker still uses, are destroyed.
FirstRunJob::~FirstRunJob() {
    if (worker.joinable()) {
        attempt.cancel.exchange(true);
        worker.join();
    }
}

// Starts the import before there is a window; the job can then be handed to prepareDataWithScreen
// as started. Null is no dead end there: it makes a job of its own and tries the thread again,
// though the reason for the first failure is gone with this job.
std::unique_ptr<FirstRunJob> startFirstRunWorker(const std::string& dataArg, const std::string& importRoot) {
    auto job = std::make_unique<FirstRunJob>(dataArg, importRoot);
    if (!startWorker(*job)) {
        return nullptr;
    }
    return job;
}

SDL_Renderer* createFirstRunRenderer(SDL_Window* window) {
    // Only around this creation: the game's own renderers keep whatever was set before.
    const char* set = SDL_GetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
    // Kept as a copy because setting the hint below may free the string SDL returned.
    const std::string before = set != nullptr ? set : "";
    SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (set != nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, before.c_str());
    } else {
        SDL_ResetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
    }
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

// Turns one event into an action for the view on show. Controller and focus changes only update
// input; the rest may act. waitRelease makes controller buttons already held at such a change void
// until allReleased is true, so a press meant for something else does not cancel or retry. Keys
// and the mouse are not held back.
FirstRunAction handleFirstRunEvent(FirstRunInput& input, SDL_Renderer* renderer, const SDL_Event& event,
                                   bool errorView) {
    ControllerInput& controller = *input.controller;
    if (event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED ||
        event.type == SDL_CONTROLLERDEVICEREMAPPED) {
        if (controller.handleDeviceEvent(event)) {
            input.waitRelease = true;
        }
        return FirstRunAction::None;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        input.focused = false;
        input.waitRelease = true;
        return FirstRunAction::None;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        input.focused = true;
        input.waitRelease = !controller.allReleased();
        return FirstRunAction::None;
    }
    // Checked on whatever event gets this far, so a mere mouse move after the release opens the
    // gate too.
    if (input.focused && input.waitRelease && controller.allReleased()) {
        input.waitRelease = false;
    }

    const FirstRunAction back = FirstRunAction::Cancel;
    const FirstRunAction confirm = errorView ? FirstRunAction::Retry : FirstRunAction::None;
    switch (event.type) {
    case SDL_QUIT:
        return back;
    case SDL_WINDOWEVENT:
        return event.window.event == SDL_WINDOWEVENT_CLOSE ? back : FirstRunAction::None;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            return back;
        }
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
            return confirm;
        }
        return FirstRunAction::None;
    case SDL_CONTROLLERBUTTONDOWN:
        if (!input.focused || input.waitRelease || !controller.isActiveInstance(event.cbutton.which)) {
            return FirstRunAction::None;
        }
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
            return back;
        }
        return event.cbutton.button == SDL_CONTROLLER_BUTTON_A ? confirm : FirstRunAction::None;
    case SDL_MOUSEBUTTONUP: {
        if (event.button.button != SDL_BUTTON_LEFT) {
            return FirstRunAction::None;
        }
        float x = 0.0f;
        float y = 0.0f;
        // The window can be resized, so its coordinates are converted to the logical ones in which
        // the buttons are drawn. These boxes have to follow drawFirstRunScreen: a button at 40
        // with width 300 is hit up to 340.
        SDL_RenderWindowToLogical(renderer, event.button.x, event.button.y, &x, &y);
        if (!errorView) {
            return inside(x, y, 40, 420, 280, 460) ? FirstRunAction::Cancel : FirstRunAction::None;
        }
        if (inside(x, y, 40, 420, 340, 460)) {
            return FirstRunAction::Retry;
        }
        return inside(x, y, 400, 420, 600, 460) ? FirstRunAction::Cancel : FirstRunAction::None;
    }
    default:
        return FirstRunAction::None;
    }
}

// Repeats attempts until one succeeds, is cancelled or fails with no retry, and returns true only
// for success. Once an attempt has run, location and error come from the last one. Drawing and
// input stay on the calling thread; only the import runs beside it.
bool prepareDataWithScreen(const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                           std::string& error, const std::string& controllerMapPath,
                           std::unique_ptr<FirstRunJob> started) {
    // A start that fails before the window draws ends a worker already running (its job asks it
    // to stop and waits); location stays as the caller gave it.
    SDL_SetMainReady();
    if (SDL_InitSubSystem(kFirstRunSubsystems) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (!controllerMapPath.empty() && !addControllerMappingsFile(controllerMapPath, error)) {
        error.insert(0, kControllerMappingFailed);
        SDL_QuitSubSystem(kFirstRunSubsystems);
        return false;
    }
    SDL_Window* window = SDL_CreateWindow("Ostra - preparing game files", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 800, 600,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        error = SDL_GetError();
        SDL_QuitSubSystem(kFirstRunSubsystems);
        return false;
    }
    SDL_Renderer* renderer = createFirstRunRenderer(window);
    if (renderer == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(kFirstRunSubsystems);
        return false;
    }
    SDL_RenderSetLogicalSize(renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
    // The start time is taken once, so the clock on the screen runs on across retries.
    const FirstRunScreen screen{renderer, dataArg, importRoot, SDL_GetTicks64()};

    ControllerInput controller;
    controller.moveSensitivity = 100;
    controller.aimSensitivity = 100;
    controller.deadZonePercent = 22;
    controller.ensureOpen();
    FirstRunInput input{&controller, true, !controller.allReleased()};

    bool ready = false;
    for (bool retry = true; retry;) {
        retry = false;
        // Moving started out leaves it null, so only the first attempt takes over the running
        // worker and a retry gets a fresh job.
        const std::unique_ptr<FirstRunJob> job =
            started != nullptr ? std::move(started) : std::make_unique<FirstRunJob>(dataArg, importRoot);
        const bool cancelled = runAttempt(*job, screen, input);
        location = std::move(job->location);
        error = std::move(job->error);
        if (cancelled) {
            // The worker may have finished before it saw the request: the window still stops, and
            // the caller still gets a reason. A published import stays for the next start.
            if (error.empty()) {
                error = kImportCancelledMessage;
            }
            break;
        }
        if (job->attempt.result) {
            ready = true;
            break;
        }
        if (headlessVideo()) {
            break;
        }
        // shown turns true in the loop's own step, which continue reaches as well, so the hook
        // fires for the first frame only.
        for (bool waiting = true, shown = false; waiting; shown = true) {
            drawFirstRunScreen(screen, ImportProgress{}, error, false);
            if (!shown && firstRunErrorViewShownForTests != nullptr) {
                firstRunErrorViewShownForTests();
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, kErrorViewWaitMs) == 0) {
                continue;
            }
            const FirstRunAction action = handleFirstRunEvent(input, renderer, event, true);
            // Cancel ends the waiting with retry still false, which ends the outer loop too and
            // leaves the failure's text in error.
            waiting = action == FirstRunAction::None;
            retry = action == FirstRunAction::Retry;
        }
    }

    controller.close();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(kFirstRunSubsystems);
    return ready;
}

// Draws a whole frame from back to front, so later fills cover earlier ones and their order
// matters. A non-empty errorText selects the error view, and progress is then ignored.
void drawFirstRunScreen(const FirstRunScreen& screen, const ImportProgress& progress, const std::string& errorText,
                        bool cancelling) {
    SDL_Renderer* renderer = screen.renderer;
    setColour(renderer, kBackground);
    SDL_RenderClear(renderer);
    text(renderer, "OSTRA / FIRST RUN", 24, 32);

    fill(renderer, kShadow, 36, 106, 584, 296);
    fill(renderer, kPanel, 28, 98, 584, 296);
    setColour(renderer, kBorder);
    outline(renderer, 28, 98, 584, 296);
    outline(renderer, 31, 101, 578, 290);
    // Covers a stretch of the double border so that the title sits in a gap.
    fill(renderer, kPanel, 154, 96, 332, 20);
    text(renderer, errorText.empty() ? " COPY / IMPORT GAME FILES " : " GAME FILES NOT READY ", 166, 99);

    if (!errorText.empty()) {
        setColour(renderer, kAccent);
        drawWrappedText(renderer, errorText, 48, 140);
        fill(renderer, kButton, 40, 420, 300, 38);
        text(renderer, "ENTER / A: RETRY", 48, 432);
        fill(renderer, kButton, 400, 420, 200, 38);
        text(renderer, "ESC / B: EXIT", 408, 432);
    } else {
        text(renderer, cancelling ? "STOPPING SAFELY..." : phaseText(progress.phase), 48, 130);
        text(renderer,
             fitWithEllipsis(progress.label.empty() ? "LOOKING FOR ORIGINAL GAME DATA" : progress.label,
                             kFirstRunLineChars),
             48, 154);
        text(renderer, "FROM: " + fitWithEllipsis(screen.sourceText, kFirstRunPathChars), 48, 181);
        text(renderer, "TO:   " + fitWithEllipsis(screen.destinationText, kFirstRunPathChars), 48, 203);
        drawProgressRow(screen, "CURRENT TASK", progress.done, progress.total, 239, 0);
        // The offset of 9 keeps the two moving bands out of step when neither total is known.
        drawProgressRow(screen, "OVERALL", progress.overallDone, progress.overallTotal, 295, 9);
        fill(renderer, kBorder, 32, 345, 576, 1);
        text(renderer, "TIME: " + elapsedTimeText(screen.startMs, SDL_GetTicks64()), 48, 362);
        text(renderer, cancelling ? "CLEANING PARTIAL FILES" : "ORIGINAL DISC UNCHANGED", 258, 362);
        fill(renderer, kButton, 40, 420, cancelling ? 560 : 240, 38);
        text(renderer, cancelling ? "WAITING FOR SAFE CLEANUP" : "ESC / B: CANCEL", 48, 432);
    }
    SDL_RenderPresent(renderer);
}

// y is the top of the bar: the title sits 16 above it and the percentage to its right. A total of
// 0 shows dots and the running band.
void drawProgressRow(const FirstRunScreen& screen, const std::string& title, uint64_t done, uint64_t total, int y,
                     uint64_t bandOffset) {
    SDL_Renderer* renderer = screen.renderer;
    text(renderer, title, 48, y - 16);
    text(renderer, progressPercentText(done, total), 548, y + 3);
    fill(renderer, kShadow, 48, y, 482, 20);
    const std::bitset<kFirstRunSegments> lit = progressSegments(done, total, bandOffset, SDL_GetTicks64());
    // Lit and unlit segments in two batches.
    for (bool on : {false, true}) {
        SDL_Rect rects[kFirstRunSegments * 3];
        int count = 0;
        for (int i = 0; i < kFirstRunSegments; ++i) {
            if (lit.test(static_cast<size_t>(i)) != on) {
                continue;
            }
            // Segments are 5 wide at a step of 8, so number 10 starts at 130 with a gap of 3
            // before the next.
            const int x = 50 + 8 * i;
            for (int dy : {3, 8, 13}) {
                rects[count++] = {x, y + dy, 5, 3};
            }
        }
        setColour(renderer, on ? kAccent : kUnlit);
        if (count > 0) {
            SDL_RenderFillRects(renderer, rects, count);
        }
    }
}

} // namespace kavel
