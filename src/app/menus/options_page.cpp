/*
 * Turns the current options sub-page into menu rows, and an activated row into a change of the
 * options. Both directions use the same key, page * 100 + row, where row is the index in the
 * tables behind optionsPageText; the two switches and those tables have to be changed together.
 * buildOptionsMenu reads App::options and writes labels, help and slider value into App::menu.
 * activateOptionsRow filters out blank rows and hands the rest to activateRow, which opens another
 * page, starts a capture or name entry, or edits a copy of the options and passes it to
 * commitOptions. Changes set App::optionsRowsStale, and refreshOptionsRows rebuilds the rows later
 * from whatever options are then in force.
 */
#include "app/menus/options_page.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/input/key_names.h"
#include "app/model/menu_names.h"
#include "app/input/options_input.h"
#include "app/menus/options_pages.h"
#include "app/menus/options_runtime.h"
#include "app/shell_utils.h"
#include "persist/control_action.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

// The order here does not matter, because stepResolution sorts the list before it steps through
// it. These sizes are offered in window modes 0 and 3; mode 1 asks the display instead and mode 2
// has no choice of size.
constexpr std::array<DisplayModeSize, 25> kPresetSizes = {{
    {640, 480},   {800, 600},   {1024, 768},  {1280, 960},  {1600, 1200}, {1080, 1080}, {1280, 1024},
    {2736, 1824}, {3000, 2000}, {1280, 800},  {1920, 1200}, {2560, 1600}, {1280, 720},  {1920, 1080},
    {2560, 1440}, {3840, 2160}, {7680, 4320}, {2048, 1080}, {4096, 2160}, {2160, 1080}, {2400, 1080},
    {2560, 1080}, {3440, 1440}, {3840, 1080}, {5120, 1440},
}};

// The named ratios of HUD aspect presets 1..11, as width:height.
constexpr std::array<DisplayModeSize, 11> kAspectRatios = {{
    {1, 1},
    {4, 3},
    {5, 4},
    {3, 2},
    {16, 10},
    {16, 9},
    {17, 9},
    {18, 9},
    {20, 9},
    {21, 9},
    {32, 9},
}};

// 0 stands for no cap and comes last, so stepping up goes 30, 60, uncapped and then back to 30.
constexpr std::array<int, 3> kFrameCaps = {30, 60, 0};
constexpr std::array<int, 3> kBitDepths = {8, 16, 32};
// A stored rate outside this list, such as 44100, is treated by cycleStep as 11025, so +1 leads to
// 22050 and -1 to 48000.
constexpr std::array<int, 3> kRates = {11025, 22050, 48000};

// An index outside the table, for instance from a stored option with an odd value, shows as "?"
// instead of reading past the array.
template <size_t N> std::string_view nameAt(const std::string_view (&names)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : std::string_view("?");
}

// The next value of a fixed cycle; a value not in it counts as the first.
template <size_t N> int cycleStep(const std::array<int, N>& values, int value, int direction) {
    const auto found = std::find(values.begin(), values.end(), value);
    const int index = found == values.end() ? 0 : static_cast<int>(found - values.begin());
    const int count = static_cast<int>(N);
    // In C++ the remainder keeps the sign of the dividend, so the count is added before a second
    // remainder. With index 0, direction -1 and three values: -1 % 3 is -1, plus 3 is 2, which is
    // the last entry.
    return values[static_cast<size_t>(((index + direction) % count + count) % count)];
}

// Steps within 0..count-1 and wraps at both ends; count must be positive. wrapStep(0, -1, 4) gives
// 3 and wrapStep(3, 1, 4) gives 0. A value outside the range is folded back into it by the same
// arithmetic.
int wrapStep(int value, int direction, int count) {
    return ((value + direction) % count + count) % count;
}

