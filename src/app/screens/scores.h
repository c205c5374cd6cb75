#pragma once

// The score table of a session: read once per run, one entry per finished game.

namespace kavel {

struct App;

// Reads the table once per run: the user's kv.sco beside the executable, else the game data's,
// else the generated one.
void loadScores(App& app);

// Enters the running game's result once per game, never during demo playback or out of a game,
// and stores the table.
void recordScore(App& app);

} // namespace kavel
