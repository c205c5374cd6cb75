#pragma once

// Runs the command the menu left pending, once per frame after the ticks.

#include <string>

namespace kavel {

struct App;

// Executes and clears the App's pending menu command. Waits (returns false, command kept) while
// the background save task is pending. True when the command loaded a level or a saved session or
// started the demo; false otherwise, also when it failed (the reason is in the menu's status).
bool runMenuAction(App& app);

// A plain start or "--menu main": the main menu over the level, offering a restart only when the
// profile's retry session was found.
void enterMainMenuAtStart(App& app);
// "--menu game", "controls" or "confirm": the game menu over the level; "controls" opens the
// controls page and "confirm" asks to restart the level.
void openGameMenuAtStart(App& app, const std::string& which);

} // namespace kavel