// The live size of the window, which can differ from the stored width and height, for example
// after the player has resized it. Without a window the stored size stands in.
std::pair<int, int> windowSize(const App& app) {
    if (app.window == nullptr) {
        return {app.options.width, app.options.height};
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(app.window, &width, &height);
    return {width, height};
}

std::string onOff(bool on, bool upper) {
    if (upper) {
        return on ? "ON" : "OFF";
    }
    return on ? "On" : "Off";
}

// For aspect 0 the name is followed by what the window currently amounts to: a named ratio if one
// is close enough, otherwise the word "window". The manual presets return their plain name.
std::string hudAspectText(const App& app, int aspect) {
    std::string text(nameAt(kHudAspectNames, aspect));
    if (aspect != 0) {
        return text;
    }
    const auto [width, height] = windowSize(app);
    // A height of 0 is raised to 1 to keep the division finite.
    const float ratio = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const auto nearest = nearestAspectMode(kAspectRatios, ratio);
    std::string inner = "window";
    if (nearest != std::span<const DisplayModeSize>(kAspectRatios).end()) {
        const float named = static_cast<float>(nearest->first) / static_cast<float>(nearest->second);
        // The match allows 3 percent of the window's ratio. 3440 x 1440 is 2.389 and 21:9 is
        // 2.333; the gap of 0.056 is below 0.072, so it counts as 21:9. 1000 x 600 is 1.667, too
        // far from both 16:10 and 16:9, and stays "window".
        if (std::fabs(named - ratio) < 0.03f * ratio) {
            // The distance from the start of the span is the index in kAspectRatios. Name 0
            // belongs to the automatic setting, hence the added 1: {16, 9} has index 5 and takes
            // name 6.
            inner = kHudAspectNames[1 + (nearest - std::span<const DisplayModeSize>(kAspectRatios).begin())];
        }
    }
    return text + " (" + inner + ")";
}

// Folds three flags into one level from 0 to 3. The order of the tests decides mixed states:
// without crt the other two flags are ignored, and crtBright wins over crtRetro. Row 1404 in
// activateRow does the reverse, so both must agree on the levels.
int shaderLevel(const GameOptions& o) {
    if (!o.crt) {
        return 0;
    }
    return o.crtBright ? 3 : o.crtRetro ? 2 : 1;
}

std::string_view shaderName(const GameOptions& o) {
    constexpr std::string_view names[] = {"Off", "CRT", "Retro", "Bright"};
    // Needs no range check, since shaderLevel returns just 0 to 3; a fifth level would need a
    // fifth name here.
    return names[shaderLevel(o)];
}

// Voice type 2 is French and 1 is English, as stored by rows 1100 and 1101; type 0 leaves the
// decision to App::voiceLanguage.
bool frenchVoices(const App& app) {
    return app.options.voiceType == 2 || (app.options.voiceType == 0 && app.voiceLanguage == "FRENCH");
}

// The value shown after a row's fixed label, or nothing for a row without one.
std::string rowValue(const App& app, int page, int row) {
    const GameOptions& o = app.options;
    // Page 8, row 3 becomes 803. The keys stay unique as long as a page has fewer than 100 rows.
    // Rows that open a page or run a reset fall to the default, and the empty string leaves their
    // label unchanged.
    switch (page * 100 + row) {
    case 100: {
        // Shows the size on screen, not the stored one, to match stepResolution, which also steps
        // from the live size.
        const auto [width, height] = windowSize(app);
        return std::to_string(width) + " x " + std::to_string(height);
    }
    case 101:
        return std::to_string(o.gamma);
    case 103:
        return o.frameCap == 0 ? std::string("Uncapped") : std::to_string(o.frameCap);
    case 202:
        return std::to_string(o.bits) + " bits";
    case 203:
        return std::to_string(o.rate) + " Hz";
    case 204:
        return o.channels == 1 ? "Mono" : "Stereo";
    case 205:
        return onOff(o.menuSounds, false);
    case 304:
        return std::string(nameAt(kAimAssistNames, o.aimAssist));
    case 305:
        return onOff(o.crosshair, false);
    case 400:
        return o.playerName;
    case 401:
        return std::string(nameAt(kDifficultyNames, o.difficulty));
    case 402:
        return o.hudLanguage == 2 ? "French" : "English";
    case 700:
        return mouseButtonName(o.mouseFire);
    case 701:
        return mouseButtonName(o.mouseThrust);
    case 800:
        return std::string(nameAt(kWindowModeNames, o.windowMode));
    case 801:
        return hudAspectText(app, o.hudAspect);
    case 802:
        return std::string(nameAt(kSpriteFilteringNames, o.spriteFiltering));
    case 803:
        return onOff(o.vsync, false);
    case 805:
        return onOff(o.fpsCounter, false);
    case 900:
        return onOff(o.balancedMix, false);
    case 901:
        return onOff(o.sceneAudio, false);
    case 902:
        return o.resampling ? "High quality" : "Linear";
    case 903:
        return percentText(o.ambience);
    case 904:
        return percentText(o.ducking);
    case 905:
        return percentText(o.fxMix);
    case 1000:
        return onOff(o.effects, true);
    case 1002:
        return onOff(o.voices, true);
    case 1200:
        return onOff(o.music, true);
    case 1400:
        return onOff(o.fxaa, false);
    case 1401:
        return onOff(o.smaa, false);
    case 1402:
        return onOff(o.bloom, false);
    case 1403:
        return onOff(o.sharpen, false);
    case 1404:
        return std::string(shaderName(o));
    case 1405:
        return onOff(o.vignette, false);
    case 1500:
        return std::to_string(o.moveSensitivity);
    case 1501:
        return std::to_string(o.aimSensitivity);
    case 1502:
        return std::to_string(o.deadzone);
    case 1600:
        return onOff(o.reactorFx, false);
    case 1601:
        return onOff(o.groundDetails, false);
    case 1602:
        return onOff(o.shadows, false);
    default:
        return {};
    }
}

std::string rowHelp(const App& app, int page, int row, std::string_view fixed) {
    const GameOptions& o = app.options;
    // Rows whose help depends on a setting are listed here; the others show the fixed text of
    // their table.
    switch (page * 100 + row) {
    case 401:
        return std::string(kDifficultyHelp) + std::string(nameAt(kDifficultySuffixes, o.difficulty));
    case 500:
    case 501:
    case 502:
    case 503:
        return std::string(kArrowAliasHelp);
    case 604:
        return std::string(kTriggerFiresHelp);
    case 803:
        // The option can be on while the graphics side reports that VSync is not active; the help
        // line then says so, though the row's value still reads "On".
        return o.vsync && !app.gfx.vsyncActive ? std::string(kVsyncUnavailableHelp) : std::string(fixed);
    case 1000:
        return o.effects ? std::string(fixed) : std::string(kEffectsOffHelp);
    case 1001:
        // The volume and voice type rows do nothing in activateRow while their switch is off, so
        // the help explains it; with the switch on they have no help line.
        return o.effects ? std::string() : std::string(kEffectsRemovedHelp);
    case 1002:
        return std::string(o.voices ? kVoicesOnHelp : kVoicesOffHelp);
    case 1003:
    case 1004:
        return o.voices ? std::string() : std::string(kVoicesRemovedHelp);
    case 1100:
    case 1101:
        // The fixed text ends in "is " and is completed here. Both language rows show the same
        // sentence, which names the voice in use and not the row under the cursor.
        return std::string(fixed) + (frenchVoices(app) ? "French." : "English.");
    case 1200:
        return o.music ? std::string(fixed) : std::string(kMusicOffHelp);
    case 1201:
        return o.music ? std::string() : std::string(kMusicRemovedHelp);
    default:
        return std::string(fixed);
    }
}

// Commits the working copy; the rows then show the options in force, changed or not.
bool commitAndRebuild(App& app, GameOptions changed) {
    const bool committed = commitOptions(app, std::move(changed));
    app.optionsRowsStale = true;
    return committed;
}

// Lists the sizes the window's display supports. With no window, or when SDL reports an error as a
// negative index or count, the result is empty. One size may appear several times, once per
// refresh rate; stepResolution removes the repeats.
std::vector<DisplayModeSize> displayModeSizes(SDL_Window* window) {
    std::vector<DisplayModeSize> sizes;
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : -1;
    const int count = display >= 0 ? SDL_GetNumDisplayModes(display) : 0;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) != 0) {
            continue;
        }
        const int64_t w = mode.w;
        const int64_t h = mode.h;
        // Keeps landscape or square sizes up to a ratio of 32:9, compared in whole numbers to
        // avoid rounding. 3840 x 1080 just passes, as 3840 * 9 and 1080 * 32 are both 34560, while
        // 1080 x 1920 fails on w >= h.
        if (w >= 640 && w <= 7680 && h >= 480 && h <= 4320 && w >= h && w * 9 <= h * 32) {
            sizes.emplace_back(mode.w, mode.h);
        }
    }
    return sizes;
}

