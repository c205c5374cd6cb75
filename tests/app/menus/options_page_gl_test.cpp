// The options page in a real window on a private display: the rows of every sub-page for the
// default options, what the rows do, and the page's own input (name entry, captures, navigation,
// the held-key repeat and the volume bar).

#include "app/input/options_input.h"
#include "app/menus/options_page.h"
#include "app/menus/options_runtime.h"
#include "app/options_window.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// Drives the options menu of a running app and checks the state it leaves behind. The fixture
// opens the menu, jumps to a page and row, and hands made-up SDL events to the page's input
// handler; some tests skip the events and activate the current row directly. Both routes act on
// shared state in the app: the options, the page id, the cursor, the edit mode and the held
// directions. Labels and help are derived from that state, so they have to be refreshed after an
// input before they are compared. The table of expected rows is matched string for string.
struct PageRows {
    int page;
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::string> help;
};

// Built once and handed out by reference. Labels and help run in parallel, one entry per row, so a
// page needs both lists at the same length. Blank labels hold a place: on page 11 rows 2 to 4 are
// empty, which keeps "Back" at row 5.
const std::vector<PageRows>& defaultPages() {
    static const std::vector<PageRows> pages = {
        {0,
         "Options",
         {"Video", "Audio", "Control", "Session", "Back"},
         {"Resolution, brightness and visual detail.", "Music, Sound FX, Quality, Frequency, Mono/Stereo.",
          "Input device, Key settings.", "User name, Game difficulty level.", ""}},
        {1,
         "Video",
         {"Resolution: 1280 x 960", "Brightness: 50", "Effects", "Frame cap: 60", "Advanced", "Reset video", "Back"},
         {"", "Adjust midtones. 50 is neutral; black and white stay unchanged.",
          "Reactor FX, ground details/smoke and shadows.",
          "30 / 60 / Uncapped. Gameplay stays at 60 Hz. VSync may limit uncapped rendering; --fps overrides this "
          "setting.",
          "Display mode, HUD aspect, filtering and VSync.", "", ""}},
        {2,
         "Audio",
         {"Music", "Sound FX, Voices", "Quality : 32 bits", "Frequency : 48000 Hz", "Channels : Stereo",
          "Menu sounds: On", "Advanced", "Back"},
         {"Music switch and volume.", "Sound FX and Voices switches, volumes and voice type.",
          "Sample output precision.", "Sample output frequency.", "Mono or Stereo output.",
          "Hover and selection sounds in menus.", "Additional Linux audio and mixing controls.", ""}},
        {3,
         "Control",
         {"Keyboard", "Mouse", "Joystick / controller", "Sensitivity", "Aim assist: Off", "Crosshair: On",
          "Restore default controls", "Back"},
         {"", "", "", "Controller movement, aiming and stick deadzone.",
          "Controller only: Slight/Medium help near enemies; Full selects with stick; Retaliate targets the last "
          "enemy to hurt you with a projectile.",
          "Show the gameplay crosshair for mouse and controller.", "", ""}},
        {4,
         "Session",
         {"Player: Player", "Difficulty: Normal", "HUD language: English", "Back"},
         {"Set player name.", "Select to change difficulty level.\nA taste of Hell.",
          "HUD, inventory and key pickup text; voices and menus keep their current language.", ""}},
        {5,
         "Keyboard",
         {"Forward: W", "Reverse: S", "Left: A", "Right: D", "Fire: Space", "Next weapon: E", "Previous weapon: Q",
          "Map: M", "Inventory: I", "Pause: P", "Panel help: F3", "High / low speed: PageDown", "Back"},
         {"Arrow aliases work unless assigned to another action.",
          "Arrow aliases work unless assigned to another action.",
          "Arrow aliases work unless assigned to another action.",
          "Arrow aliases work unless assigned to another action.", "", "", "", "", "", "", "", "", ""}},
        {6,
         "Joystick buttons",
         {"Forward: D-pad Up", "Reverse: D-pad Down", "Left: D-pad Left", "Right: D-pad Right", "Fire: A",
          "Next weapon: RB", "Previous weapon: LB", "Map: Back", "Inventory: Y", "Pause: X", "Panel help: Unbound",
          "High / low speed: Unbound", "Back"},
         {"", "", "", "", "Right trigger also fires.", "", "", "", "", "", "", "", ""}},
        {7, "Mouse", {"Fire: Left", "Forward: Right", "Back"}, {"", "", ""}},
        {8,
         "Advanced video",
         {"Mode: Windowed", "HUD aspect: Auto (4:3)", "Sprite filtering: Off", "VSync: On", "Scene effects",
          "FPS counter: Off", "Reset advanced", "Back"},
         {"Windowed / Fullscreen / Borderless fullscreen (desktop resolution) / Borderless window.",
          "Auto follows the window. Manual ratios change only the HUD; camera and backgrounds stay unchanged.",
          "Smooth world sprites. Off keeps sharp pixels. Trilinear also filters reduced sprites.",
          "VSync is unavailable on this display; the software render cap is active.",
          "Screen shaders, vignette, antialiasing, bloom and sharpening.",
          "Show rendered frames per second, averaged over half a second.", "", ""}},
        {9,
         "Advanced audio",
         {"Balanced mix: On", "Scene audio: On", "Resampling: High quality", "Ambience: 50", "Dialogue focus: 50",
          "FX mix level: 70", "Reset audio", "Back"},
         {"Separate ambience, effects, cues and dialogue. Off restores legacy mixing.",
          "Smooth distance and screen-relative stereo for world sounds and enemy weapons. Requires Balanced mix.",
          "Cleaner sample-rate conversion and less aliasing. Uses more CPU.",
          "Persistent environmental sounds and the vehicle motor. Requires Balanced mix.",
          "Gently lower competing sounds during dialogue and gameplay cues. Requires Balanced mix.",
          "Leave room for overlapping effects. Lower values reduce overload and preserve impacts. Requires Balanced "
          "mix.",
          "Restore all audio defaults.", ""}},
        {10,
         "Audio/FX,Voices",
         {"Sound FX : ON", "Tune Sound FX Volume", "Voices : ON", "Tune Voices Volume", "Voice type", "Back"},
         {"Select to remove Sound FX.", "", "Select to remove Voices.", "", "", ""}},
        {11,
         "Audio/Voices/Type",
         {"English", "French", "", "", "", "Back"},
         {"Current voice type is English.", "Current voice type is English.", "", "", "", ""}},
        {12,
         "Audio/Music",
         {"Music : ON", "Tune Music Volume", "", "", "", "Back"},
         {"Select to desactivate Music.", "", "", "", "", ""}},
        {13,
         "Display mode",
         {"Windowed", "Fullscreen (exclusive)", "Borderless fullscreen", "Borderless window", "Back"},
         {"Resizable window with borders.", "Uses a display-supported resolution.", "Uses the desktop resolution.",
          "Window without borders, at the selected size.", ""}},
        {14,
         "Scene effects",
         {"FXAA: Off", "SMAA: Off", "Subtle bloom: Off", "Gentle sharpening: Off", "Screen shader: Off", "Vignette: On",
          "Reset effects", "Back"},
         {"Smooth jagged scene edges. May soften fine detail.", "SMAA 1x Medium. Disables FXAA; requires OpenGL 3.0.",
          "Soft glow around bright scene highlights.", "Mild local contrast with bounded halos.",
          "Off / CRT / Retro / Bright. Retro is warm; Bright adds a soft highlight glow.",
          "Original shaded screen edges. The HUD remains clear.", "Restore scene effect defaults.", ""}},
        {15,
         "Sensitivity",
         {"Move sensitivity: 100", "Aim sensitivity: 100", "Stick deadzone: 22", "Back"},
         {"Controller movement sensitivity.", "Controller aiming sensitivity.",
          "Ignore small stick movements near the center.", ""}},
        {16,
         "Effects",
         {"Reactor FX: On", "Ground / smoke: On", "Shadows: On", "Back"},
         {"Vehicle reactor effects.", "Ground details and smoke.", "Actor shadows.", ""}},
        {17,
         "Audio/Music/Volume",
         {"", "", "", "", "", "Back"},
         {"", "", "", "", "", "Left/Right or wheel: adjust volume. Click or drag the bar."}},
        {18,
         "Audio/FX/Volume",
         {"", "", "", "", "", "Back"},
         {"", "", "", "", "", "Left/Right or wheel: adjust volume. Click or drag the bar."}},
        {19,
         "Audio/Voices/Volume",
         {"", "", "", "", "", "Back"},
         {"", "", "", "", "", "Left/Right or wheel: adjust volume. Click or drag the bar."}},
    };
    return pages;
}

