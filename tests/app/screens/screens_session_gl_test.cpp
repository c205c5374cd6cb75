// The screens end to end: sessions started as the program starts them on the generated sample
// world, frames run one at a time on the shell's replaced clock, keys pushed as SDL events. The
// story at a plain start, a new game's briefing, and the ending after the level's final object.

#include "app/game_session.h"
#include "app/screens/screens.h"
#include "persist/score_table.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Gives a sample file's text as a screen holds it: read in binary and with the carriage returns
// taken out, as enterScreen does. A file that cannot be opened gives an empty string, so the
// comparison fails against a screen that shows text.
std::string sampleText(const std::string& name) {
    std::ifstream in(test::sampleWorldTree() / name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::erase(text, '\r');
    return text;
}

// The score table lives with the test's user files.
struct Session : test::GameSession {
    Session(const fs::path& folder, const std::vector<std::string>& extra)
        : GameSession(folder, extra, scoresIn(folder)) {}

    // Static because its result is an argument to the base's constructor, which runs before any
    // part of the Session exists.
    static test::GameSessionSettings scoresIn(const fs::path& folder) {
        test::GameSessionSettings settings;
        settings.scoreFile = folder / "kv.sco";
        return settings;
    }

    // A running total of the sounds asked for. Tests take it before and after a frame, and the
    // difference is what that frame requested.
    uint64_t soundRequests() {
        AudioStats stats;
        return app->audio.engine.statistics(stats).requests;
    }

    // Saves run as tasks of their own, so they are waited for before the base ends the session;
    // none is then still writing into the test's folder.
    void finish() {
        waitForSaves();
        GameSession::finish();
    }
};

struct ScreenSessions : test::SessionTest {
    ScreenSessions() : SessionTest("ostra-screens") {}
};

TEST_F(ScreenSessions, APlainStartTellsTheStoryThenPlaysTheIntroOverTheMainMenu) {
    Session session(folder, {});
    App& app = *session.app;
    EXPECT_EQ(app.screen.kind, kScreenStory);
    EXPECT_EQ(app.screen.text, sampleText("COMMON/DATA/EXTRA/STORY-EN.TXT"));
    // The main menu is already open under the story. That is why leaving the intro later lands on
    // page 1 and not in a game.
    EXPECT_EQ(app.menu.page, 1);
    session.frames(3);
    session.key(SDLK_SPACE);
    EXPECT_EQ(app.screen.kind, kScreenIntro);
    session.frames(3);
    session.key(SDLK_ESCAPE);
    EXPECT_EQ(app.screen.kind, kScreenNone);
    EXPECT_EQ(app.menu.page, 1);
    EXPECT_FALSE(app.audio.engine.mixer.musicHeld);
    session.finish();
}

// One language's run: the option given at the start, the ending of the text files' names and the
// exact words of the terminal screen. With "french" the briefing must come from T1U1-FR.TXT.
struct Ending {
    const char* language;
    const char* suffix;
    const char* terminal;
};

class EndToEnd : public ScreenSessions, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndToEnd, NewGameBriefingThenTheFinalObjectEndsTheGame) {
    const Ending& ending = GetParam();
    // An empty table of the player's own: the game's row is sure to enter it.
    std::string written;
    // Written before the session starts, so the program finds this empty table and not one of its
    // own making.
    ASSERT_TRUE(writeScoreFile((folder / "kv.sco").string(), ScoreTable{}, written)) << written;
    Session session(folder, {"--menu", "main", "--audio-language", ending.language});
    App& app = *session.app;
    session.frames(2);
    ASSERT_EQ(app.menu.page, 1);

    // "Start New Game" loads the first level and types its briefing.
    session.key(SDLK_RETURN);
    ASSERT_EQ(app.content.levelPath.empty(), false);
    ASSERT_EQ(app.screen.kind, kScreenBriefing);
    EXPECT_EQ(app.screen.text, sampleText(std::string("UNDERGROUND/T1U1-") + ending.suffix + ".TXT"));
    // A reference, not a copy: it follows the screen's text and is good for the loop below, which
    // stays on the briefing throughout.
    const std::string& text = app.screen.text;
    std::vector<uint64_t> cursors;
    std::vector<uint64_t> sounds;
    // Runs one frame at a time and notes where the typing stands and how many sounds that frame
    // asked for, so the two lists line up index by index.
    for (int i = 0; i < 12; ++i) {
        const uint64_t before = session.soundRequests();
        session.frames(1);
        cursors.push_back(app.screen.cursor);
        sounds.push_back(session.soundRequests() - before);
    }
    for (size_t i = 1; i < cursors.size(); ++i) {
        const uint64_t step = cursors[i] - cursors[i - 1];
        // A line break takes no turn of its own. If the cursor stands on one, the step types it
        // together with the character after it, as from 10 to 12; otherwise a frame moves by one
        // or not at all.
        EXPECT_TRUE(step == 0 || step == 1 || (step == 2 && text[cursors[i - 1]] == '\n')) << i;
        // The two frames of each character: one types it (with its bip when it shows), one does not.
        EXPECT_NE(cursors[i] == cursors[i - 1], i >= 2 && cursors[i - 1] == cursors[i - 2]) << i;
        // The cursor stands one past the last typed character, so that character is found at
        // cursor - 1.
        const char typed = text[cursors[i] - 1];
        // A frame that types a visible character asks for exactly one sound. A space, a tab or a
        // frame without a step asks for none.
        EXPECT_EQ(sounds[i], step != 0 && typed != ' ' && typed != '\t' ? 1u : 0u) << i;
    }
    EXPECT_TRUE(app.inGame);