// Moves to the neighbouring size in a sorted list and commits it. Window mode 2 uses the desktop
// resolution, so there the step is refused with a status line.
void stepResolution(App& app, int direction) {
    if (app.options.windowMode == 2) {
        app.menu.status = kBorderlessResolutionStatus;
        return;
    }
    std::vector<DisplayModeSize>& choices = app.resolutionChoices;
    // The list lives in App and is filled only while it is empty. Sizes added further down
    // therefore stay available for later steps, and a list collected for one window mode remains
    // until something clears it.
    if (choices.empty()) {
        if (app.options.windowMode == 1) {
            choices = displayModeSizes(app.window);
        } else {
            choices.assign(kPresetSizes.begin(), kPresetSizes.end());
        }
    }
    const DisplayModeSize current = windowSize(app);
    choices.emplace_back(app.options.width, app.options.height);
    // With the live size in the list the search below is sure to find it, even after a free resize
    // to an unlisted size; the stored size is added so that the player can step back to it.
    choices.push_back(current);
    // Sorting goes by width, then height, and std::unique needs it because it drops only adjacent
    // equals. From 1280 x 720 among the presets, +1 leads to 1280 x 800 and -1 to 1080 x 1080.
    std::sort(choices.begin(), choices.end());
    choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
    const auto found = std::find(choices.begin(), choices.end(), current);
    const int count = static_cast<int>(choices.size());
    const int index = wrapStep(static_cast<int>(found - choices.begin()), direction, count);
    GameOptions changed = app.options;
    changed.width = choices[static_cast<size_t>(index)].first;
    changed.height = choices[static_cast<size_t>(index)].second;
    commitAndRebuild(app, std::move(changed));
}