// Places the menu in a known spot and feeds it input. The event helpers go through
// handleOptionsInput, so they exercise the same dispatch for edits, captures and navigation,
// whatever state the earlier steps of a test left.
struct OptionsPage : test::OptionsWindow {
    void SetUp() override {
        // Has to run first: the lines below already use the app.
        test::OptionsWindow::SetUp();
        // Set before the options open, because "Back" on the root page is expected to end on Main.
        app->menu.page = static_cast<int>(MenuPage::Main);
        openOptionsMenu(*app);
    }

    // Jumps to a page without walking there. Page and cursor are set before the build, which works
    // from both. The cursor may lie past the end: 40 on the seven-row Video page ends up as 6.
    void show(int page, int cursor) {
        app->optionsPageId = page;
        app->menu.cursor = cursor;
        buildOptionsMenu(*app);
    }

    // What the next frame shows: input only changes the state, the frame rebuilds the rows from it.
    std::string label(int row) {
        // Without this the label would be the one built before the last input.
        refreshOptionsRows(*app);
        // at() throws for a row the page does not have, so a wrong index fails the test instead of
        // reading out of bounds.
        return app->menu.optionLabels.at(static_cast<size_t>(row));
    }
    // Refreshes too, since help depends on state: during name entry row 0 explains the keys at
    // first, and the mouse after a click.
    std::string help(int row) {
        refreshOptionsRows(*app);
        return app->menu.optionDescriptions.at(static_cast<size_t>(row));
    }

