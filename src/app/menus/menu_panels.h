#pragma once

// The texts the menus show beside their rows (controls, new game, restart, the benchmark page's
// panels) and the rows of the information screen.

#include <string>

namespace kavel {

struct App;
struct GameOptions;

// "NEAREST", "BILINEAR", "TRILINEAR" by sprite filtering, clamped to 0..2.
const char* filteringName(int filtering);

// The controls page: one line per action with its key and button, then the mouse and pad lines;
// "; F2: debug" ends the text when the debug pages are on.
std::string controlsPanelText(const GameOptions& options, bool debug);
// The description of "Restart Level": the level's display name, then the checkpoint's play time
// (h:m:s), energy, shield and difficulty.
std::string restartPanelText(const std::string& levelName, double clockMs, float energy, float shield,
                             int difficulty);
// The benchmark page's settings panel: size, filtering and the fixed third line.
std::string benchmarkSettingsPanelText(const GameOptions& options);

// Refills the menu's panel texts and restart offer and collects a finished saved-session scan;
// every frame, before the menu is drawn.
void updateMenuPanels(App& app);

// Appends label + " : " + value with the tag (a weapon slot, -1 none) to the information screen.
void addInfoRow(App& app, const std::string& label, const std::string& value, int tag);

} // namespace kavel