// The innermost of three nested resets: resetAdvancedVideo calls it, and resetVideo calls that
// one. A new option on the scene effects page added here is covered by all three reset rows.
void resetSceneEffects(GameOptions& o) {
    const GameOptions defaults;
    o.fxaa = defaults.fxaa;
    o.bloom = defaults.bloom;
    o.sharpen = defaults.sharpen;
    o.smaa = defaults.smaa;
    o.crt = defaults.crt;
    o.crtRetro = defaults.crtRetro;
    o.crtBright = defaults.crtBright;
    o.vignette = defaults.vignette;
}

void resetAdvancedVideo(GameOptions& o) {
    const GameOptions defaults;
    o.windowMode = defaults.windowMode;
    o.vsync = defaults.vsync;
    o.fpsCounter = defaults.fpsCounter;
    o.hudAspect = defaults.hudAspect;
    o.spriteFiltering = defaults.spriteFiltering;
    resetSceneEffects(o);
}

// Covers the video page and the pages below it: the advanced and scene effect settings through the
// nested call, the Effects page through the last three lines.
void resetVideo(GameOptions& o) {
    const GameOptions defaults;
    resetAdvancedVideo(o);
    o.width = defaults.width;
    o.height = defaults.height;
    o.frameCap = defaults.frameCap;
    o.gamma = defaults.gamma;
    o.shadows = defaults.shadows;
    o.reactorFx = defaults.reactorFx;
    o.groundDetails = defaults.groundDetails;
}

// Only the voice type and resampling are taken from GameOptions. The other values are written out
// here, so changing a default in GameOptions does not change what this reset restores.
void resetAudio(GameOptions& o) {
    const GameOptions defaults;
    o.voiceType = defaults.voiceType;
    o.resampling = defaults.resampling;
    o.balancedMix = true;
    o.sceneAudio = true;
    o.effects = true;
    o.voices = true;
    o.music = true;
    o.menuSounds = true;
    o.ambience = 0.5f;
    o.ducking = 0.5f;
    // 0.5 and 0.7 lie on the grids that stepLevel uses for these rows: 5 of 10 steps and 14 of 20.
    o.fxMix = 0.7f;
    o.effectsVolume = 1.0f;
    o.voicesVolume = 1.0f;
    o.musicVolume = 1.0f;
    o.bits = 32;
    o.rate = 48000;
    o.channels = 2;
}