    // A key press as SDL would deliver it, through the page's input.
    bool key(SDL_Keycode sym, uint32_t type = SDL_KEYDOWN, int repeat = 0) {
        // Zeroed, so fields not set below, such as the modifiers, read as none.
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = static_cast<uint8_t>(repeat);
        event.key.keysym.sym = sym;
        // Key captures store scancodes, not keycodes, so the event needs both: SDLK_m ends up in
        // the options as SDL_SCANCODE_M.
        event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        // The result tells whether the page used the event; a quit event, for example, comes back
        // false.
        return handleOptionsInput(*app, event);
    }

    void text(const char* typed) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event holds a fixed array, so the copy is bounded and always terminated.
        SDL_strlcpy(event.text.text, typed, sizeof event.text.text);
        handleOptionsInput(*app, event);
    }

    // The position is in window pixels, not canvas units. The default serves the calls where only
    // the button matters, such as captures and name entry.
    void mouseButton(uint8_t button, int windowX = 10, int windowY = 10) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = button;
        event.button.state = SDL_PRESSED;
        event.button.x = windowX;
        event.button.y = windowY;
        handleOptionsInput(*app, event);
    }

    // The first argument is SDL's instance id of the pad, not its device index.
    void padButton(SDL_JoystickID which, uint8_t button) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        event.cbutton.which = which;
        event.cbutton.button = button;
        event.cbutton.state = SDL_PRESSED;
        handleOptionsInput(*app, event);
    }
};

TEST_F(OptionsPage, EverySubPageShowsItsRowsForTheDefaults) {
    // The table's help for the VSync row says it is unavailable, which fits only a display that
    // refuses it, so the test stops here if this one does not.
    ASSERT_EQ(app->gfx.vsyncActive, false); // Xvfb refuses VSync
    for (const PageRows& expected : defaultPages()) {
        show(expected.page, 0);
        EXPECT_EQ(app->menu.optionsTitle, expected.title) << expected.page;
        EXPECT_EQ(app->menu.optionLabels, expected.labels) << expected.page;
        EXPECT_EQ(app->menu.optionDescriptions, expected.help) << expected.page;
        EXPECT_EQ(app->menu.optionsRowHeight, expected.page == 0 ? 45 : 30);
        // A slider value of -1 means the page has no slider. The three volume pages start at 1,
        // full volume.
        EXPECT_EQ(app->menu.sliderValue, isVolumePage(expected.page) ? 1.0f : -1.0f) << expected.page;
    }
    // The rows follow the options in force; the cursor stays within them.
    app->options.frameCap = 0;
    // Only the stored option changes; the window itself is not switched. The rows are read from
    // the options, so that is enough here.
    app->options.windowMode = 2;
    app->options.voices = false;
    app->options.music = false;
    show(kOptionsVideo, 40);
    EXPECT_EQ(label(3), "Frame cap: Uncapped");
    EXPECT_EQ(app->menu.cursor, 6);
    show(kOptionsAdvancedVideo, 0);
    EXPECT_EQ(label(0), "Mode: Borderless fullscreen");
    show(kOptionsFxVoices, 0);
    // Switching voices off flips the help of the switch itself and marks both rows that depend on
    // it, the volume and the voice type.
    EXPECT_EQ(app->menu.optionDescriptions,
              (std::vector<std::string>{"Select to remove Sound FX.", "", "Select to activate Voices.",
                                        "Voices are removed.", "Voices are removed.", ""}));
    show(kOptionsMusic, 0);
    EXPECT_EQ(label(0), "Music : OFF");
    EXPECT_EQ(app->menu.optionDescriptions[0], "Select to activate Music.");
    EXPECT_EQ(app->menu.optionDescriptions[1], "Music is desactivated.");
}

