/*
 * Supplies menu wording as views instead of owned strings. A page is a title with a span of label
 * and help pairs, and the constants beneath are single texts and name lists shared by every source
 * that includes them. None of it owns storage, so the text behind a view has to outlive its
 * readers, as string literals do.
 */
#pragma once

// The fixed texts of the options sub-pages: titles, row labels (or the fixed start of a label that
// shows a value) and help lines. A row with an empty label is a spacer.

#include <span>
#include <string_view>

namespace kavel {

struct OptionsRowText {
    std::string_view label;
    std::string_view help;
};

// Copying a page copies a pointer and a length, not the rows, so the array behind the span must
// stay alive as long as the page is used.
struct OptionsPageText {
    std::string_view title;
    std::span<const OptionsRowText> rows;
};

// Page 0..19; an id outside gives page 0.
const OptionsPageText& optionsPageText(int pageId);

// Texts that replace a row's help line, or that a row shows as its value.
inline constexpr std::string_view kDifficultyHelp = "Select to change difficulty level.\n";
// Matches applyOptionsRuntime, which carries on when VSync is wanted but refused.
inline constexpr std::string_view kVsyncUnavailableHelp =
    "VSync is unavailable on this display; the software render cap is active.";
inline constexpr std::string_view kVolumeBackHelp = "Left/Right or wheel: adjust volume. Click or drag the bar.";
inline constexpr std::string_view kNameEntryHelp = "Type, or use stick/D-pad to edit. Enter/A saves; Esc/B cancels.";
inline constexpr std::string_view kNameEntryStatus = "Edit player name (19 characters)";
inline constexpr std::string_view kNameEntryPadHelp = "Up/Down: letter\nRight: add; Left: erase\nA: save; B: cancel";
inline constexpr std::string_view kNameEntryMouseHelp = "Wheel: letter\nMiddle: add; Right: erase\nLeft: save";
inline constexpr std::string_view kKeyCaptureStatus = "Press a button; Esc cancels; Del clears";
inline constexpr std::string_view kMouseCaptureStatus = "Click a button; Esc cancels; Del clears";
inline constexpr std::string_view kDebugKeyRefused = "F2 opens Debug while --debug is enabled";
inline constexpr std::string_view kDifficultyStatus = "Difficulty applies to new games";
// Matches applyDisplayMode, which neither sets nor checks a size in mode 2.
inline constexpr std::string_view kBorderlessResolutionStatus = "Borderless fullscreen uses the desktop resolution";
inline constexpr std::string_view kArrowAliasHelp = "Arrow aliases work unless assigned to another action.";
inline constexpr std::string_view kTriggerFiresHelp = "Right trigger also fires.";

inline constexpr std::string_view kEffectsOffHelp = "Select to activate Sound FX.";
inline constexpr std::string_view kEffectsRemovedHelp = "Sound FX are removed.";
inline constexpr std::string_view kVoicesOnHelp = "Select to remove Voices.";
inline constexpr std::string_view kVoicesOffHelp = "Select to activate Voices.";
inline constexpr std::string_view kVoicesRemovedHelp = "Voices are removed.";
inline constexpr std::string_view kMusicOffHelp = "Select to activate Music.";
inline constexpr std::string_view kMusicRemovedHelp = "Music is desactivated.";

// The order is that of the mode numbers applyDisplayMode takes: index 2, for example, is the mode
// that gets the desktop fullscreen bits. Reordering the names would label the wrong mode.
inline constexpr std::string_view kWindowModeNames[] = {"Windowed", "Fullscreen", "Borderless fullscreen",
                                                        "Borderless window"};
inline constexpr std::string_view kHudAspectNames[] = {"Auto", "1:1",  "4:3",  "5:4",  "3:2",  "16:10",
                                                       "16:9", "17:9", "18:9", "20:9", "21:9", "32:9"};
inline constexpr std::string_view kSpriteFilteringNames[] = {"Off", "Bilinear", "Trilinear"};
inline constexpr std::string_view kDifficultyNames[] = {"Easy", "Normal", "Hard", "Insane"};
// Holds four entries, as many as kDifficultyNames, so an index valid in one list is valid in the
// other; extend both together.
inline constexpr std::string_view kDifficultySuffixes[] = {"For Beginners Only !!!", "A taste of Hell.", "Hurt me !",
                                                           "Control Alt Del"};
inline constexpr std::string_view kAimAssistNames[] = {"Off", "Slight", "Medium", "Full", "Retaliate"};

} // namespace kavel
