#include "app/screens/scores.h"

#include "app/app.h"
#include "app/program/user_files.h"
#include "persist/score_table.h"

#include <stdexcept>

namespace kavel {

void loadScores(App& app) {
    if (app.scoresLoaded) {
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
    loadScores(app);
    PlayerCarry carry;
    try {
        carry = app.world.capturePlayerCarry();
    } catch (const std::out_of_range&) {
        return; // no player in this world: nothing to score
    }
    const ScoreCarry score{carry.moneyEarned, carry.kills, carry.clockMs, carry.shotsWithHit, carry.shotsWithoutHit};
    recordGameScore(app.scores, app.scoreFilePath, app.options.playerName, app.content.levelId, score,
                    &app.refusedScoreFile, &app.scoreNotice);
}

} // namespace kavel
