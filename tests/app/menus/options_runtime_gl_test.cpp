// Options taking effect at run time, in a real window on a private Xvfb display (one display mode,
// 1920x1080, no window manager) with the dummy audio device: display modes and their rollback, the
// post passes, commit with its failures, and the volume steps.

#include "app/menus/options_page.h"
#include "app/menus/options_runtime.h"
#include "app/options_window.h"
#include "persist/atomic_file.h"
#include "persist/options_file.h"
#include "persist/refused_file.h"
#include "writers/gaf_writer.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace kavel {
namespace {

using OptionsRuntime = test::OptionsWindow;

constexpr const char* kNoExactMode = "Resolution unavailable in Fullscreen; choose a supported resolution first";

TEST_F(OptionsRuntime, DisplayModesSwitchAndLeavingFullscreenRestoresThePlacement) {
    std::string error;
    WindowPlacement& placement = app->windowPlacement;
    EXPECT_FALSE(applyDisplayMode(nullptr, 0, 1280, 960, false, placement, error));
    EXPECT_EQ(error, "Invalid display mode");
    EXPECT_FALSE(applyDisplayMode(app->window, 4, 1280, 960, false, placement, error));
    EXPECT_EQ(error, "Invalid display mode");
    EXPECT_FALSE(applyDisplayMode(app->window, -1, 1280, 960, false, placement, error));

    // The display offers 1920x1080 only: any other exclusive size fails before anything changes.
    const auto before = windowSize();
    const auto where = windowPosition();
    EXPECT_FALSE(applyDisplayMode(app->window, 1, 1280, 960, true, placement, error));
    EXPECT_EQ(error, kNoExactMode);
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_EQ(windowSize(), before);

    ASSERT_TRUE(applyDisplayMode(app->window, 2, 1280, 960, false, placement, error)) << error;
    EXPECT_EQ(fullscreenBits(), 0x1001u);
    EXPECT_TRUE(placement.valid);
    EXPECT_EQ(std::make_pair(placement.width, placement.height), before);
    ASSERT_TRUE(applyDisplayMode(app->window, 0, 1280, 960, false, placement, error)) << error;
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_EQ(windowSize(), before);
    EXPECT_EQ(windowPosition(), where);

    // With applySize the requested size wins over the remembered one.
    ASSERT_TRUE(applyDisplayMode(app->window, 2, 1280, 960, false, placement, error)) << error;
    ASSERT_TRUE(applyDisplayMode(app->window, 0, 1024, 768, true, placement, error)) << error;
    EXPECT_EQ(windowSize(), std::make_pair(1024, 768));

    ASSERT_TRUE(applyDisplayMode(app->window, 1, 1920, 1080, true, placement, error)) << error;
    EXPECT_EQ(fullscreenBits(), 0x1u);
    ASSERT_TRUE(applyDisplayMode(app->window, 3, 1024, 768, true, placement, error)) << error;
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_NE(SDL_GetWindowFlags(app->window) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_EQ(windowSize(), std::make_pair(1024, 768));
    ASSERT_TRUE(applyDisplayMode(app->window, 0, 1024, 768, false, placement, error)) << error;
    EXPECT_EQ(SDL_GetWindowFlags(app->window) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_EQ(error, "");
}

TEST_F(OptionsRuntime, RestoreDisplayStatePutsASnapshotBack) {
    std::string error;
    const DisplaySnapshot snapshot = takeDisplaySnapshot(app->window, app->windowPlacement);
    ASSERT_TRUE(applyDisplayMode(app->window, 2, 1280, 960, false, app->windowPlacement, error)) << error;
    EXPECT_TRUE(app->windowPlacement.valid);
    EXPECT_TRUE(restoreDisplayState(app->window, snapshot, app->windowPlacement));
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_EQ(windowSize(), std::make_pair(snapshot.width, snapshot.height));
    EXPECT_EQ(app->windowPlacement.valid, snapshot.placement.valid);
    EXPECT_FALSE(restoreDisplayState(nullptr, snapshot, app->windowPlacement));
}

TEST_F(OptionsRuntime, EveryOptionLandsWhereItActs) {
    GameOptions o;
    o.gamma = 70;
    o.spriteFiltering = 2;
    o.hudAspect = 6;
    o.reactorFx = false;
    o.groundDetails = true;
    o.shadows = false;
    o.hudLanguage = 2;
    o.vsync = true; // Xvfb refuses it; the set still applies
    o.bloom = true;
    o.moveSensitivity = 40;
    o.deadzone = 30;
    o.balancedMix = true;
    o.sceneAudio = false;
    std::string error;
    ASSERT_TRUE(applyOptionsRuntime(*app, o, error, false, nullptr)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(app->gfx.brightness, 70);
    EXPECT_EQ(app->gfx.filterMode, 2);
    EXPECT_EQ(app->gfx.hudAspect, 6);
    EXPECT_FALSE(app->scene.reactorEffects);
    EXPECT_TRUE(app->scene.groundDetails);
    EXPECT_FALSE(app->scene.shadows);
    EXPECT_EQ(app->hud.language, 2);
    EXPECT_EQ(app->world.messages.setSavePromptLanguage(2), 2);
    EXPECT_EQ(app->controller.moveSensitivity, 40);
    EXPECT_EQ(app->controller.deadZonePercent, 30);
    EXPECT_TRUE(app->audio.balancedMix);
    EXPECT_FALSE(app->audio.sceneAudio);
    EXPECT_TRUE(app->gfx.sceneFilters.enabled);
    EXPECT_EQ(app->gfx.sceneFilters.useBloom, 1);
    EXPECT_EQ(app->gfx.sceneFilters.useFxaa, 0);
    EXPECT_TRUE(app->gfx.sceneEffectsEnabled());
    EXPECT_EQ(std::make_pair(app->gfx.windowWidth, app->gfx.windowHeight), windowSize());

    // The CRT style comes from the two switches, bright first.
    const struct {
        bool bright;
        bool retro;
        int style;
    } styles[] = {{true, true, 2}, {true, false, 2}, {false, true, 1}, {false, false, 0}};
    for (const auto& s : styles) {
        GameOptions crt;
        crt.crt = true;
        crt.crtBright = s.bright;
        crt.crtRetro = s.retro;
        ASSERT_TRUE(applyOptionsRuntime(*app, crt, error, false, nullptr)) << error;
        EXPECT_EQ(app->gfx.crt.retroWarm, s.style);
        EXPECT_TRUE(app->gfx.crt.enabled);
        EXPECT_TRUE(app->gfx.crtWorks());
    }
}

TEST_F(OptionsRuntime, FxaaWithSmaaStopsAfterTheCrtStep) {
    GameOptions o;
    o.fxaa = true;
    o.smaa = true;
    o.crt = true;
    o.crtRetro = true;
    std::string error;
    bool displayFailed = true;
    EXPECT_FALSE(applyOptionsRuntime(*app, o, error, false, &displayFailed));
    EXPECT_EQ(error, "Choose FXAA or SMAA");
    EXPECT_FALSE(displayFailed);
    EXPECT_TRUE(app->gfx.crt.enabled);
    EXPECT_EQ(app->gfx.crt.retroWarm, 1);
    EXPECT_FALSE(app->gfx.smaa.enabled);
    EXPECT_FALSE(app->gfx.sceneFilters.enabled);
    EXPECT_EQ(app->gfx.sceneFilters.useFxaa, 0);

    // A display failure is told apart, so start-up can retry in a window.
    GameOptions fullscreen;
    fullscreen.windowMode = 1;
    EXPECT_FALSE(applyOptionsRuntime(*app, fullscreen, error, true, &displayFailed));
    EXPECT_EQ(error, kNoExactMode);
    EXPECT_TRUE(displayFailed);
}

TEST_F(OptionsRuntime, CommitWritesAdoptsAndRenamesThePlayer) {
    app->options.playerName = "Ada";
    GameOptions changed = app->options;
    changed.playerName = "Grace";
    changed.width = 1024;
    changed.height = 768;
    ASSERT_TRUE(commitOptions(*app, changed)) << app->menu.status;
    EXPECT_EQ(app->options.playerName, "Grace");
    EXPECT_EQ(app->options.saveProfile, "Ada"); // saves stay under the profile they were made with
    EXPECT_EQ(app->world.playerName, "Grace");
    EXPECT_EQ(app->menu.status, "");
    EXPECT_EQ(windowSize(), std::make_pair(1024, 768));
    const std::string text = optionsFileText();
    EXPECT_NE(text.find("video.width=1024\n"), std::string::npos);
    EXPECT_NE(text.find("session.name=\"Grace\"\n"), std::string::npos);
    EXPECT_NE(text.find("session.save_profile=\"Ada\"\n"), std::string::npos);
    EXPECT_EQ(filesInOptionsFolder(), 1); // no temporary left

    // The active profile stays the one of the first rename.
    changed = app->options;
    changed.playerName = "Hedy";
    ASSERT_TRUE(commitOptions(*app, changed));
    EXPECT_EQ(app->options.saveProfile, "Ada");

    // A mode change empties the resolution list built for the old mode.
    app->resolutionChoices = {{640, 480}};
    changed = app->options;
    changed.windowMode = 3;
    ASSERT_TRUE(commitOptions(*app, changed)) << app->menu.status;
    EXPECT_TRUE(app->resolutionChoices.empty());
    EXPECT_NE(SDL_GetWindowFlags(app->window) & SDL_WINDOW_BORDERLESS, 0u);
}

TEST_F(OptionsRuntime, FailedCommitsKeepOptionsFileAndWindow) {
    GameOptions changed = app->options;
    changed.playerName = "";
    EXPECT_FALSE(commitOptions(*app, changed));
    EXPECT_EQ(app->menu.status, "Player name must contain 1..32 characters");
    EXPECT_EQ(app->options, GameOptions{});

    // An exclusive size the display lacks: refused, the window and the options as they were.
    changed = app->options;
    changed.windowMode = 1;
    changed.width = 1280;
    changed.height = 1024;
    EXPECT_FALSE(commitOptions(*app, changed));
    EXPECT_EQ(app->menu.status, std::string("Setting unavailable: ") + kNoExactMode);
    EXPECT_EQ(app->options, GameOptions{});
    EXPECT_EQ(fullscreenBits(), 0u);
    EXPECT_EQ(windowSize(), std::make_pair(1280, 960));
    EXPECT_FALSE(std::filesystem::exists(app->optionsFilePath));

    // A regular file where the options folder should be.
    std::ofstream(folder / "config") << "not a folder";
    changed = app->options;
    changed.width = 1024;
    changed.height = 768;
    changed.gamma = 80;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commitOptions(*app, changed));
    // The reason on screen and on standard error, where a desktop start never looks.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "options: could not save " + app->optionsFilePath + ": Not a directory\n");
    EXPECT_EQ(app->menu.status, "Could not save options: Not a directory");
    EXPECT_EQ(app->options, GameOptions{});
    EXPECT_EQ(windowSize(), std::make_pair(1280, 960));
    EXPECT_EQ(app->gfx.brightness, 50);
    std::filesystem::remove(folder / "config");

    // The writer fails at its last step: the old file stays whole.
    ASSERT_TRUE(commitOptions(*app, app->options));
    const std::string written = optionsFileText();
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
        return step == AtomicWriteStep::move ? EIO : 0;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commitOptions(*app, changed));
    atomicWriteTestHook = nullptr;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->menu.status, "Could not save options: Input/output error");
    EXPECT_EQ(optionsFileText(), written);
    EXPECT_EQ(app->options.gamma, 50);
    EXPECT_EQ(windowSize(), std::make_pair(1280, 960));
    EXPECT_EQ(filesInOptionsFolder(), 1);
}

// The road: one typo refuses the whole file at start-up; the first change from the menu
// keeps the user's file beside it and the status line says where, and later changes make no copy.
TEST_F(OptionsRuntime, FirstCommitOverARefusedFileKeepsItAndSaysWhere) {
    const std::filesystem::path path = app->optionsFilePath;
    const std::filesystem::path copy = path.string() + ".rejected";
    std::filesystem::create_directories(path.parent_path());
    const std::string mine = "# my settings\nvideo.width = 800\nvideo.height = 600\nvideo.fps_counter = 1\n"
                             "session.difficulty = 9\n";
    std::ofstream(path, std::ios::binary) << mine;
    GameOptions read;
    std::string error;
    ASSERT_FALSE(readOptionsFile(path, read, error));
    app->refusedOptionsFile.refused = true;

    GameOptions changed = app->options;
    changed.menuSounds = false;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(commitOptions(*app, changed)) << app->menu.status;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "options: refused options file kept as " + copy.string() + "\n");
    EXPECT_FALSE(app->refusedOptionsFile.refused);
    // The page's own status comes first; the notice replaces it on the next frame.
    app->menu.openOptionsPage();
    app->menu.status = "Difficulty applies to new games";
    showMenuNotice(*app);
    EXPECT_EQ(app->menu.status, "Options saved.\nOld file kept as\n" + copy.filename().string());
    std::ifstream kept(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), mine);
    ASSERT_TRUE(readOptionsFile(path, read, error)) << error;
    EXPECT_FALSE(read.menuSounds);

    // The file is the game's own now: no further copy.
    std::filesystem::remove(copy);
    changed.gamma = 70;
    ASSERT_TRUE(commitOptions(*app, changed)) << app->menu.status;
    EXPECT_TRUE(app->menuNotice.empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(filesInOptionsFolder(), 1);
}

