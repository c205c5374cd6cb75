#pragma once

// The record of one game session. It owns every long-lived part of a run (window, renderer, game
// data, sound, the loaded level, menus, screens, preferences, controller) and the small state the
// loop, the per-tick step, the screens and the menus share. Not copyable, not movable.

#include "app/input/controller/controller_input.h"
#include "app/model/demo_record.h"
#include "app/model/game_menu.h"
#include "app/model/inventory_lines.h"
#include "app/model/presentation_screen.h"
#include "app/shell_utils.h"
#include "audio/game/game_audio.h"
#include "audio/scene_sound_cue.h"
#include "bench/benchmark_report.h"
#include "content/content_model.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "import/intro/intro_video.h"
#include "persist/game_options.h"
#include "persist/refused_file.h"
#include "persist/save/save_catalog.h"
#include "persist/save/save_tasks.h"
#include "persist/saved_level.h"
#include "persist/score_table.h"
#include "render/gfx.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/loading_screen.h"
#include "render/scene/scene_renderer.h"
#include "world/game_world.h"
#include "world/math/vec2.h"

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace kavel {

struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool valid = false;
};

// The intro movie while its screen runs; loading it is tried once per run.
struct IntroPlayback {
    IntroVideo video;
    bool triedOnce = false;
    bool available = false;
    RgbaImage frame; // the frame last decoded, its memory reused from frame to frame
};

inline constexpr const char* kInitialFpsOverlayText = "FPS --  FRAME -- MS";

// The level-start record, shared with the task that writes it: replacing it, or handing it to a
// task, never copies the world on the game thread. Read as an optional; changed only whole, or
// through edit(), which copies it first, so that a task holding the record keeps the one it took.
struct LevelStartRecord {
    std::shared_ptr<const SavedLevel> level;

    LevelStartRecord() = default;
    LevelStartRecord& operator=(SavedLevel value) {
        level = std::make_shared<const SavedLevel>(std::move(value));
        return *this;
    }
    LevelStartRecord& operator=(std::optional<SavedLevel> value) {
        if (value) {
            return *this = std::move(*value);
        }
        level.reset();
        return *this;
    }
    bool has_value() const { return level != nullptr; }
    explicit operator bool() const { return level != nullptr; }
    const SavedLevel& operator*() const { return *level; }
    const SavedLevel* operator->() const { return level.get(); }
    void reset() { level.reset(); }
    SavedLevel& edit() {
        auto own = std::make_shared<SavedLevel>(*level);
        SavedLevel& held = *own;
        level = std::move(own);
        return held;
    }
};

struct App {
    // Session switches and overlays.
    bool debug = false;
    bool onScreenInfo = true;
    bool helpPanelVisible = false;
    bool profiling = false;
    double lastWorldTickMs = 0.0;
    double fpsFrameMsSum = 0.0;
    double fpsFrameMsMax = 0.0;
    int fpsFrameCount = 0;
    uint64_t debugOverlayNextMs = 0;
    std::vector<std::string> debugOverlayLines;
    std::string fpsOverlayText = kInitialFpsOverlayText;
    std::string fpsText = "FPS --";
    std::string rssText = "RSS N/A";

    // Original demo playback.
    DemoCursor demo;
    bool demoActive = false; // no retry session is stored and no score recorded while set

    // Pictures, slides and small flags.
    uint32_t pictureTexture = 0;
    int pictureWidth = 640;
    int pictureHeight = 480;
    int slideIndex = 0;
    double nextSlideMs = 4000.0;
    bool returnToExtras = false;
    bool scoresLoaded = false;
    bool scoreRecorded = false;
    // The table and notice are those of the last store, not shown yet: the next score screen shows
    // them as they are instead of reading the file again.
    bool scoresJustStored = false;
    bool slidesAvailable = false;
    bool benchmarkDefaultSettings = false;
    bool benchmarkRequested = false;
    std::optional<LoadedBenchmarkReport> latestBenchmarkReport;
    bool latestBenchmarkReportLoaded = false;
    bool deathSequenceStarted = false;
    bool returnToMainMenu = false;
    uint64_t lastInputMs = 0;

