// Walking the menu: opening, closing, going back, the cursor, the mouse and activating rows.

#include "app/model/game_menu.h"
#include "app/model/menu_names.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Drives the menu through opening, moving, clicking, activating and going back, and checks the
// page, cursor and command after each step. The pause flag belongs to the caller and is passed by
// reference: opening sets it, and closing puts back the value remembered at opening. A nonzero
// result from activate or cancel is a command for the caller to carry out, while 0 means the menu
// dealt with the input itself or had nothing to do. Page changes also reset or restore the cursor,
// so the order of calls matters.
constexpr int page(MenuPage p) {
    return static_cast<int>(p);
}

// Places the menu on a page without opening it, so no earlier pause state is remembered. Tests
// that check what closing restores have to use open instead.
GameMenu onPage(MenuPage p, int cursor = 0) {
    GameMenu menu;
    menu.page = page(p);
    menu.cursor = cursor;
    return menu;
}

TEST(MenuNavigation, OpenAndCloseKeepThePauseFlag) {
    GameMenu menu;
    bool paused = false;
    // Leftovers from an earlier visit; opening must clear both the status and the pending command.
    menu.status = "old";
    menu.pendingCommand = 7;
    // The second argument chooses the first page: true gives the main menu and false the in-game
    // menu.
    menu.open(paused, true);
    EXPECT_EQ(menu.page, page(MenuPage::Main));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(menu.status.empty());
    EXPECT_EQ(menu.pendingCommand, 0);
    // A second open while paused must not remember the menu's own pause.
    menu.open(paused, false);
    // The menu was already open, so the false passed here does not switch it to the in-game page.
    EXPECT_EQ(menu.page, page(MenuPage::Main));
    EXPECT_FALSE(menu.pausedBeforeOpen);
    // Closing restores the value from the first open, which was false, although the flag itself is
    // true by now.
    menu.close(paused);
    EXPECT_EQ(menu.page, 0);
    EXPECT_FALSE(paused);

    paused = true; // paused by the player before the menu
    menu.open(paused, false);
    EXPECT_EQ(menu.page, page(MenuPage::InGame));
    menu.close(paused);
    EXPECT_TRUE(paused);
    // The last open saw a paused game. If a second close restored that value again, this flag
    // would turn true.
    paused = false;
    menu.close(paused); // closed already: nothing changes
    EXPECT_FALSE(paused);
}

// The cursor must return to the row that opened the page, and that row's index depends on which
// optional rows are present. With the restart row "Extras" is row 4, without it row 3; with slides
// "Benchmark" is row 6, without them row 5.
TEST(MenuNavigation, BackLandsOnTheRowThatLedAway) {
    struct Case {
        MenuPage from;
        bool canRestart;
        bool slides;
        // Used when leaving the sessions page, which can be reached from two menus. "Load game" is
        // row 1 in the in-game menu, whatever canRestart says.
        int sessionsReturnPage;
        int wantPage;
        int wantCursor;
    };
    const Case cases[] = {
        {MenuPage::Extras, true, true, 1, page(MenuPage::Main), 4},
        {MenuPage::Extras, false, true, 1, page(MenuPage::Main), 3},
        {MenuPage::Benchmark, false, true, 1, page(MenuPage::Extras), 6},
        {MenuPage::Benchmark, false, false, 1, page(MenuPage::Extras), 5},
        {MenuPage::SavedSessions, true, true, 1, page(MenuPage::Main), 2},
        {MenuPage::SavedSessions, false, true, 1, page(MenuPage::Main), 1},
        {MenuPage::SavedSessions, true, true, 2, page(MenuPage::InGame), 1},
        {MenuPage::Debug, false, true, 1, page(MenuPage::InGame), 0},
        {MenuPage::Main, false, true, 1, page(MenuPage::Main), 2},
    };
    for (const Case& c : cases) {
        // Cursor 2 differs from most expected results. In the last case the main menu has no page
        // to go back to, so page and cursor stay while the status is still cleared.
        GameMenu menu = onPage(c.from, 2);
        menu.canRestart = c.canRestart;
        menu.slidesAvailable = c.slides;
        menu.sessionsReturnPage = c.sessionsReturnPage;
        menu.status = "x";
        bool paused = true;
        menu.back(paused);
        EXPECT_EQ(menu.page, c.wantPage) << static_cast<int>(c.from);
        EXPECT_EQ(menu.cursor, c.wantCursor) << static_cast<int>(c.from);
        EXPECT_TRUE(menu.status.empty());
        // Moving between pages keeps the game paused; the flag is touched when the menu closes.
        EXPECT_TRUE(paused);
    }

    // Pages 3, 4 and 5 go to the page that opened them; the in-game menu closes.
    for (MenuPage p : {MenuPage::Controls, MenuPage::Confirm, MenuPage::Options}) {
        GameMenu menu = onPage(p, 1);
        // A value unlike the default 2 shows that the stored page is used.
        menu.returnPage = 10;
        bool paused = true;
        menu.back(paused);
        EXPECT_EQ(menu.page, 10);
        EXPECT_EQ(menu.cursor, 0);
    }
    GameMenu menu;
    bool paused = false;
    menu.open(paused, false);
    menu.back(paused);
    // The in-game menu has no parent page, so back closes it and gives the remembered pause state
    // back.
    EXPECT_EQ(menu.page, 0);
    EXPECT_FALSE(paused);
}

