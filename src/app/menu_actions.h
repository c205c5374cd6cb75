#pragma once

// Runs the command the menu left pending, once per frame after the ticks.

namespace kavel {

struct App;

// Executes and clears the App's pending menu command. Waits (returns false, command kept) while
// the background save task is pending. True when the command loaded a level or a saved session or
// started the demo; false otherwise, also when it failed (the reason is in the menu's status).
bool runMenuAction(App& app);

} // namespace kavel