TEST_F(OptionsPage, AutoHudAspectNamesTheNearestRatioOrTheWindow) {
    // The first ratio is 1.78 and matches 16:9. The second is 2.8, well short of the 3.56 of 32:9,
    // and is shown as the window's own shape.
    const struct {
        int width;
        int height;
        const char* row;
    } cases[] = {{1920, 1080, "HUD aspect: Auto (16:9)"},
                 {2800, 1000, "HUD aspect: Auto (window)"},
                 {1000, 1000, "HUD aspect: Auto (1:1)"}};
    for (const auto& c : cases) {
        // The resize comes before the page is built, so that the row is worked out from the new
        // size.
        SDL_SetWindowSize(app->window, c.width, c.height);
        show(kOptionsAdvancedVideo, 0);
        EXPECT_EQ(label(1), c.row) << c.width;
    }
    // The window is still square from the last case, so the label shows that a manual ratio
    // ignores it.
    app->options.hudAspect = 11;
    show(kOptionsAdvancedVideo, 0);
    EXPECT_EQ(label(1), "HUD aspect: 32:9");
}

TEST_F(OptionsPage, RowsChangeCommitAndWrap) {
    // Numeric rows stop at their ends while lists wrap round. The steps differ: brightness goes 50
    // to 45, ambience 50 to 60, the FX mix 70 to 75 and the dead zone 22 to 24. A frame cap of 0
    // stands for uncapped and is followed by 30.
    const struct {
        const char* name;
        int page;
        int row;
        int direction;
        // Changes the defaults before the row is activated. The lambdas capture nothing, so they
        // convert to this plain function pointer.
        void (*prepare)(GameOptions&);
        const char* label; // of the same row afterwards
    } cases[] = {
        {"brightness stays at 100", 1, 1, 1, [](GameOptions& o) { o.gamma = 100; }, "Brightness: 100"},
        {"brightness stays at 0", 1, 1, -1, [](GameOptions& o) { o.gamma = 0; }, "Brightness: 0"},
        {"brightness steps by 5", 1, 1, -1, [](GameOptions&) {}, "Brightness: 45"},
        {"uncapped then 30", 1, 3, 1, [](GameOptions& o) { o.frameCap = 0; }, "Frame cap: 30"},
        {"60 back to 30", 1, 3, -1, [](GameOptions&) {}, "Frame cap: 30"},
        {"aim assist wraps back", 3, 4, -1, [](GameOptions&) {}, "Aim assist: Retaliate"},
        {"hud language", 4, 2, 1, [](GameOptions&) {}, "HUD language: French"},
        {"hud aspect wraps", 8, 1, -1, [](GameOptions&) {}, "HUD aspect: 32:9"},
        {"filtering wraps", 8, 2, -1, [](GameOptions&) {}, "Sprite filtering: Trilinear"},
        {"ambience", 9, 3, 1, [](GameOptions&) {}, "Ambience: 60"},
        {"ambience top", 9, 3, 1, [](GameOptions& o) { o.ambience = 1.0f; }, "Ambience: 100"},
        {"fx mix bottom", 9, 5, -1, [](GameOptions& o) { o.fxMix = 0.25f; }, "FX mix level: 25"},
        {"fx mix", 9, 5, 1, [](GameOptions&) {}, "FX mix level: 75"},
        {"shader left from off", 14, 4, -1, [](GameOptions&) {}, "Screen shader: Bright"},
        {"shader right from off", 14, 4, 1, [](GameOptions&) {}, "Screen shader: CRT"},
        {"smaa clears fxaa", 14, 1, 1, [](GameOptions& o) { o.fxaa = true; }, "SMAA: On"},
        {"dead zone", 15, 2, 1, [](GameOptions&) {}, "Stick deadzone: 24"},
        {"move sensitivity top", 15, 0, 1, [](GameOptions&) {}, "Move sensitivity: 100"},
        {"shadows", 16, 2, 1, [](GameOptions&) {}, "Shadows: Off"},
    };
    for (const auto& c : cases) {
        GameOptions start;
        c.prepare(start);
        std::string error;
        // Stored options and running state are both reset, so each case starts from the defaults
        // plus its own change and not from the result of the case before.
        app->options = start;
        ASSERT_TRUE(applyOptionsRuntime(*app, start, error, false, nullptr)) << c.name << ": " << error;
        show(c.page, c.row);
        activateOptionsRow(*app, c.direction);
        // A row that changes a value must not lead to another page.
        EXPECT_EQ(app->optionsPageId, c.page) << c.name;
        EXPECT_EQ(label(c.row), c.label) << c.name << ": " << app->menu.status;
    }
    EXPECT_FALSE(app->options.fxaa); // the last SMAA case left FXAA off
    // The last case turned shadows off, so finding it in the file shows that activating a row also
    // writes the options to disk.
    EXPECT_NE(optionsFileText().find("video.shadows=0"), std::string::npos);
}

