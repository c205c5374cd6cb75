#pragma once

// The score table of a session: read again for each visit of the score screen, one entry per
// finished game, stored into the file as it lies then.

namespace kavel {

struct App;

// Reads the table for the score screen: the user's kv.sco beside the executable, else the game
// data's, else the generated one, with the notice about the file. Right after a store it reads
// nothing: the screen shows the table that store wrote and what happened to the file.
void loadScores(App& app);

// Enters the running game's result once per game, never during demo playback or out of a game,
// into the score file as it lies now (recordGameScore), and keeps the table written for the score
// screen.
void recordScore(App& app);

} // namespace kavel