void resetControls(GameOptions& o) {
    const GameOptions defaults;
    o.keys = defaults.keys;
    o.buttons = defaults.buttons;
    o.mouseFire = defaults.mouseFire;
    o.mouseThrust = defaults.mouseThrust;
    o.moveSensitivity = defaults.moveSensitivity;
    o.aimSensitivity = defaults.aimSensitivity;
    o.deadzone = defaults.deadzone;
    o.aimAssist = defaults.aimAssist;
    o.crosshair = defaults.crosshair;
}

// Rounds to a whole number of steps, so repeated float steps do not drift and an off-grid value
// snaps back. 0.33 with +1 and 10 steps: 3.3 + 1 rounds to 4, giving 0.4. At 0.25 with -1, 20
// steps and low 0.25, the result 0.2 is raised to 0.25.
float stepLevel(float value, int direction, float steps, float low) {
    const float next = std::round(value * steps + static_cast<float>(direction)) / steps;
    // std::clamp would pass a NaN through, so a value that is not finite is replaced by the lower
    // limit first.
    return std::clamp(std::isfinite(next) ? next : low, low, 1.0f);
}

// Only records what is being captured and prompts for it; the option changes later, once an input
// arrives. The rows are not marked because their text does not depend on the capture modes.
void startCapture(App& app, int mode, std::string_view status) {
    app.optionsEditMode = mode;
    app.menu.status = status;
}

// Starts editing on a draft, cut to the length limit; options.playerName stays untouched
// meanwhile. Marking the rows makes buildOptionsMenu show the draft in row 0. SDL_StartTextInput
// makes SDL deliver text events until text input is stopped again.
void startNameEntry(App& app) {
    app.optionsEditMode = kOptionsEditName;
    app.nameEntryText = app.options.playerName.substr(0, kNameEntryMaxChars);
    app.nameEntryHelp = kNameEntryHelp;
    app.nameEditedMs = shellTicksMs();
    app.optionsRowsStale = true;
    SDL_StartTextInput();
    app.menu.status = kNameEntryStatus;
}

// A row that changes one option: the change goes into a copy that is committed at once.
template <typename Change> void changeOption(App& app, Change change) {
    GameOptions changed = app.options;
    change(changed);
    commitAndRebuild(app, std::move(changed));
}