TEST_F(OptionsPage, ResolutionSteps) {
    show(kOptionsVideo, 0);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(label(0), "Resolution: 1280 x 1024");
    // The window itself follows the row, not just the label.
    EXPECT_EQ(windowSize(), std::make_pair(1280, 1024));
    activateOptionsRow(*app, -1);
    EXPECT_EQ(label(0), "Resolution: 1280 x 960");

    // A window size that is not a preset is still a place to step from.
    SDL_SetWindowSize(app->window, 1000, 700);
    // The size was set on the window alone, past the options, and the row still shows it. Stepping
    // right then picks the next larger preset, 1024 x 768.
    show(kOptionsVideo, 0);
    EXPECT_EQ(label(0), "Resolution: 1000 x 700");
    activateOptionsRow(*app, 1);
    EXPECT_EQ(label(0), "Resolution: 1024 x 768");

    // Exclusive fullscreen offers the display's modes and the two sizes in use only.
    app->resolutionChoices.clear();
    // The list is emptied first so that the next step builds it for exclusive fullscreen instead
    // of reusing the windowed presets.
    app->options.windowMode = 1;
    activateOptionsRow(*app, -1);
    // The window and the options both stand at 1024 x 768 after the step above, so the two sizes
    // in use give a single entry beside the display's 1920 x 1080.
    EXPECT_EQ(app->resolutionChoices, (std::vector<DisplayModeSize>{{1024, 768}, {1920, 1080}}));

    // Borderless fullscreen uses the desktop: the row refuses.
    app->options.windowMode = 2;
    // Cleared so that the message checked below can only come from this activation.
    app->menu.status.clear();
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->menu.status, "Borderless fullscreen uses the desktop resolution");
}

TEST_F(OptionsPage, KeysInOneStepMoveOverTheRowsOfThePageTheyLeadTo) {
    // Events that come in the same step as a change of page meet the new page's rows, although the
    // rows are only rebuilt for the next frame: Up from the top row wraps to the last row.
    show(kOptionsRoot, 0);
    key(SDLK_RETURN); // "Video": seven rows
    // Opening Video put the cursor on row 0, so Up wraps to 6. Counted against the five rows of
    // the root page it would have stopped at 4.
    key(SDLK_UP);
    EXPECT_EQ(app->optionsPageId, kOptionsVideo);
    EXPECT_EQ(app->menu.cursor, 6);
    EXPECT_EQ(label(6), "Back");
    // The music page's blank rows are skipped.
    show(kOptionsAudio, 0);
    key(SDLK_RETURN); // "Music"
    key(SDLK_DOWN);
    // The first Down goes from row 0 to 1; this one passes the blanks at 2, 3 and 4 and lands on
    // 5.
    key(SDLK_DOWN);
    EXPECT_EQ(app->optionsPageId, kOptionsMusic);
    EXPECT_EQ(app->menu.cursor, 5);
    EXPECT_EQ(label(5), "Back");
}

TEST_F(OptionsPage, PagesLeadOnAndBack) {
    show(kOptionsSession, 1);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(label(1), "Difficulty: Hard");
    EXPECT_EQ(app->menu.status, "Difficulty applies to new games");

    show(kOptionsFxVoices, 4);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->optionsPageId, kOptionsVoiceType);
    EXPECT_EQ(app->menu.cursor, 0);
    // Row 1 is French, and the option counts from 1, so it is stored as 2. Choosing a voice also
    // returns to the parent page, with the cursor on the row that opened the list.
    app->menu.cursor = 1;
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->options.voiceType, 2);
    EXPECT_EQ(app->optionsPageId, kOptionsFxVoices);
    EXPECT_EQ(app->menu.cursor, 4);

    // Voice rows do nothing while voices are off.
    app->options.voices = false;
    for (const int row : {3, 4}) {
        show(kOptionsFxVoices, row);
        activateOptionsRow(*app, 1);
        EXPECT_EQ(app->optionsPageId, kOptionsFxVoices);
    }
    // Row 0 would select English and go back. With voices off, both the stored 2 and the page have
    // to stay.
    show(kOptionsVoiceType, 0);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->options.voiceType, 2);
    EXPECT_EQ(app->optionsPageId, kOptionsVoiceType);
    app->options.voices = true;

    show(kOptionsFxVoices, 1);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->optionsPageId, kOptionsEffectsVolume);
    // A volume page has blank labels up to row 5, so the cursor opens on "Back".
    EXPECT_EQ(app->menu.cursor, 5);

    show(kOptionsAdvancedVideo, 0);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->optionsPageId, kOptionsDisplayMode);
    // Here the row number is the stored mode itself, so row 3 gives window mode 3, unlike the
    // voice type, which is one higher than its row.
    app->menu.cursor = 3;
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->options.windowMode, 3);
    EXPECT_EQ(app->optionsPageId, kOptionsAdvancedVideo);
    EXPECT_EQ(label(0), "Mode: Borderless window");

    // One page up from each sub-page, the cursor on the row that leads back.
    const int up[][3] = {{1, 0, 0},  {2, 0, 0},  {3, 0, 0},   {4, 0, 0},   {5, 3, 0},  {6, 3, 0},  {7, 3, 0},
                         {8, 1, 0},  {9, 2, 6},  {10, 2, 1},  {11, 10, 4}, {12, 2, 0}, {13, 8, 0}, {14, 8, 0},
                         {15, 3, 0}, {16, 1, 0}, {17, 12, 1}, {18, 10, 1}, {19, 10, 3}};
    // Each triple is the page left, the page reached and the cursor there. {11, 10, 4} goes from
    // the voice list to row 4, "Voice type". Not every page returns to the row that opened it:
    // Mouse is row 1 of Control, yet {7, 3, 0} lands on row 0.
    for (const auto& step : up) {
        show(step[0], 0);
        // Cleared on each pass, so the check at the end shows that this very call set the latch.
        app->fireLatched = false;
        leaveOptionsEdit(*app);
        EXPECT_EQ(app->optionsPageId, step[1]) << step[0];
        EXPECT_EQ(app->menu.cursor, step[2]) << step[0];
        EXPECT_TRUE(app->fireLatched);
    }
    show(kOptionsRoot, 4);
    activateOptionsRow(*app, 1); // "Back" closes the page
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::Main));
}