// On the two questions about leaving, cancelling counts as yes: the pending command is returned
// and the page stays, leaving the next step to the caller. On the other questions it means no and
// returns to the page that asked.
TEST(MenuNavigation, CancelConfirmsExitAndEndGameOnly) {
    for (int pending : {5, 7, 3, 4, 24}) {
        GameMenu menu = onPage(MenuPage::Confirm);
        menu.pendingCommand = pending;
        menu.returnPage = 1;
        bool paused = true;
        const int result = menu.cancel(paused);
        if (pending == 5 || pending == 7) {
            EXPECT_EQ(result, pending);
            EXPECT_EQ(menu.page, page(MenuPage::Confirm));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(menu.page, 1);
        }
    }
    // Away from the question page, cancel does the same as back and reports no command.
    GameMenu extras = onPage(MenuPage::Extras);
    bool paused = true;
    EXPECT_EQ(extras.cancel(paused), 0);
    EXPECT_EQ(extras.page, page(MenuPage::Main));
}

// The level list and the surprise list each keep their own index and first row, so a visit to one
// does not disturb the other. Entering loads these into cursor and paneScroll, and leaving writes
// them back.
TEST(MenuNavigation, DebugListsRememberIndexAndFirstRow) {
    GameMenu menu = onPage(MenuPage::Debug, 0);
    menu.enterDebugPane();
    EXPECT_EQ(menu.page, page(MenuPage::LevelSelect));
    EXPECT_EQ(menu.cursor, 0);
    menu.cursor = 17;
    // Ten rows fit, so showing row 17 at the bottom starts the window at 17 - 9 = 8.
    EXPECT_EQ(menu.firstVisibleRow(), 8);
    menu.leaveDebugPane();
    EXPECT_EQ(menu.page, page(MenuPage::Debug));
    // The cursor changes meaning here: it held a level index and now holds the commander row that
    // owns the list.
    EXPECT_EQ(menu.cursor, 0);
    EXPECT_EQ(menu.levelIndex, 17);
    EXPECT_EQ(menu.levelFirstRow, 8);

    menu.cursor = 5;
    menu.enterDebugPane();
    EXPECT_EQ(menu.page, page(MenuPage::SurpriseTest));
    // The visible row is not asked for before going back, so the value 11 checked below has to be
    // worked out while leaving: 20 - 9.
    menu.cursor = 20;
    bool paused = true;
    menu.back(paused); // back remembers like leaving does
    EXPECT_EQ(menu.cursor, 5);
    EXPECT_EQ(menu.surpriseIndex, 20);
    EXPECT_EQ(menu.surpriseFirstRow, 11);

    menu.cursor = 0;
    menu.enterDebugPane();
    EXPECT_EQ(menu.cursor, 17);
    // The window start is restored along with the cursor. From the cursor alone, a list left with
    // its selection higher in the window would come back scrolled differently.
    EXPECT_EQ(menu.paneScroll, 8);
    EXPECT_EQ(menu.firstVisibleRow(), 8);

    // Only the commander rows with a list enter one.
    GameMenu other = onPage(MenuPage::Debug, 3);
    other.enterDebugPane();
    EXPECT_EQ(other.page, page(MenuPage::Debug));
    EXPECT_EQ(other.cursor, 3);
}