    session.key(SDLK_SPACE);
    session.frames(1);
    EXPECT_EQ(app.screen.kind, kScreenNone);
    const std::string levelName = app.content.levelName;
    ASSERT_FALSE(levelName.empty());
    // Leaving the briefing announces the level by name among the world's messages. Searching them
    // all keeps the check free of their order.
    const bool banner = std::any_of(app.world.messages.entries.begin(), app.world.messages.entries.end(),
                                    [&](const WorldMessage& m) { return m.text == levelName; });
    EXPECT_TRUE(banner);
    session.waitForSaves();

    // The level's final object is destroyed: after the level's end the ending runs.
    uint64_t beacon = app.content.objects.size();
    // The object count stands for "not found", as no valid index reaches it, and the check after
    // the loop stops the test before such an index is used.
    for (size_t i = 0; i < app.content.objects.size(); ++i) {
        if (app.content.classes[app.content.objects[i].classIndex].name == "Final-Beacon") {
            beacon = i;
        }
    }
    ASSERT_LT(beacon, app.content.objects.size());
    app.world.dealDamage(beacon, 1.0e9f, std::nullopt, true, false);
    session.frames(2);
    // Destroying the object does not end the level at once: it starts a countdown, and play goes
    // on until that has run out.
    ASSERT_GT(app.world.levelEndCountdownMs, 0.0);
    // 4500 / 16 = 281 frames cover the countdown at 16 ms a frame, and 30 more leave some room.
    // The number bounds the wait, so an ending that does not come fails the next check.
    session.framesWhile(kScreenNone, 4500 / 16 + 30);
    ASSERT_EQ(app.screen.kind, kScreenTerminal);
    EXPECT_EQ(app.screen.text, ending.terminal);
    // On this path the game is over as soon as the terminal appears, before the pages of text that
    // follow it.
    EXPECT_FALSE(app.inGame);
    session.frames(3);
    session.key(SDLK_RETURN);
    EXPECT_EQ(app.screen.kind, kScreenLevelText);
    EXPECT_EQ(app.screen.text, sampleText(std::string("COMMON/DATA/EXTRA/THEEND-") + ending.suffix + ".TXT"));
    session.key(SDLK_RETURN);
    EXPECT_EQ(app.screen.kind, kScreenEndingText);
    EXPECT_EQ(app.screen.text, sampleText(std::string("COMMON/DATA/EXTRA/THEEND-") + ending.suffix + "-2.TXT"));
    session.key(SDLK_RETURN);
    EXPECT_EQ(app.screen.kind, kScreenNone);
    EXPECT_EQ(app.menu.page, 1);
    EXPECT_FALSE(app.inGame);

    ScoreTable stored;
    std::string error;
    ASSERT_TRUE(readScoreFile(app.scoreFilePath, stored, error)) << error;
    // Read back from disk. The table was empty at the start, so a row with the player's name can
    // have come from this game alone.
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const ScoreEntry& entry) {
        return entry.name == app.options.playerName;
    }));
    session.finish();
}

INSTANTIATE_TEST_SUITE_P(Languages, EndToEnd,
                         ::testing::Values(Ending{"english", "EN",
                                                  "... GENERAL NETWORK FAILURE ...\n\n... DISCONNECTED ...\n\n... "
                                                  "SYSTEM HALTED ..."},
                                           Ending{"french", "FR",
                                                  "... ERREUR RESEAU FATALE ...\n\n... DECONNECTION ...\n\n... "
                                                  "SYSTEME ARRETE ..."}),
                         [](const auto& test) { return std::string(test.param.suffix); });

TEST_F(ScreenSessions, TheLevelEndWaitsForAPendingSaveTask) {
    Session session(folder, {"--menu", "main"});
    App& app = *session.app;
    session.frames(2);
    // Return starts the new game and Space dismisses its briefing, so the level is in play before
    // the save is held up.
    session.key(SDLK_RETURN);
    session.key(SDLK_SPACE);
    session.frames(2);
    session.waitForSaves();
    ASSERT_EQ(app.screen.kind, kScreenNone);
    ASSERT_TRUE(app.inGame);

    // Stands in for a save that does not finish: the future stays unready until the test sets the
    // value, so the test decides when the wait ends. The real saves were waited for above, since
    // replacing saveFuture must not throw one away.
    std::promise<SaveResult> held;
    app.saveFuture = held.get_future();
    app.world.pendingTransition = LevelTransition{0, "*", 0};
    session.frames(3);
    // Three frames pass and the request is still there: the level's end is put off while a save is
    // pending, not dropped.
    EXPECT_EQ(app.screen.kind, kScreenNone);
    EXPECT_TRUE(app.world.pendingTransition.has_value());
    held.set_value(SaveResult{});
    session.frames(3);
    EXPECT_FALSE(app.world.pendingTransition.has_value());
    // An ending asked for this way opens on the first page of text. The terminal screen belongs to
    // the destroyed final object.
    EXPECT_EQ(app.screen.kind, kScreenLevelText);
    session.finish();
}

} // namespace
} // namespace kavel