TEST_F(OptionsPage, NameEntry) {
    show(kOptionsSession, 0);
    activateOptionsRow(*app, 1);
    // Everything below types into the open entry, so there is no point in going on without it.
    ASSERT_EQ(app->optionsEditMode, kOptionsEditName);
    EXPECT_EQ(app->menu.status, "Edit player name (19 characters)");
    EXPECT_EQ(help(0), "Type, or use stick/D-pad to edit. Enter/A saves; Esc/B cancels.");
    EXPECT_EQ(app->nameEntryText, "Player");

    // Letters step through the alphabet, wrapping; a character outside it steps as the blank.
    const struct {
        const char* start;
        SDL_Keycode key;
        const char* result;
    } steps[] = {{"", SDLK_UP, "A"},    {"A", SDLK_DOWN, " "},  {".", SDLK_UP, " "},         {"", SDLK_DOWN, "."},
                 {"x!", SDLK_UP, "xA"}, {"ab", SDLK_LEFT, "a"}, {"ab", SDLK_BACKSPACE, "a"}, {"a", SDLK_RIGHT, "a "}};
    // Up and Down change the last character, and an empty text counts as a blank. The alphabet
    // runs from the blank through A up to the full stop, so Up from the stop gives the blank. Left
    // erases like Backspace, and Right appends a blank.
    for (const auto& s : steps) {
        app->nameEntryText = s.start;
        key(s.key);
        EXPECT_EQ(app->nameEntryText, s.result) << s.start;
        // While the entry is open the row shows the unsaved text, trailing blank included.
        EXPECT_EQ(label(0), std::string("Player: ") + s.result);
    }

    app->nameEntryText.clear();
    // Both bytes of each accented letter are dropped and the plain text around them stays. The
    // literal is split because a hex escape takes every hex digit that follows, and the final "a"
    // would otherwise become part of it.
    text("Jos\xC3\xA9 Mar\xC3\xAD"
         "a");
    EXPECT_EQ(app->nameEntryText, "Jos Mara");
    // Eight characters are already there, so only the first eleven of these twenty fit under the
    // limit of 19. The rest is cut off, and the text is not refused as a whole.
    text("0123456789abcdefghij");
    EXPECT_EQ(app->nameEntryText, "Jos Mara0123456789a");
    EXPECT_EQ(app->nameEntryText.size(), 19u);
    key(SDLK_RIGHT);
    EXPECT_EQ(app->nameEntryText.size(), 19u);

    // An empty name is refused and the entry stays open.
    app->nameEntryText.clear();
    // The message quotes the limit of the options, 32, which is wider than the 19 characters the
    // entry itself accepts.
    key(SDLK_RETURN);
    EXPECT_EQ(app->menu.status, "Player name must contain 1..32 characters");
    EXPECT_EQ(app->optionsEditMode, kOptionsEditName);
    EXPECT_EQ(app->options.playerName, "Player");

    // Middle click appends a blank and switches the help to the mouse wording. That blank is why
    // the name saved below is " Kim": a leading blank is not trimmed.
    mouseButton(SDL_BUTTON_MIDDLE);
    EXPECT_EQ(help(0), "Wheel: letter\nMiddle: add; Right: erase\nLeft: save");
    text("Kim");
    mouseButton(SDL_BUTTON_LEFT);
    EXPECT_EQ(app->optionsEditMode, kOptionsEditNone);
    EXPECT_EQ(app->options.playerName, " Kim");
    EXPECT_EQ(label(0), "Player:  Kim");

    // Escape cancels and keeps the name.
    activateOptionsRow(*app, 1);
    // Typed into the entry only; the stored name must not change until the entry is saved.
    text("zz");
    key(SDLK_ESCAPE);
    EXPECT_EQ(app->optionsEditMode, kOptionsEditNone);
    EXPECT_EQ(app->options.playerName, " Kim");
    EXPECT_EQ(app->menu.status, "");
    // Escape ended only the edit. It did not also go up a page.
    EXPECT_EQ(app->optionsPageId, kOptionsSession);
}

