/*
 * Holds the fixed titles, labels and help lines of the options sub-pages, and optionsPageText
 * hands them out by page id. Position carries the meaning: a table's place in kPages is its page
 * id, and a row's index is the number options_page.cpp combines into page * 100 + row. Labels
 * ending in a colon and a space are prefixes to which the current value is appended. A blank label
 * marks a spacer that cannot be activated, except on the two binding pages, and each table ends
 * with "Back".
 */
#include "app/menus/options_pages.h"

#include <array>

namespace kavel {

namespace {

// Rows 0 to 3 open pages 1 to 4 in the same order.
constexpr OptionsRowText kRootRows[] = {
    {"Video", "Resolution, brightness and visual detail."},
    {"Audio", "Music, Sound FX, Quality, Frequency, Mono/Stereo."},
    {"Control", "Input device, Key settings."},
    {"Session", "User name, Game difficulty level."},
    {"Back", ""},
};

// Row 1 has the key 101, and with a gamma of 50 it reads "Brightness: 50". "Effects" and
// "Advanced" open pages and get no value, so their labels have no colon.
constexpr OptionsRowText kVideoRows[] = {
    {"Resolution: ", ""},
    {"Brightness: ", "Adjust midtones. 50 is neutral; black and white stay unchanged."},
    {"Effects", "Reactor FX, ground details/smoke and shadows."},
    {"Frame cap: ",
     "30 / 60 / Uncapped. Gameplay stays at 60 Hz. VSync may limit uncapped rendering; --fps overrides this setting."},
    {"Advanced", "Display mode, HUD aspect, filtering and VSync."},
    {"Reset video", ""},
    {"Back", ""},
};

constexpr OptionsRowText kAudioRows[] = {
    {"Music", "Music switch and volume."},
    {"Sound FX, Voices", "Sound FX and Voices switches, volumes and voice type."},
    {"Quality : ", "Sample output precision."},
    {"Frequency : ", "Sample output frequency."},
    {"Channels : ", "Mono or Stereo output."},
    {"Menu sounds: ", "Hover and selection sounds in menus."},
    {"Advanced", "Additional Linux audio and mixing controls."},
    {"Back", ""},
};

// Inserting a row shifts the keys of those below it. A new row before "Aim assist" would move it
// from 304 to 305, where activating it would toggle the crosshair, so both switches must be
// renumbered with the table.
constexpr OptionsRowText kControlRows[] = {
    {"Keyboard", ""},
    {"Mouse", ""},
    {"Joystick / controller", ""},
    {"Sensitivity", "Controller movement, aiming and stick deadzone."},
    {"Aim assist: ", "Controller only: Slight/Medium help near enemies; Full selects with stick; Retaliate targets the "
                     "last enemy to hurt you with a projectile."},
    {"Crosshair: ", "Show the gameplay crosshair for mouse and controller."},
    {"Restore default controls", ""},
    {"Back", ""},
};

// During name entry buildOptionsMenu writes its own "Player: " before the draft, so a changed
// label has to be changed there too. The difficulty help on screen is put together in rowHelp from
// kDifficultyHelp and a suffix for the current level.
constexpr OptionsRowText kSessionRows[] = {
    {"Player: ", "Set player name."},
    {"Difficulty: ", kDifficultyHelp},
    {"HUD language: ", "HUD, inventory and key pickup text; voices and menus keep their current language."},
    {"Back", ""},
};

// Pages 5 and 6 label their twelve action rows from the actions and bindings.
constexpr OptionsRowText kActionRows[] = {
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},     {"", ""},
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"Back", ""},
};

// Activating one of the first two rows waits for a mouse button, which then becomes the binding
// for mouseFire or mouseThrust.
constexpr OptionsRowText kMouseRows[] = {
    {"Fire: ", ""},
    {"Forward: ", ""},
    {"Back", ""},
};

// The VSync help given here is replaced in rowHelp when the option is on but VSync is not active.
constexpr OptionsRowText kAdvancedVideoRows[] = {
    {"Mode: ", "Windowed / Fullscreen / Borderless fullscreen (desktop resolution) / Borderless window."},
    {"HUD aspect: ",
     "Auto follows the window. Manual ratios change only the HUD; camera and backgrounds stay unchanged."},
    {"Sprite filtering: ", "Smooth world sprites. Off keeps sharp pixels. Trilinear also filters reduced sprites."},
    {"VSync: ", "Synchronize frames with the display. Off uses the software render cap."},
    {"Scene effects", "Screen shaders, vignette, antialiasing, bloom and sharpening."},
    {"FPS counter: ", "Show rendered frames per second, averaged over half a second."},
    {"Reset advanced", ""},
    {"Back", ""},
};

// Rows 3 to 5 show percentages of the options ambience, ducking and fxMix, in that order;
// "Dialogue focus" is the one stored as ducking.
constexpr OptionsRowText kAdvancedAudioRows[] = {
    {"Balanced mix: ", "Separate ambience, effects, cues and dialogue. Off restores legacy mixing."},
    {"Scene audio: ",
     "Smooth distance and screen-relative stereo for world sounds and enemy weapons. Requires Balanced "
     "mix."},
    {"Resampling: ", "Cleaner sample-rate conversion and less aliasing. Uses more CPU."},
    {"Ambience: ", "Persistent environmental sounds and the vehicle motor. Requires Balanced mix."},
    {"Dialogue focus: ", "Gently lower competing sounds during dialogue and gameplay cues. Requires Balanced mix."},
    {"FX mix level: ",
     "Leave room for overlapping effects. Lower values reduce overload and preserve impacts. Requires "
     "Balanced mix."},
    {"Reset audio", "Restore all audio defaults."},
    {"Back", ""},
};