TEST_F(OptionsRuntime, ARefusedFileThatCannotBeKeptIsNotWrittenOver) {
    const std::filesystem::path path = app->optionsFilePath;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    app->refusedOptionsFile.refused = true;
    GameOptions changed = app->options;
    changed.gamma = 80;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commitOptions(*app, changed));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->menu.status, "Could not save options: the refused file could not be kept (Not a regular file)");
    EXPECT_TRUE(app->refusedOptionsFile.refused);
    EXPECT_EQ(app->options.gamma, 50);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
    EXPECT_EQ(filesInOptionsFolder(), 1);
    std::filesystem::remove(path);

    // The copy is made but the options' own write fails: the file and its copy stay whole.
    std::ofstream(path, std::ios::binary) << "video.vsync=true\n";
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string& temporary, size_t) {
        return step == AtomicWriteStep::move && temporary.find(".rejected.") == std::string::npos ? EIO : 0;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commitOptions(*app, changed));
    atomicWriteTestHook = nullptr;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->menu.status, "Could not save options: Input/output error");
    EXPECT_TRUE(app->refusedOptionsFile.refused);
    EXPECT_EQ(optionsFileText(), "video.vsync=true\n");
    std::ifstream kept(path.string() + ".rejected", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "video.vsync=true\n");
}

