#pragma once

// The options page: twenty sub-pages that edit every preference. A change only marks the rows; they
// are rebuilt from the options in force before they are next drawn or read, so a rejected change
// never shows.

#include <string>
#include <string_view>

namespace kavel {

struct App;

inline constexpr int kOptionsPageCount = 20;
// Sub-pages the player walks to (App::optionsPageId).
inline constexpr int kOptionsRoot = 0;
inline constexpr int kOptionsVideo = 1;
inline constexpr int kOptionsAudio = 2;
inline constexpr int kOptionsControl = 3;
inline constexpr int kOptionsSession = 4;
inline constexpr int kOptionsKeyboard = 5;
inline constexpr int kOptionsButtons = 6;
inline constexpr int kOptionsMouse = 7;
inline constexpr int kOptionsAdvancedVideo = 8;
inline constexpr int kOptionsAdvancedAudio = 9;
inline constexpr int kOptionsFxVoices = 10;
inline constexpr int kOptionsVoiceType = 11;
inline constexpr int kOptionsMusic = 12;
inline constexpr int kOptionsDisplayMode = 13;
inline constexpr int kOptionsSceneEffects = 14;
inline constexpr int kOptionsSensitivity = 15;
inline constexpr int kOptionsEffects = 16;
inline constexpr int kOptionsMusicVolume = 17;
inline constexpr int kOptionsEffectsVolume = 18;
inline constexpr int kOptionsVoicesVolume = 19;

inline constexpr bool isVolumePage(int pageId) {
    return pageId >= kOptionsMusicVolume && pageId <= kOptionsVoicesVolume;
}

// Opens the options page on its top sub-page (the Options menu command).
void openOptionsMenu(App& app);
// Fills the menu's title, rows and help lines for App::optionsPageId from the options in force and
// the edit under way; clamps the cursor.
void buildOptionsMenu(App& app);
// Rebuilds the rows when a change marked them (App::optionsRowsStale). The frame calls it before it
// draws the page, the page's input before it moves or points at rows.
void refreshOptionsRows(App& app);
// Shows another sub-page with the cursor on `cursor`; its rows are built when next needed.
void showOptionsPage(App& app, int pageId, int cursor);
// Runs the row at the cursor: +1 activates or increases, -1 decreases.
void activateOptionsRow(App& app, int direction);

} // namespace kavel