TEST(MenuNavigation, OpeningPages) {
    GameMenu menu;
    bool paused = false;
    menu.openDebugPage(paused); // debug pages off
    EXPECT_EQ(menu.page, 0);
    EXPECT_FALSE(paused);
    menu.debugEnabled = true;
    // Works from a closed menu and pauses the game just as open does, so the earlier pause state
    // must be remembered here too.
    menu.openDebugPage(paused);
    EXPECT_EQ(menu.page, page(MenuPage::Debug));
    EXPECT_EQ(menu.returnPage, 2);
    EXPECT_TRUE(paused);
    // The first back goes from the debug page to the in-game menu, the second closes the menu and
    // unpauses.
    menu.back(paused);
    menu.back(paused);
    EXPECT_EQ(menu.page, 0);
    EXPECT_FALSE(paused);

    GameMenu options = onPage(MenuPage::Main, 3);
    options.openOptionsPage();
    EXPECT_EQ(options.page, page(MenuPage::Options));
    // The page being left is stored, so that back from the options finds the main menu and not the
    // default in-game menu.
    EXPECT_EQ(options.returnPage, page(MenuPage::Main));
    EXPECT_EQ(options.cursor, 0);

    GameMenu sessions = onPage(MenuPage::InGame, 1);
    sessions.sessionLabels = {"a", "b"};
    // Selection and scroll position from an earlier visit, which opening the page must reset.
    sessions.selectedSession = 1;
    sessions.listScroll = 4;
    sessions.openSavedSessions();
    EXPECT_EQ(sessions.page, page(MenuPage::SavedSessions));
    // Kept apart from returnPage, because a load question asked on the sessions page uses
    // returnPage to come back to that page.
    EXPECT_EQ(sessions.sessionsReturnPage, 2);
    EXPECT_EQ(sessions.cursor, 3); // "Back" after the spacer
    EXPECT_EQ(sessions.selectedSession, -1);
    EXPECT_EQ(sessions.listScroll, 0);
}

// The whole delta is applied and wrapped into the row count first; blank rows are then skipped in
// the direction of travel. From row 1 a delta of 13 gives 14, which wraps to 4 with five rows.
// Moving one step at a time and skipping on the way would end on a different row.
TEST(MenuNavigation, MoveCursorSkipsSpacersAndWraps) {
    GameMenu menu = onPage(MenuPage::Controls);
    menu.controlsText = "one\ntwo\nthree"; // rows: one, two, three, spacer, Back
    struct Case {
        int from;
        int delta;
        int want;
    };
    // From 2, one step down meets the spacer at 3 and goes on to 4; from 4, one step up passes it
    // and lands on 2. Negative cursors wrap as well: -7 becomes 3.
    const Case cases[] = {
        {2, 1, 4},  {4, -1, 2}, {4, 1, 0}, {0, -1, 4}, {0, -6, 4}, {1, 13, 4},
        {9, 0, 4},  {-1, 0, 4}, {-7, 0, 3}, {2, 0, 2},
        {3, 0, 3}, // 0 only brings the cursor into range, even onto a spacer
    };
    for (const Case& c : cases) {
        menu.cursor = c.from;
        menu.moveCursor(c.delta);
        EXPECT_EQ(menu.cursor, c.want) << c.from << " " << c.delta;
    }
    // A closed menu has no rows, so there is nothing to wrap by and the cursor stays as it was.
    GameMenu closed;
    closed.cursor = 3;
    closed.moveCursor(1);
    EXPECT_EQ(closed.cursor, 3);
    // A page of blank rows only ends the walk instead of spinning.
    GameMenu blanks = onPage(MenuPage::Options);
    blanks.optionLabels = {"", ""};
    blanks.moveCursor(1);
    // With no selectable row, the test asks just that the call returns and leaves a cursor that is
    // not negative.
    EXPECT_GE(blanks.cursor, 0);
}