// Two instances start beside one refused options file. The other one changes an option first: it
// keeps the refused bytes and writes its own options. This one's first change finds a file that
// reads, no refused one: the copy stays the refused bytes, and no notice claims a copy.
TEST_F(OptionsRuntime, TwoInstancesKeepTheRefusedFileOnce) {
    const std::filesystem::path path = app->optionsFilePath;
    const std::filesystem::path copy = path.string() + ".rejected";
    std::filesystem::create_directories(path.parent_path());
    const std::string mine = "# my settings\nsession.difficulty = 9\n";
    std::ofstream(path, std::ios::binary) << mine;
    GameOptions read;
    std::string error;
    FileIdentity identity;
    ASSERT_FALSE(readOptionsFile(path, read, error, &identity));
    app->refusedOptionsFile = RefusedFile{true, identity};

    std::filesystem::copy_file(path, copy);
    GameOptions theirs;
    theirs.gamma = 30;
    ASSERT_TRUE(writeOptionsFile(path, theirs, error)) << error;

    GameOptions changed = app->options;
    changed.menuSounds = false;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(commitOptions(*app, changed)) << app->menu.status;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(app->refusedOptionsFile.refused);
    EXPECT_TRUE(app->menuNotice.empty());
    std::ifstream kept(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), mine);
    ASSERT_TRUE(readOptionsFile(path, read, error)) << error;
    EXPECT_FALSE(read.menuSounds);
    EXPECT_EQ(filesInOptionsFolder(), 2);
}

