#include "app/screens/scores.h"

#include "app/app.h"
#include "app/program/user_files.h"
#include "persist/score_table.h"

#include <stdexcept>
#include <utility>

namespace kavel {

void loadScores(App& app) {
    if (std::exchange(app.scoresJustStored, false)) {
        return;
    }
    app.scoresLoaded = true;
    loadScoreTable(app.scores, app.scoreFilePath, defaultSaveSlotPath(), app.resources, &app.refusedScoreFile,
                   &app.scoreNotice);
}

void recordScore(App& app) {
    if (app.scoreRecorded || app.demoActive || !app.inGame) {
        return;
    }
    // Set even when nothing enters the table: one attempt per game.
    app.scoreRecorded = true;
    if (!app.scoresLoaded) {
        loadScores(app); // the file's path, and the table held should there be no file
    }
    PlayerCarry carry;
    try {
        carry = app.world.capturePlayerCarry();
    } catch (const std::out_of_range&) {
        return; // no player in this world: nothing to score
    }
    const ScoreCarry score{carry.moneyEarned, carry.kills, carry.clockMs, carry.shotsWithHit, carry.shotsWithoutHit};
    recordGameScore(app.scores, app.scoreFilePath, app.options.playerName, app.content.levelId, score,
                    &app.refusedScoreFile, &app.scoreNotice);
    app.scoresJustStored = true;
}

} // namespace kavel