TEST(MenuNavigation, HitTestOnListPages) {
    GameMenu menu = onPage(MenuPage::Main, 2);
    menu.canRestart = false; // rows at 135 + 45 i, hit band itemY - 30 .. itemY + 15
    struct Case {
        float x;
        float y;
        bool hit;
        int cursor;
    };
    // Top and left edges belong to the row, bottom and right edges do not. Row 0 covers y from 105
    // up to but not including 150, where row 1 begins, so neighbouring rows neither overlap nor
    // leave a gap. NaN and infinity must be turned down as well, since neither can be converted to
    // a row number.
    const Case cases[] = {
        {270.0f, 105.0f, true, 0},  {629.9f, 149.9f, true, 0}, {630.0f, 120.0f, false, 2},
        {269.9f, 120.0f, false, 2}, {300.0f, 104.9f, false, 2}, {300.0f, 150.0f, true, 1},
        {300.0f, 329.0f, true, 4},  {300.0f, 375.0f, false, 2},
        {std::numeric_limits<float>::quiet_NaN(), 120.0f, false, 2},
        {300.0f, std::numeric_limits<float>::infinity(), false, 2},
    };
    for (const Case& c : cases) {
        // A hit moves the cursor, so it is put back for each case; a miss must then leave it at 2.
        menu.cursor = 2;
        EXPECT_EQ(menu.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(menu.cursor, c.cursor) << c.x << "," << c.y;
    }

    // The spacer of the controls page gives false and keeps the cursor; the right edge is 630.
    GameMenu controls = onPage(MenuPage::Controls, 0);
    controls.controlsText = "a\nb\nc"; // spacer at 35 * 3 + 70 = 175, Back at 210
    EXPECT_FALSE(controls.hitTest(300.0f, 150.0f));
    EXPECT_EQ(controls.cursor, 0);
    // "Back" stands at 210, and a point 25 above that still counts as its row.
    EXPECT_TRUE(controls.hitTest(629.0f, 185.0f));
    EXPECT_EQ(controls.cursor, 4);
    EXPECT_FALSE(controls.hitTest(630.0f, 185.0f));

    // The benchmark page's band.
    GameMenu bench = onPage(MenuPage::Benchmark);
    EXPECT_TRUE(bench.hitTest(20.0f, 165.0f - 19.0f)); // row 1 at 165
    EXPECT_EQ(bench.cursor, 1);
    // This column ends at 308 and already takes x = 20, so the horizontal limits differ from those
    // of the main menu.
    EXPECT_FALSE(bench.hitTest(308.0f, 165.0f));
    EXPECT_FALSE(bench.hitTest(100.0f, 165.0f + 7.0f)); // row 2 absent without a report
    EXPECT_EQ(bench.cursor, 1);
}

// The debug pages have two columns with their own row spacing: commander rows every 30 from y =
// 104 and list rows every 26. A click in one column can also change the page, because it moves the
// focus between commander and list.
TEST(MenuNavigation, HitTestOnTheDebugColumns) {
    GameMenu menu = onPage(MenuPage::Debug, 3);
    // 25 below the top of row 2 still hits it; the next check, at 27, falls into the gap.
    EXPECT_TRUE(menu.hitTest(18.0f, 104.0f + 30.0f * 2 + 25.0f));
    EXPECT_EQ(menu.cursor, 2);
    EXPECT_FALSE(menu.hitTest(100.0f, 104.0f + 30.0f * 2 + 27.0f)); // the gap between rows
    EXPECT_FALSE(menu.hitTest(100.0f, 103.0f));
    EXPECT_FALSE(menu.hitTest(100.0f, 104.0f + 30.0f * 8 + 1.0f)); // below the eight rows
    // Far beyond what an int can hold, so the range has to be checked before the value becomes a
    // row index.
    EXPECT_FALSE(menu.hitTest(100.0f, 1e30f));
    EXPECT_FALSE(menu.hitTest(400.0f, 150.0f)); // commander row 2 has no side list
    EXPECT_EQ(menu.cursor, 2);

    // The side list of row 0 enters the level list.
    menu.cursor = 0;
    // The remembered window, rows 10 to 19, already holds the selection and therefore stays where
    // it is.
    menu.levelIndex = 12;
    menu.levelFirstRow = 10;
    EXPECT_TRUE(menu.hitTest(332.0f, 104.0f + 26.0f * 3));
    EXPECT_EQ(menu.page, page(MenuPage::LevelSelect));
    EXPECT_EQ(menu.cursor, 13); // first row 10, row 3
    // The x position is inside the column, so the miss comes from the height: slot 10 would be an
    // eleventh row, and ten are shown.
    EXPECT_FALSE(menu.hitTest(613.0f, 104.0f + 26.0f * 10)); // eleventh row
    // 25 levels from row 15: the tenth shown row exists, nothing past the end.
    menu.cursor = 24;
    // Row 24 at the bottom of ten puts the start at 24 - 9 = 15.
    EXPECT_EQ(menu.firstVisibleRow(), 15);
    EXPECT_TRUE(menu.hitTest(400.0f, 104.0f + 26.0f * 9));
    EXPECT_EQ(menu.cursor, 24);
    EXPECT_FALSE(menu.hitTest(614.0f, 110.0f));
    EXPECT_FALSE(menu.hitTest(320.0f, 110.0f));

    // The commander column leaves the list and remembers it.
    EXPECT_TRUE(menu.hitTest(20.0f, 104.0f + 30.0f * 5));
    EXPECT_EQ(menu.page, page(MenuPage::Debug));
    EXPECT_EQ(menu.cursor, 5);
    EXPECT_EQ(menu.levelIndex, 24);
    EXPECT_EQ(menu.levelFirstRow, 15);
}

// Activating a row either hands a command to the caller, changes the page, or asks first and hands
// over nothing until the answer. The same row can behave differently by context: a saved session
// gives 24 at once from the main menu, but asks when reached during a game.
TEST(MenuActivate, Rules) {
    struct Case {
        const char* what;
        MenuPage page;
        int cursor;
        int sessionsReturnPage; // page 10 only
        // 0 covers page changes, questions and rows without an action; wantPage tells these apart.
        int wantCommand;
        int wantPage;
        std::string wantTitle; // checked on the confirmation page
    };
    const Case cases[] = {
        {"new game on the main menu", MenuPage::Main, 0, 1, 4, page(MenuPage::Main), ""},
        {"exit asks", MenuPage::Main, 4, 1, 0, page(MenuPage::Confirm), "Exit Now ?"},
        {"load game", MenuPage::Main, 1, 1, 2, page(MenuPage::Main), ""},
        {"options", MenuPage::Main, 2, 1, 8, page(MenuPage::Main), ""},
        {"extras", MenuPage::Main, 3, 1, 0, page(MenuPage::Extras), ""},
        {"restart asks", MenuPage::InGame, 2, 1, 0, page(MenuPage::Confirm), "Restart this level?"},
        {"end game asks", MenuPage::InGame, 5, 1, 0, page(MenuPage::Confirm), "End this Game ?"},
        {"controls", MenuPage::InGame, 4, 1, 0, page(MenuPage::Controls), ""},
        {"extras row", MenuPage::Extras, 0, 1, 19, page(MenuPage::Extras), ""},
        {"extras back", MenuPage::Extras, 7, 1, 0, page(MenuPage::Main), ""},
        {"benchmark", MenuPage::Extras, 6, 1, 0, page(MenuPage::Benchmark), ""},
        {"benchmark default", MenuPage::Benchmark, 0, 1, 27, page(MenuPage::Benchmark), ""},
        {"benchmark user", MenuPage::Benchmark, 1, 1, 28, page(MenuPage::Benchmark), ""},
        {"session from the main menu", MenuPage::SavedSessions, 1, 1, 24, page(MenuPage::SavedSessions), ""},
        {"session during a game", MenuPage::SavedSessions, 1, 2, 0, page(MenuPage::Confirm), "Load saved game?"},
        {"sessions spacer goes back", MenuPage::SavedSessions, 2, 2, 0, page(MenuPage::InGame), ""},
        {"level row", MenuPage::LevelSelect, 3, 1, 11, page(MenuPage::LevelSelect), ""},
        {"surprise row", MenuPage::SurpriseTest, 0, 1, 17, page(MenuPage::SurpriseTest), ""},
        {"debug toggle", MenuPage::Debug, 1, 1, 12, page(MenuPage::Debug), ""},
        {"debug list", MenuPage::Debug, 5, 1, 0, page(MenuPage::SurpriseTest), ""},
        {"debug back", MenuPage::Debug, 7, 1, 0, page(MenuPage::InGame), ""},
        {"options row", MenuPage::Options, 0, 1, 0, page(MenuPage::Options), ""},
        {"cursor out of range", MenuPage::Main, 9, 1, 0, page(MenuPage::Main), ""},
    };
    for (const Case& c : cases) {
        GameMenu menu = onPage(c.page, c.cursor);
        // Two labels put the spacer at row 2, which activates like "Back", and make row 1 the
        // second session.
        menu.sessionLabels = {"first", "second"};
        menu.sessionsReturnPage = c.sessionsReturnPage;
        menu.optionLabels = {"Video"};
        menu.status = "old";
        bool paused = true;
        EXPECT_EQ(menu.activate(paused), c.wantCommand) << c.what;
        EXPECT_EQ(menu.page, c.wantPage) << c.what;
        if (c.wantPage == page(MenuPage::Confirm)) {
            // The title is derived from the pending command, so this also checks that the right
            // command is waiting.
            EXPECT_EQ(menu.title(), c.wantTitle) << c.what;
            // Refusing the question goes back through this field, so it must name the page that
            // asked.
            EXPECT_EQ(menu.returnPage, static_cast<int>(c.page)) << c.what;
        }
        // Cursor 9 is the out-of-range case, for which the status is left unchecked.
        if (c.cursor != 9) {
            EXPECT_TRUE(menu.status.empty()) << c.what;
        }
    }
}

TEST(MenuActivate, QuestionsAndTheirAnswers) {
    bool paused = false;
    GameMenu menu;
    menu.open(paused, false);
    // "Start New Game" is no row of the in-game menu; asked from elsewhere it is a question.
    menu.pendingCommand = 4;
    menu.page = page(MenuPage::Confirm);
    EXPECT_EQ(menu.title(), "Start a new game?");

    menu.page = page(MenuPage::Main);
    // Without the restart row, index 4 is "Exit".
    menu.cursor = 4;
    EXPECT_EQ(menu.activate(paused), 0);
    const std::vector<MenuItem> answers = menu.buildItems();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].label, "Yes, bye.");
    EXPECT_EQ(answers[1].label, "No !");
    // The question opened with the cursor on answer 0. Accepting leaves the page as it is, which
    // is why the other answer can be tried right after.
    EXPECT_EQ(menu.activate(paused), 5); // "Yes, bye."
    menu.cursor = 1;
    EXPECT_EQ(menu.activate(paused), 0); // "No !"
    EXPECT_EQ(menu.page, page(MenuPage::Main));

    // From the game menu a session asks first; "Cancel" returns to the list, "Confirm" loads.
    GameMenu sessions = onPage(MenuPage::InGame, 1);
    sessions.sessionLabels = {"one", "two"};
    sessions.openSavedSessions();
    // Opening the page puts the cursor on "Back", so the session has to be chosen explicitly.
    sessions.cursor = 1;
    EXPECT_EQ(sessions.activate(paused), 0);
    // Stored before the question appears, because the cursor is then needed for the answers and no
    // longer names the session.
    EXPECT_EQ(sessions.selectedSession, 1);
    EXPECT_EQ(sessions.activate(paused), 0); // "Cancel"
    EXPECT_EQ(sessions.page, page(MenuPage::SavedSessions));
    // The session is picked again after the refusal, and this time the answer in row 1 is chosen.
    sessions.cursor = 1;
    sessions.activate(paused);
    sessions.cursor = 1;
    EXPECT_EQ(sessions.activate(paused), 24); // "Confirm"

    // While the scan runs the reading row does nothing.
    GameMenu reading = onPage(MenuPage::SavedSessions, 0);
    reading.catalogLoading = true;
    EXPECT_EQ(reading.activate(paused), 0);
    EXPECT_EQ(reading.page, page(MenuPage::SavedSessions));
    EXPECT_EQ(reading.selectedSession, -1);
}