// A start with a refused options file tells the player on the first menu on screen, once, in lines
// that fit beside the description (cells of 8: 15 characters to a line).
TEST_F(OptionsRuntime, TheStartNoticeShowsOnceOnTheFirstMenuOnScreen) {
    app->hud.menuFonts.assign(4, makeFont(false, 8, 10));
    app->menuNotice = refusedOptionsStartNotice("Difficulty must be 0..3");
    EXPECT_EQ(app->menuNotice, "Options file not used:\nDifficulty must be 0..3.\nUsing defaults.");
    showMenuNotice(*app); // no menu yet
    EXPECT_EQ(app->menu.status, "");
    app->menu.open(app->paused, true);
    app->screen.kind = kScreenStory; // the story is over the menu
    showMenuNotice(*app);
    EXPECT_EQ(app->menu.status, "");
    app->screen.kind = kScreenNone;
    showMenuNotice(*app);
    EXPECT_EQ(app->menu.status, "Options file\nnot used:\nDifficulty must\nbe 0..3.\nUsing defaults.");
    EXPECT_TRUE(app->menuNotice.empty());
    app->menu.status.clear();
    showMenuNotice(*app);
    EXPECT_EQ(app->menu.status, "");
}

TEST_F(OptionsRuntime, VolumeStepsCommitOnlyAChange) {
    app->options.musicVolume = 0.35f;
    app->optionsPageId = kOptionsMusicVolume;
    stepVolume(*app, 10);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 0.45f);
    GameOptions stored;
    std::string error;
    ASSERT_TRUE(readOptionsFile(app->optionsFilePath, stored, error)) << error;
    EXPECT_EQ(stored.musicVolume, 0.45f);
    refreshOptionsRows(*app);
    EXPECT_FLOAT_EQ(app->menu.sliderValue, 0.45f);

    std::filesystem::remove(app->optionsFilePath);
    app->optionsPageId = kOptionsEffectsVolume;
    stepVolume(*app, 10); // 1.0 stays 1.0: nothing is written
    EXPECT_FLOAT_EQ(app->options.effectsVolume, 1.0f);
    EXPECT_FALSE(std::filesystem::exists(app->optionsFilePath));

    setVolumePercent(*app, -20);
    EXPECT_FLOAT_EQ(app->options.effectsVolume, 0.0f);
    app->optionsPageId = kOptionsVoicesVolume;
    setVolumePercent(*app, 30);
    EXPECT_FLOAT_EQ(app->options.voicesVolume, 0.3f);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 0.45f);
    EXPECT_FLOAT_EQ(app->options.effectsVolume, 0.0f);
}