// The help lines of page 10 depend on the switches; these are the ones while they are on.
constexpr OptionsRowText kFxVoicesRows[] = {
    {"Sound FX : ", "Select to remove Sound FX."},
    {"Tune Sound FX Volume", ""},
    {"Voices : ", "Select to remove Voices."},
    {"Tune Voices Volume", ""},
    {"Voice type", ""},
    {"Back", ""},
};

// The help texts end in a space because rowHelp appends "French." or "English." to them. The blank
// rows put "Back" at index 5, as on the music and volume pages.
constexpr OptionsRowText kVoiceTypeRows[] = {
    {"English", "Current voice type is "},
    {"French", "Current voice type is "},
    {"", ""},
    {"", ""},
    {"", ""},
    {"Back", ""},
};

// The first help line applies while music is on; rowHelp swaps it for another when it is off, and
// gives the volume row a help line only then.
constexpr OptionsRowText kMusicRows[] = {
    {"Music : ", "Select to desactivate Music."}, {"Tune Music Volume", ""}, {"", ""}, {"", ""}, {"", ""}, {"Back", ""},
};

// The order is fixed by GameOptions::windowMode: choosing row 2, for example, stores mode 2, the
// borderless fullscreen for which stepResolution refuses to change the size.
constexpr OptionsRowText kDisplayModeRows[] = {
    {"Windowed", "Resizable window with borders."},
    {"Fullscreen (exclusive)", "Uses a display-supported resolution."},
    {"Borderless fullscreen", "Uses the desktop resolution."},
    {"Borderless window", "Window without borders, at the selected size."},
    {"Back", ""},
};

// FXAA and SMAA switch each other off when turned on; the other effects can be combined freely.
constexpr OptionsRowText kSceneEffectRows[] = {
    {"FXAA: ", "Smooth jagged scene edges. May soften fine detail."},
    {"SMAA: ", "SMAA 1x Medium. Disables FXAA; requires OpenGL 3.0."},
    {"Subtle bloom: ", "Soft glow around bright scene highlights."},
    {"Gentle sharpening: ", "Mild local contrast with bounded halos."},
    {"Screen shader: ", "Off / CRT / Retro / Bright. Retro is warm; Bright adds a soft highlight glow."},
    {"Vignette: ", "Original shaded screen edges. The HUD remains clear."},
    {"Reset effects", "Restore scene effect defaults."},
    {"Back", ""},
};

constexpr OptionsRowText kSensitivityRows[] = {
    {"Move sensitivity: ", "Controller movement sensitivity."},
    {"Aim sensitivity: ", "Controller aiming sensitivity."},
    {"Stick deadzone: ", "Ignore small stick movements near the center."},
    {"Back", ""},
};

constexpr OptionsRowText kEffectsRows[] = {
    {"Reactor FX: ", "Vehicle reactor effects."},
    {"Ground / smoke: ", "Ground details and smoke."},
    {"Shadows: ", "Actor shadows."},
    {"Back", ""},
};

// The volume pages: the cursor rests on "Back" while the bar takes Left, Right and the mouse.
constexpr OptionsRowText kVolumeRows[] = {
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"Back", kVolumeBackHelp},
};

// The order must follow the kOptions... page constants: entry 13, "Display mode", is
// kOptionsDisplayMode. Leaving one out would shift the pages after it. The two binding pages share
// one table and so do the three volume pages; they differ in title and in what the page id selects
// elsewhere.
constexpr std::array<OptionsPageText, 20> kPages = {{
    {"Options", kRootRows},
    {"Video", kVideoRows},
    {"Audio", kAudioRows},
    {"Control", kControlRows},
    {"Session", kSessionRows},
    {"Keyboard", kActionRows},
    {"Joystick buttons", kActionRows},
    {"Mouse", kMouseRows},
    {"Advanced video", kAdvancedVideoRows},
    {"Advanced audio", kAdvancedAudioRows},
    {"Audio/FX,Voices", kFxVoicesRows},
    {"Audio/Voices/Type", kVoiceTypeRows},
    {"Audio/Music", kMusicRows},
    {"Display mode", kDisplayModeRows},
    {"Scene effects", kSceneEffectRows},
    {"Sensitivity", kSensitivityRows},
    {"Effects", kEffectsRows},
    {"Audio/Music/Volume", kVolumeRows},
    {"Audio/FX/Volume", kVolumeRows},
    {"Audio/Voices/Volume", kVolumeRows},
}};

} // namespace

// An id outside the table yields the root page, so the caller gets a valid page for -1 or 20 as
// well. The reference points to constant data that lasts for the whole run and can be kept.
const OptionsPageText& optionsPageText(int pageId) {
    return pageId >= 0 && pageId < static_cast<int>(kPages.size()) ? kPages[static_cast<size_t>(pageId)] : kPages[0];
}

} // namespace kavel