TEST_F(OptionsPage, KeyAndMouseCaptureSwapAndClear) {
    show(kOptionsKeyboard, 4); // fire
    activateOptionsRow(*app, 1);
    ASSERT_EQ(app->optionsEditMode, kOptionsEditKey);
    EXPECT_EQ(app->menu.status, "Press a button; Esc cancels; Del clears");
    // The row number is the action's index in the key table. Fire, 4, takes M, and Map, 7, gets
    // the Space that fire had, so no key serves two actions and neither action is left without
    // one.
    key(SDLK_m); // the map action's key
    EXPECT_EQ(app->optionsEditMode, kOptionsEditNone);
    EXPECT_EQ(app->options.keys[4], SDL_SCANCODE_M);
    EXPECT_EQ(app->options.keys[7], SDL_SCANCODE_SPACE);
    EXPECT_EQ(label(4), "Fire: M");
    EXPECT_EQ(label(7), "Map: Space");

    // In debug mode F2 is reserved. The capture turns it down, keeps the old key and goes on
    // waiting, so the Delete below still belongs to the same capture.
    app->debug = true;
    activateOptionsRow(*app, 1);
    key(SDLK_F2);
    EXPECT_EQ(app->menu.status, "F2 opens Debug while --debug is enabled");
    EXPECT_EQ(app->optionsEditMode, kOptionsEditKey);
    EXPECT_EQ(app->options.keys[4], SDL_SCANCODE_M);
    key(SDLK_DELETE);
    // Zero stands for no key and is shown as "Unbound".
    EXPECT_EQ(app->options.keys[4], 0);
    EXPECT_EQ(label(4), "Fire: Unbound");

    show(kOptionsMouse, 0);
    activateOptionsRow(*app, 1);
    EXPECT_EQ(app->optionsEditMode, kOptionsEditMouseFire);
    EXPECT_EQ(app->menu.status, "Click a button; Esc cancels; Del clears");
    mouseButton(SDL_BUTTON_RIGHT); // the thrust button, not a cancel here
    // The values are SDL's button numbers, 3 for right and 1 for left. Thrust had the right
    // button, so the two actions swap, as with the keys.
    EXPECT_EQ(app->options.mouseFire, 3);
    EXPECT_EQ(app->options.mouseThrust, 1);
    EXPECT_EQ(label(0), "Fire: Right");
    EXPECT_EQ(label(1), "Forward: Left");
}