// Runs one row. d is +1 or -1; switches and page links ignore it, so both directions act alike
// there. Settings change through a copy, as o refers to the options in force.
void activateRow(App& app, int page, int row, int d) {
    const int rows = static_cast<int>(optionsPageText(page).rows.size());
    // The last row of every page table is "Back". Testing it before the switch means no page needs
    // its own case for it, and a row appended after "Back" would take over its role.
    if (row == rows - 1) {
        leaveOptionsEdit(app);
        return;
    }
    const GameOptions& o = app.options;
    switch (page * 100 + row) {
    case 0:
        return showOptionsPage(app, kOptionsVideo, 0);
    case 1:
        return showOptionsPage(app, kOptionsAudio, 0);
    case 2:
        return showOptionsPage(app, kOptionsControl, 0);
    case 3:
        return showOptionsPage(app, kOptionsSession, 0);
    case 100:
        return stepResolution(app, d);
    case 101:
        // Clamped, not wrapped: 98 goes up to 100, and from there down to 95.
        return changeOption(app, [d](GameOptions& c) { c.gamma = std::clamp(c.gamma + 5 * d, 0, 100); });
    case 102:
        return showOptionsPage(app, kOptionsEffects, 0);
    case 103:
        return changeOption(app, [d](GameOptions& c) { c.frameCap = cycleStep(kFrameCaps, c.frameCap, d); });
    case 104:
        return showOptionsPage(app, kOptionsAdvancedVideo, 0);
    case 105:
        return changeOption(app, resetVideo);
    case 200:
        return showOptionsPage(app, kOptionsMusic, 0);
    case 201:
        return showOptionsPage(app, kOptionsFxVoices, 0);
    case 202:
        return changeOption(app, [d](GameOptions& c) { c.bits = cycleStep(kBitDepths, c.bits, d); });
    case 203:
        return changeOption(app, [d](GameOptions& c) { c.rate = cycleStep(kRates, c.rate, d); });
    case 204:
        // Swaps 1 and 2. The HUD language in row 402 uses the same trick.
        return changeOption(app, [](GameOptions& c) { c.channels = 3 - c.channels; });
    case 205:
        return changeOption(app, [](GameOptions& c) { c.menuSounds = !c.menuSounds; });
    case 206:
        return showOptionsPage(app, kOptionsAdvancedAudio, 0);
    case 300:
        return showOptionsPage(app, kOptionsKeyboard, 0);
    case 301:
        return showOptionsPage(app, kOptionsMouse, 0);
    case 302:
        return showOptionsPage(app, kOptionsButtons, 0);
    case 303:
        return showOptionsPage(app, kOptionsSensitivity, 0);
    case 304:
        // The count has to match the option's name table. If it were larger, the extra values
        // would show as "?" through nameAt. The same holds for the 4 difficulties, 12 HUD aspects
        // and 3 filter settings below.
        return changeOption(app, [d](GameOptions& c) { c.aimAssist = wrapStep(c.aimAssist, d, 5); });
    case 305:
        return changeOption(app, [](GameOptions& c) { c.crosshair = !c.crosshair; });
    case 306:
        return changeOption(app, resetControls);
    case 400:
        return startNameEntry(app);
    case 401: {
        GameOptions changed = o;
        changed.difficulty = wrapStep(changed.difficulty, d, 4);
        // Written out instead of using changeOption, because the status line may appear only if
        // the commit was accepted.
        if (commitAndRebuild(app, std::move(changed))) {
            app.menu.status = kDifficultyStatus;
        }
        return;
    }
    case 402:
        return changeOption(app, [](GameOptions& c) { c.hudLanguage = 3 - c.hudLanguage; });
    case 700:
        return startCapture(app, kOptionsEditMouseFire, kMouseCaptureStatus);
    case 701:
        return startCapture(app, kOptionsEditMouseThrust, kMouseCaptureStatus);
    case 800:
        // The rows of the display mode page are in windowMode order, so the mode doubles as the
        // cursor position; the clamp keeps an odd stored value on a mode row.
        return showOptionsPage(app, kOptionsDisplayMode, std::clamp(o.windowMode, 0, 3));
    case 801:
        // 12 is the automatic setting plus the eleven ratios in kAspectRatios.
        return changeOption(app, [d](GameOptions& c) { c.hudAspect = wrapStep(c.hudAspect, d, 12); });
    case 802:
        return changeOption(app, [d](GameOptions& c) { c.spriteFiltering = wrapStep(c.spriteFiltering, d, 3); });
    case 803:
        return changeOption(app, [](GameOptions& c) { c.vsync = !c.vsync; });
    case 804:
        return showOptionsPage(app, kOptionsSceneEffects, 0);
    case 805:
        return changeOption(app, [](GameOptions& c) { c.fpsCounter = !c.fpsCounter; });
    case 806:
        return changeOption(app, resetAdvancedVideo);
    case 900:
        return changeOption(app, [](GameOptions& c) { c.balancedMix = !c.balancedMix; });
    case 901:
        return changeOption(app, [](GameOptions& c) { c.sceneAudio = !c.sceneAudio; });
    case 902:
        return changeOption(app, [](GameOptions& c) { c.resampling = !c.resampling; });
    case 903:
        return changeOption(app, [d](GameOptions& c) { c.ambience = stepLevel(c.ambience, d, 10.0f, 0.0f); });
    case 904:
        return changeOption(app, [d](GameOptions& c) { c.ducking = stepLevel(c.ducking, d, 10.0f, 0.0f); });
    case 905:
        // Twenty steps of 0.05 with a floor of 0.25, unlike the two rows above, which go down to 0
        // in tenths.
        return changeOption(app, [d](GameOptions& c) { c.fxMix = stepLevel(c.fxMix, d, 20.0f, 0.25f); });
    case 906:
        return changeOption(app, resetAudio);
    case 1000:
        return changeOption(app, [](GameOptions& c) { c.effects = !c.effects; });
    case 1001:
        if (o.effects) {
            // Cursor 5 is "Back", the only labelled row on a volume page.
            showOptionsPage(app, kOptionsEffectsVolume, 5);
        }
        return;
    case 1002:
        return changeOption(app, [](GameOptions& c) { c.voices = !c.voices; });
    case 1003:
        if (o.voices) {
            showOptionsPage(app, kOptionsVoicesVolume, 5);
        }
        return;
    case 1004:
        if (o.voices) {
            showOptionsPage(app, kOptionsVoiceType, frenchVoices(app) ? 1 : 0);
        }
        return;
    case 1100:
    case 1101: {
        if (!o.voices) {
            return;
        }
        GameOptions changed = o;
        // Rows 0 and 1 store types 1 and 2, so type 0 cannot be chosen on this page.
        changed.voiceType = row + 1;
        // On success showOptionsPage marks the rows itself and returns to the "Voice type" row. A
        // refused commit keeps the player here, and the rows have to be marked by hand.
        if (commitOptions(app, std::move(changed))) {
            return showOptionsPage(app, kOptionsFxVoices, 4);
        }
        app.optionsRowsStale = true;
        return;
    }
    case 1200:
        return changeOption(app, [](GameOptions& c) { c.music = !c.music; });
    case 1201:
        if (o.music) {
            showOptionsPage(app, kOptionsMusicVolume, 5);
        }
        return;
    case 1300:
    case 1301:
    case 1302:
    case 1303: {
        GameOptions changed = o;
        // The row index is stored directly as the window mode, so the order of kDisplayModeRows
        // carries meaning.
        changed.windowMode = row;
        if (commitOptions(app, std::move(changed))) {
            return showOptionsPage(app, kOptionsAdvancedVideo, 0);
        }
        app.optionsRowsStale = true;
        return;
    }
    case 1400:
        return changeOption(app, [](GameOptions& c) {
            // The two antialiasing modes exclude each other. With SMAA on, switching FXAA on makes
            // smaa true && !true, which is false. Switching FXAA off again does not bring SMAA
            // back.
            c.fxaa = !c.fxaa;
            c.smaa = c.smaa && !c.fxaa;
        });
    case 1401:
        return changeOption(app, [](GameOptions& c) {
            c.smaa = !c.smaa;
            c.fxaa = c.fxaa && !c.smaa;
        });
    case 1402:
        return changeOption(app, [](GameOptions& c) { c.bloom = !c.bloom; });
    case 1403:
        return changeOption(app, [](GameOptions& c) { c.sharpen = !c.sharpen; });
    case 1404:
        return changeOption(app, [d](GameOptions& c) {
            // The flags build on each other: level 1 sets crt, level 2 adds crtRetro, level 3 adds
            // crtBright. From off, -1 wraps to level 3, and shaderLevel reads the same level back
            // from the flags.
            const int level = wrapStep(shaderLevel(c), d, 4);
            c.crt = level >= 1;
            c.crtRetro = level >= 2;
            c.crtBright = level == 3;
        });
    case 1405:
        return changeOption(app, [](GameOptions& c) { c.vignette = !c.vignette; });
    case 1406:
        return changeOption(app, resetSceneEffects);
    case 1500:
        return changeOption(
            app, [d](GameOptions& c) { c.moveSensitivity = std::clamp(c.moveSensitivity + 5 * d, 10, 100); });
    case 1501:
        return changeOption(app,
                            [d](GameOptions& c) { c.aimSensitivity = std::clamp(c.aimSensitivity + 5 * d, 10, 100); });
    case 1502:
        return changeOption(app, [d](GameOptions& c) { c.deadzone = std::clamp(c.deadzone + 2 * d, 0, 50); });
    case 1600:
        return changeOption(app, [](GameOptions& c) { c.reactorFx = !c.reactorFx; });
    case 1601:
        return changeOption(app, [](GameOptions& c) { c.groundDetails = !c.groundDetails; });
    case 1602:
        return changeOption(app, [](GameOptions& c) { c.shadows = !c.shadows; });
    default:
        break;
    }
    // The keyboard and controller pages have no cases above; their action rows end up here, and
    // the row number is the action to bind. Blank rows of other pages also reach the default and
    // do nothing.
    if ((page == kOptionsKeyboard || page == kOptionsButtons) && row < static_cast<int>(kControlActionCount)) {
        startCapture(app, page == kOptionsKeyboard ? kOptionsEditKey : kOptionsEditButton, kKeyCaptureStatus);
    }
}

} // namespace