    // Owned components and level state.
    ScoreTable scores;
    std::string scoreFilePath;
    // The user's score file was there but refused: its bytes are kept before the table is stored.
    RefusedFile refusedScoreFile;
    // What happened to the score file, for the score screen: empty when all went as usual.
    std::string scoreNotice;
    SDL_Window* window = nullptr;
    Gfx gfx;
    ResourceStore resources;
    GameAudio audio;
    std::string voiceLanguage = "ENGLISH";
    bool debugInfoPrint = true;
    int quitRequested = 0;
    uint32_t screenPictureTexture = 0;
    uint32_t textScreenTexture = 0;
    uint32_t levelEndStillTexture = 0;
    int levelEndFlashStep = -1;
    std::string endingSecondText;
    std::string endingFirstText;
    Level level;
    SceneContent content;
    GameWorld world;
    LevelStartRecord levelStart; // the checkpoint a restart returns to
    // The restore's checks accepted levelStart for its level: it was restored, or a save or the
    // retry task judged it. Every assignment of levelStart sets it; while false, the next save
    // judges the record once.
    bool levelStartJudged = false;
    std::string levelStartPath; // upper case with "/"
    std::string levelStartProfile;
    std::string retrySessionPath;
    std::string retryProfile;
    std::string levelNameSource;
    std::string levelName;
    bool retryEnabled = false;
    std::string saveSlotPath;
    std::string lastSaveText;
    std::string loadError;
    bool loadErrorInSave = false; // the last load failed on the saved state, not on the game data
    bool slotIsDefault = false;
    bool catalogRefreshWanted = true;
    std::mutex saveMutex; // the only member other threads touch, besides reading resources
    std::future<SaveResult> saveFuture;          // the one pending save or retry-session write
    std::shared_ptr<const SavedLevel> saveTaskRestart; // the level-start record the pending task judges
    std::future<SaveCatalogResult> catalogFuture; // the one pending catalog scan
    uint64_t catalogGeneration = 0;
    std::string catalogSlotPath;
    std::string catalogProfile;
    std::vector<SaveCatalogEntry> catalogEntries;
    uint32_t catalogThumbnailTexture = 0;
    std::string catalogThumbnailPath;

    // Pause, menu, options and screen state.
    bool restartRequested = false;
    bool paused = false;
    bool pausedFrameValid = false;
    int redrawFrames = 0;
    uint64_t renderedRevision = 0;
    InventoryScroll inventory;
    GameMenu menu;
    bool menuPointerMode = false;
    bool exitSequenceActive = false;
    GameOptions options;
    std::string optionsFilePath;
    // The options file was there but refused at start-up: the first commit keeps a copy of it.
    RefusedFile refusedOptionsFile;
    // A message for the player, shown once on the status line of the next menu on screen.
    std::string menuNotice;
    int optionsPageId = 0;
    int optionsEditMode = 0; // kOptionsEdit* of options_input.h: none, key, button, mouse fire or thrust, name
    int optionsHeldDirections = 0;
    uint64_t optionsRepeatAtMs = 0;
    int optionsRepeatRow = -1;
    std::string nameEntryText;
    std::string_view nameEntryHelp; // the player row's help line while the name is typed
    uint64_t nameEditedMs = 0;
    // The option rows no longer show the state: input only changes the state, and the rows are
    // rebuilt from it before they are next drawn or pointed at.
    bool optionsRowsStale = false;
    std::vector<DisplayModeSize> resolutionChoices;
    PresentationScreen screen;
    IntroPlayback intro;
    IntroDecoderPreload introDecoderLoad; // from the story screen until the intro starts
    std::vector<InfoRow> scrollLines;
    int scrollOffset = 0;
    uint64_t scrollNextMs = 0;
    uint64_t screenVoice = 0;
    uint64_t screenTickMs = 0;
    uint32_t introFrameTexture = 0;
    int64_t introFrameIndex = -1;
    int pendingMenuCommand = 0;
    bool inGame = true;
    bool fireLatched = false;
    bool controllerHeld = false;
    bool windowFocused = true;
    HudRenderer hud;
    LoadingScreen loading;
    bool loadingActive = false;
    float loadingProgress = 0.0f;
    float loadingStepEnd = 0.0f;
    int loadingDrawnStep = -1;
    bool renderFailed = false;
    uint32_t foregroundTexture = 0;
    int foregroundWidth = 1;
    int foregroundHeight = 1;
    bool sceneReady = false;
    SceneRenderer scene;
    double sceneAnimationSteps = 0.0;
    std::vector<SceneSoundCue> frameSoundCues;
    int pendingPlayerDirection = -1;
    WindowPlacement windowPlacement;
    int debugStep = -1;
    Vec2 playerPosition;
    Vec2 viewOrigin;
    Vec2 mousePosition;
    Vec2 lastStickAim;
    Vec2 aimAssistOffset;
    int64_t aimAssistTarget = -1;
    int64_t aimAssistLock = -1;
    bool mouseAimActive = false;
    int playerHeading = 0;
    ControllerInput controller;
    int menuStickX = 0;
    int menuStickY = 0;
    std::vector<Vec2> previousPositions;
    std::vector<ContentPosition> framePreviousPositions; // the frame's copy for the scene's interpolation

    // Opens nothing: no window, context, device or file.
    App();
    // Waits for a pending save or catalog task, which reads the level, the content, the scene and
    // the store, then frees memory and closes the controller; makes no GL call and leaves the
    // window alone (the session or destroyHeapApp releases those first).
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
};

// The deleter of a heap App (the benchmark's): waits for a pending task as ~App does, closes the
// audio, releases the GL objects only while a context is current, closes the controller, destroys
// the window, then the App. Null does nothing.
void destroyHeapApp(App* app);

} // namespace kavel