TEST_F(OptionsPage, VirtualPadCapturesAndCancels) {
    // SDL makes a pad out of this description, so the test needs no hardware. The axis and button
    // counts cover the full controller layout.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
    // Comes after the attach, since there is no pad to open before it.
    app->controller.ensureOpen();
    ASSERT_NE(app->controller.handle, nullptr);
    // Events carry the instance id, so it is looked up from the device index; 0 is taken to be the
    // pad just attached.
    const SDL_JoystickID pad = SDL_JoystickGetDeviceInstanceID(0);

    show(kOptionsButtons, 0); // forward
    activateOptionsRow(*app, 1);
    ASSERT_EQ(app->optionsEditMode, kOptionsEditButton);
    padButton(pad, SDL_CONTROLLER_BUTTON_A); // fire's button
    EXPECT_EQ(app->options.buttons[0], SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(app->options.buttons[4], SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(label(0), "Forward: A");

    activateOptionsRow(*app, 1);
    // B cancels a capture and is not bound itself, so forward keeps the A it was given above.
    padButton(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(app->optionsEditMode, kOptionsEditNone);
    EXPECT_EQ(app->options.buttons[0], SDL_CONTROLLER_BUTTON_A);

    // Outside an edit, the pad's D-pad moves like the arrows and B goes up a page.
    show(kOptionsVideo, 0);
    padButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(app->menu.cursor, 1);
    padButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(app->options.gamma, 55);
    // The D-pad's Right has a bit of its own, 8, where the Right arrow key uses 1 << 1. Each
    // source can then be held and released separately.
    EXPECT_EQ(app->optionsHeldDirections, 8);
    padButton(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(app->optionsPageId, kOptionsRoot);
    // The app lets go of the pad before the device is taken away.
    app->controller.close();
    SDL_JoystickDetachVirtual(0);
}

TEST_F(OptionsPage, HeldArrowRepeatsUntilReleased) {
    app->menu.page = static_cast<int>(MenuPage::Options);
    show(kOptionsVideo, 1);
    // Taken before the press, so the deadline can be checked between this time plus 150 ms and the
    // time after it plus 150 ms, with no guess about how long the press took.
    const uint64_t before = SDL_GetTicks64();
    key(SDLK_RIGHT);
    EXPECT_EQ(app->options.gamma, 55);
    EXPECT_EQ(app->optionsHeldDirections, 1 << 1);
    EXPECT_GE(app->optionsRepeatAtMs, before + 150);
    EXPECT_LE(app->optionsRepeatAtMs, SDL_GetTicks64() + 150);

    app->optionsRepeatAtMs = SDL_GetTicks64() + 10000; // not yet due, however slow this machine is
    repeatHeldOptionsRow(*app);
    EXPECT_EQ(app->options.gamma, 55);
    const uint64_t due = SDL_GetTicks64();
    // A deadline equal to the current time already counts as due.
    app->optionsRepeatAtMs = due; // 150 ms have passed
    repeatHeldOptionsRow(*app);
    EXPECT_EQ(app->options.gamma, 60);
    // The repeat sets its next deadline itself, at least another 150 ms on.
    EXPECT_GE(app->optionsRepeatAtMs, due + 150);

    EXPECT_TRUE(key(SDLK_RIGHT, SDL_KEYUP));
    EXPECT_EQ(app->optionsHeldDirections, 0);
    // The deadline is long past, so only the missing held direction can stop the step.
    app->optionsRepeatAtMs = 0;
    repeatHeldOptionsRow(*app);
    EXPECT_EQ(app->options.gamma, 60);

    // A row that does not repeat clears the held state.
    key(SDLK_RIGHT);
    // The cursor moves to the frame cap while Right is still held. The held key must not start
    // stepping that row, so the state is dropped and the repeat row becomes -1.
    app->menu.cursor = 3;
    repeatHeldOptionsRow(*app);
    EXPECT_EQ(app->optionsRepeatRow, -1);
    EXPECT_EQ(app->optionsHeldDirections, 0);
    // The page times its own repeats. The system's repeated key-down is reported as used, but it
    // neither steps the frame cap nor marks the key as held again.
    EXPECT_TRUE(key(SDLK_RIGHT, SDL_KEYDOWN, 1)); // a repeat is used without effect
    EXPECT_EQ(app->options.frameCap, 60);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The page leaves a quit event unused, so the caller can still act on it.
    EXPECT_FALSE(handleOptionsInput(*app, quit));
}

TEST_F(OptionsPage, VolumeBarFollowsTheMouse) {
    show(kOptionsMusicVolume, 5);
    // The 1280x960 window shows the 640x480 canvas at twice its size.
    mouseButton(SDL_BUTTON_LEFT, 440 * 2, 170 * 2);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 0.5f);
    // The slider value is filled in by the refresh, so it trails the option until this call.
    refreshOptionsRows(*app);
    EXPECT_FLOAT_EQ(app->menu.sliderValue, 0.5f);

    SDL_Event drag{};
    drag.type = SDL_MOUSEMOTION;
    // SDL reports the buttons held during a motion as a mask; the left one makes this a drag.
    drag.motion.state = SDL_BUTTON_LMASK;
    drag.motion.x = 610 * 2;
    drag.motion.y = 200 * 2;
    handleOptionsInput(*app, drag);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 1.0f);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Three notches down take off 3 percent, one for each notch.
    wheel.wheel.y = -3;
    handleOptionsInput(*app, wheel);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 0.97f);
    // An arrow press is worth 1 percent here, from 0.97 to 0.96, where the brightness row moves by
    // 5.
    key(SDLK_LEFT);
    EXPECT_FLOAT_EQ(app->options.musicVolume, 0.96f);
    key(SDLK_RETURN); // "Back"
    EXPECT_EQ(app->optionsPageId, kOptionsMusic);
    // Row 1 is "Tune Music Volume", the row that opens the bar.
    EXPECT_EQ(app->menu.cursor, 1);
}

} // namespace
} // namespace kavel
