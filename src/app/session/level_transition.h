#pragma once

// The end of a level: the ending of the game at a '*' target, or the change into the next level
// with what the player carries; and the step that follows GAME OVER.

#include <vector>

namespace kavel {

struct App;
struct LevelTransition;
class TextNodeList;

// The ending or the level change; true when carried out. On failure the playing world shows
// "Cannot change level: " and the reason, and goes on.
bool runLevelTransition(App& app, const LevelTransition& transition);

// A lift's type block keeps the carried motion override: no "Destination", or a last one with a
// non-negative number and a second non-negative number.
bool hasValidLiftDestination(const TextNodeList& children);

// After GAME OVER: records the score, then the score table leading to the main menu, or the main
// menu at once when the table cannot show.
void afterGameOver(App& app);

} // namespace kavel