// Builds the rows at once instead of marking them, after the page id has been set to the root.
void openOptionsMenu(App& app) {
    app.optionsPageId = kOptionsRoot;
    app.menu.openOptionsPage();
    buildOptionsMenu(app);
}

void buildOptionsMenu(App& app) {
    // The corrected id is stored back, so that a later activation works on the same page that is
    // shown here.
    if (app.optionsPageId < 0 || app.optionsPageId >= kOptionsPageCount) {
        app.optionsPageId = kOptionsRoot;
    }
    const int page = app.optionsPageId;
    const OptionsPageText& text = optionsPageText(page);
    GameMenu& menu = app.menu;
    menu.optionsTitle = text.title;
    menu.optionsRowHeight = page == kOptionsRoot ? 45 : 30;
    // Resizing also drops rows left over from a longer page.
    menu.optionLabels.resize(text.rows.size());
    menu.optionDescriptions.resize(text.rows.size());
    for (size_t i = 0; i < text.rows.size(); ++i) {
        const int row = static_cast<int>(i);
        std::string& label = menu.optionLabels[i];
        label.assign(text.rows[i].label);
        // These tables have empty labels, so the text comes from the action and its current
        // binding. The "Back" row lies past the action count and takes the other branch.
        if ((page == kOptionsKeyboard || page == kOptionsButtons) && i < kControlActionCount) {
            label.assign(actionDisplayName(row));
            label += ": ";
            label += page == kOptionsKeyboard ? keyDisplayName(app.options.keys[i])
                                              : controllerButtonName(app.options.buttons[i]);
        } else {
            label += rowValue(app, page, row);
        }
        menu.optionDescriptions[i] = rowHelp(app, page, row, text.rows[i].help);
    }
    // Has to follow the loop, which has just written the committed name into row 0; the draft and
    // its help line replace it while the name is being edited.
    if (app.optionsEditMode == kOptionsEditName && page == kOptionsSession && !text.rows.empty()) {
        menu.optionLabels[0] = "Player: " + app.nameEntryText;
        menu.optionDescriptions[0] = app.nameEntryHelp;
    }
    if (isVolumePage(page)) {
        GameOptions& o = app.options;
        // isVolumePage admits just three pages, so the last branch can only be the voices volume.
        // On other pages the value is -1, outside the 0 to 1 range of a volume, to mean no slider.
        menu.sliderValue = page == kOptionsMusicVolume     ? o.musicVolume
                           : page == kOptionsEffectsVolume ? o.effectsVolume
                                                           : o.voicesVolume;
    } else {
        menu.sliderValue = -1.0f;
    }
    // The upper bound relies on the page having at least one row, which all the tables do.
    menu.cursor = std::clamp(menu.cursor, 0, static_cast<int>(text.rows.size()) - 1);
    app.optionsRowsStale = false;
}