TEST_F(OptionsRuntime, UnsupportedEffectsGoOffForTheRunWithAStatus) {
    app->options.crt = true;
    app->gfx.crtError = "Graphics framebuffer exceeds GPU texture limit";
    app->options.smaa = true; // never enabled here: its programs do not exist
    switchOffUnsupportedEffects(*app);
    EXPECT_FALSE(app->options.crt);
    EXPECT_FALSE(app->options.smaa);
    EXPECT_EQ(app->menu.status, "SMAA unavailable; disabled for this run.");

    app->menu.status.clear();
    app->options.crt = true;
    switchOffUnsupportedEffects(*app);
    EXPECT_EQ(app->menu.status, "CRT disabled: Graphics framebuffer exceeds GPU texture limit");

    // Filters that were switched on have their program: they stay.
    app->menu.status.clear();
    app->options.bloom = true;
    std::string error;
    ASSERT_TRUE(applyOptionsRuntime(*app, app->options, error, false, nullptr)) << error;
    switchOffUnsupportedEffects(*app);
    EXPECT_TRUE(app->options.bloom);
    EXPECT_EQ(app->menu.status, "");
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// The dummy driver opens one device at a time, so a new format needs the disk driver.
struct OptionsOnDiskAudio : test::OptionsWindow {
    std::filesystem::path output = std::filesystem::current_path() / ("options-audio-" + std::to_string(::getpid()));

    void SetUp() override {
        ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        test::OptionsWindow::SetUp();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        app->audio.engine.close();
        std::string error;
        ASSERT_TRUE(app->audio.engine.open(AudioFormat{}, error)) << error;
    }
    void TearDown() override {
        test::OptionsWindow::TearDown();
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
    }
};

TEST_F(OptionsOnDiskAudio, QualityFrequencyAndChannelsReopenTheDevice) {
    app->optionsPageId = kOptionsAudio;
    const struct {
        int row;
        int direction;
        const char* label;
        AudioFormat format;
    } cases[] = {
        {2, 1, "Quality : 8 bits", {48000, 8, 2}},
        {3, -1, "Frequency : 22050 Hz", {22050, 8, 2}},
        {4, 1, "Channels : Mono", {22050, 8, 1}},
    };
    for (const auto& c : cases) {
        app->menu.cursor = c.row;
        buildOptionsMenu(*app);
        activateOptionsRow(*app, c.direction);
        refreshOptionsRows(*app); // as the next frame does
        EXPECT_EQ(app->menu.optionLabels.at(static_cast<size_t>(c.row)), c.label) << app->menu.status;
        EXPECT_EQ(app->audio.engine.format, c.format) << c.label;
        EXPECT_NE(app->audio.engine.device, 0u);
    }
}

} // namespace
} // namespace kavel
