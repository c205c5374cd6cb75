#pragma once

// The small window of the first start: runs the data preparation on a worker thread, shows what
// the import is doing with a cancel button, and offers retry or exit when it fails.

#include "import/prepare_data.h"

#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Renderer;
struct SDL_Window;
union SDL_Event;

namespace kavel {

struct ControllerInput;

inline constexpr int kFirstRunLogicalWidth = 640;
inline constexpr int kFirstRunLogicalHeight = 480;
inline constexpr int kFirstRunSegments = 60;
inline constexpr size_t kFirstRunLineChars = 44;
inline constexpr size_t kFirstRunPathChars = 38;
inline constexpr size_t kFirstRunErrorLines = 8;

struct FirstRunScreen {
    SDL_Renderer* renderer = nullptr;
    std::string sourceText;      // the data argument as given
    std::string destinationText; // the import root as given
    uint64_t startMs = 0;        // SDL ticks when the window was set up
};

// What the window and the worker of one attempt share. The mutex guards progress and the setting
// of done, so that the window's wait between frames ends as soon as done is set; result, location
// and error are read after the worker is joined.
struct FirstRunAttempt {
    std::mutex mutex;
    std::condition_variable finished; // told once done is set
    ImportProgress progress;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool result = false;
};

// One attempt with its worker and what that worker reads and writes, held in one place so that
// the worker may start before the window exists. A worker still running when the job ends is
// asked to stop and joined.
struct FirstRunJob {
    FirstRunAttempt attempt;
    std::string dataArg;
    std::string importRoot;
    DataLocation location;
    std::string error;
    std::thread worker;

    FirstRunJob(std::string data, std::string root) : dataArg(std::move(data)), importRoot(std::move(root)) {}
    ~FirstRunJob();
    FirstRunJob(const FirstRunJob&) = delete;
    FirstRunJob& operator=(const FirstRunJob&) = delete;
};

// Starts the first attempt's worker ahead of the window, so that a check of data already in place
// runs while the GL driver loads. Null when no thread could be started: the window then starts the
// worker itself and reports a failure in its own words.
std::unique_ptr<FirstRunJob> startFirstRunWorker(const std::string& dataArg, const std::string& importRoot);

// The preparation the worker runs. Null in the program (prepareData then); tests set it while no
// window runs, to stand in a slow or failing preparation.
using FirstRunPreparation = bool (*)(const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                                     std::string& error, const ImportProgressCallback& progress);
extern FirstRunPreparation firstRunPreparationForTests;

// Called on the window's thread when the error view has drawn its first frame and takes input. Null
// in the program; tests set it while no window runs, to act only once the view is there.
extern void (*firstRunErrorViewShownForTests)();

// Prepares the game data in the first-run window. True: the data is ready and location filled by
// the preparation. False: error holds the reason (an SDL error, the import's message, the cancel
// message when the user stopped it, or the mapping file's message starting with
// kControllerMappingFailed). controllerMapPath names an optional SDL game-controller mapping file;
// empty means none. started, when not null, is the first attempt
// begun by startFirstRunWorker with the same dataArg and importRoot; a start that fails before the
// window draws stops it.
bool prepareDataWithScreen(const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                           std::string& error, const std::string& controllerMapPath,
                           std::unique_ptr<FirstRunJob> started = nullptr);

// The first-run window's renderer: accelerated (the first driver that fits), else software; null
// when neither can be made. Flat rectangles need no shaders, so the GL driver's fixed pipeline
// draws them and no shader is compiled while the window opens.
SDL_Renderer* createFirstRunRenderer(SDL_Window* window);

// The worker thread's body: runs the preparation with onImportProgress, then sets done last and
// wakes the window.
void importWorkerMain(FirstRunAttempt& attempt, const std::string& dataArg, const std::string& importRoot,
                      DataLocation& location, std::string& error);

// Copies the report into the shared progress; false once cancel was asked.
bool onImportProgress(FirstRunAttempt& attempt, const ImportProgress& report);

// Input of the window, main thread only.
struct FirstRunInput {
    ControllerInput* controller = nullptr;
    bool focused = true;
    bool waitRelease = false; // controller buttons ignored until everything on it is released
};

enum class FirstRunAction { None, Cancel, Retry };

// One event of either loop: cancel (or exit in the error view), retry (error view only) or nothing.
FirstRunAction handleFirstRunEvent(FirstRunInput& input, SDL_Renderer* renderer, const SDL_Event& event,
                                   bool errorView);

// Draws and presents one frame; the error view when errorText is not empty.
void drawFirstRunScreen(const FirstRunScreen& screen, const ImportProgress& progress, const std::string& errorText,
                        bool cancelling);

void drawProgressRow(const FirstRunScreen& screen, const std::string& title, uint64_t done, uint64_t total, int y,
                     uint64_t bandOffset);

// The figure right of a progress bar: the truncated percentage, or "..." when total is 0.
std::string progressPercentText(uint64_t done, uint64_t total);

// The lit segments of a bar: the done share, or with total 0 a band of six moving one step every
// 70 ms, wrapping after 66 steps.
std::bitset<kFirstRunSegments> progressSegments(uint64_t done, uint64_t total, uint64_t bandOffset, uint64_t nowMs);

// "hh:mm:ss" of nowMs - startMs; hours take more digits when needed.
std::string elapsedTimeText(uint64_t startMs, uint64_t nowMs);

// text when it has at most max bytes, else its head, "..." and its tail, max bytes in all.
std::string fitWithEllipsis(const std::string& text, size_t max);

// The rows of firstRunGlyph's 5 x 7 bitmap, top first, bit 4 the leftmost column. Lower case
// draws as capitals; bytes without a glyph as a question mark.
std::array<uint8_t, 7> firstRunGlyph(unsigned char byte);

// Draws text in the current colour: each set glyph bit a scale x scale square, 6 x scale apart.
void drawBitmapText(SDL_Renderer* renderer, const std::string& text, int x, int y, int scale);

// The lines drawWrappedText shows: at most maxLines of at most maxChars, broken at the last blank
// that fits (or inside a longer word), the blanks at each following line's start dropped.
std::vector<std::string> wrapFirstRunText(std::string text, size_t maxChars, size_t maxLines);

void drawWrappedText(SDL_Renderer* renderer, const std::string& text, int x, int y,
                     size_t maxChars = kFirstRunLineChars, size_t maxLines = kFirstRunErrorLines);

} // namespace kavel