void refreshOptionsRows(App& app) {
    if (app.optionsRowsStale) {
        buildOptionsMenu(app);
    }
}

// Does not check the cursor; buildOptionsMenu clamps it against the new page. Until that rebuild
// the menu still holds the labels of the previous page.
void showOptionsPage(App& app, int pageId, int cursor) {
    app.optionsPageId = pageId;
    app.menu.cursor = cursor;
    app.optionsRowsStale = true;
}

void activateOptionsRow(App& app, int direction) {
    const int page = app.optionsPageId;
    const int row = app.menu.cursor;
    const OptionsPageText& text = optionsPageText(page);
    // The check reads the fixed table, not the labels on screen, so the spacer rows of the voice
    // type, music and volume pages are ignored. The binding pages have empty table labels too,
    // hence the exception for their action rows.
    if (row < 0 || row >= static_cast<int>(text.rows.size()) || text.rows[static_cast<size_t>(row)].label.empty()) {
        if (!(page == kOptionsKeyboard || page == kOptionsButtons) || row < 0 ||
            row >= static_cast<int>(kControlActionCount)) {
            return;
        }
    }
    // Set only once a row has been accepted; ignored rows leave it as it was.
    app.fireLatched = true;
    activateRow(app, page, row, direction);
}

} // namespace kavel