TEST(MenuActivate, PagesAndResume) {
    bool paused = false;
    GameMenu menu;
    menu.open(paused, false);
    // "Resume" both closes the menu and reports 1, so the caller need not close it again; the
    // pause flag is already restored.
    EXPECT_EQ(menu.activate(paused), 1); // "Resume"
    EXPECT_EQ(menu.page, 0);
    EXPECT_FALSE(paused);

    // "Controls" opens page 3 on "Back"; "Back" returns.
    menu.open(paused, false);
    menu.controlsText = "a\nb";
    menu.cursor = 4;
    menu.activate(paused);
    EXPECT_EQ(menu.page, page(MenuPage::Controls));
    // Two text lines and a spacer come first, which makes "Back" row 3.
    EXPECT_EQ(menu.cursor, 3);
    menu.cursor = 0;
    EXPECT_EQ(menu.activate(paused), 0); // a text line
    EXPECT_EQ(menu.page, page(MenuPage::Controls));
    menu.cursor = 3;
    menu.activate(paused);
    EXPECT_EQ(menu.page, page(MenuPage::InGame));

    // The debug row needs the debug pages.
    menu.cursor = 6;
    EXPECT_EQ(menu.activate(paused), 0);
    EXPECT_EQ(menu.page, page(MenuPage::InGame));
    menu.debugEnabled = true;
    menu.cursor = 6;
    menu.activate(paused);
    EXPECT_EQ(menu.page, page(MenuPage::Debug));

    // "Benchmark" opens page 11 from any page that carries it.
    for (MenuPage from : {MenuPage::Extras}) {
        GameMenu extras = onPage(from, 6);
        extras.slidesAvailable = true;
        EXPECT_EQ(extras.activate(paused), 0);
        EXPECT_EQ(extras.page, page(MenuPage::Benchmark));
        // The cursor starts at the top of the new page; keeping 6 would point past its rows.
        EXPECT_EQ(extras.cursor, 0);
    }
}

TEST(MenuNames, ButtonNames) {
    // Names exist for 1 to 5, and the numbers on both sides fall back to "Unbound".
    const std::vector<std::string> mouse{"Unbound", "Left", "Middle", "Right", "X1", "X2", "Unbound"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(mouseButtonName(i), mouse[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(mouseButtonName(-1), "Unbound");
    EXPECT_EQ(controllerButtonName(-1), "Unbound");
    EXPECT_EQ(controllerButtonName(0), "A");
    EXPECT_EQ(controllerButtonName(11), "D-pad Up");
    EXPECT_EQ(controllerButtonName(20), "Touchpad");
    // 20 is the last number with a name, so 21 checks the upper limit as -1 does the lower.
    EXPECT_EQ(controllerButtonName(21), "Unbound");
    // The debug commands run from 9 to 17, checked at both ends and just outside them, with 29
    // standing apart.
    EXPECT_TRUE(isDebugMenuCommand(9));
    EXPECT_TRUE(isDebugMenuCommand(17));
    EXPECT_TRUE(isDebugMenuCommand(29));
    EXPECT_FALSE(isDebugMenuCommand(8));
    EXPECT_FALSE(isDebugMenuCommand(18));
}

} // namespace
} // namespace kavel
