// The menu model's pages as tables: rows, titles, descriptions and where rows sit on screen.

#include "app/model/game_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// Sets up the menu model as a plain value, writes its public fields and checks the rows, titles,
// descriptions and positions it works out from them. onPage supplies a menu with a chosen page and
// otherwise default state, and labels strips rows down to their text so that a whole page fits in
// one comparison. Because labels drops the command numbers, tests that care about them read the
// rows directly. Several tests change one menu step by step, so their statements depend on the
// state left by earlier ones.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items) {
        out.push_back(item.label);
    }
    return out;
}

// Writing the page directly skips the opening step, so cursor, return pages and pending command
// keep their defaults. The field is an int, hence the cast, and this also lets a test pass a
// number that has no named page.
GameMenu onPage(MenuPage page) {
    GameMenu menu;
    menu.page = static_cast<int>(page);
    return menu;
}

TEST(GameMenu, FreshMenuHoldsItsInitialValues) {
    const GameMenu menu;
    // Page 0 is the closed menu. It has no rows, yet title() still answers with the "Game menu"
    // text, as checked at the end of this test.
    EXPECT_EQ(menu.page, 0);
    EXPECT_EQ(menu.optionsTitle, "Options");
    EXPECT_EQ(menu.optionsRowHeight, 30);
    EXPECT_EQ(menu.sliderValue, -1.0f);
    // Session indices start at 0, so -1 stands for no selection.
    EXPECT_EQ(menu.selectedSession, -1);
    EXPECT_TRUE(menu.slidesAvailable);
    EXPECT_TRUE(menu.enemyAI);
    EXPECT_TRUE(menu.onScreenInfo);
    EXPECT_FALSE(menu.godMode);
    // The two return pages have different defaults: 2 is the in-game menu and 1 is the main menu.
    // They are separate fields because a question asked from the sessions page needs both at once.
    EXPECT_EQ(menu.returnPage, 2);
    EXPECT_EQ(menu.sessionsReturnPage, 1);
    EXPECT_TRUE(menu.buildItems().empty());
    EXPECT_EQ(menu.title(), "Game menu");
}

// The restart row comes and goes at the top of the list, which shifts the index of the rows after
// it but not their place on screen.
TEST(GameMenu, MainMenuWithAndWithoutRestart) {
    GameMenu menu = onPage(MenuPage::Main);
    menu.canRestart = true;
    EXPECT_EQ(labels(menu.buildItems()),
              (std::vector<std::string>{"Restart Level", "Start New Game", "Load game", "Options", "Extras", "Exit"}));
    EXPECT_EQ(menu.itemY(0), 90);
    // The last of the six rows sits at 90 + 5 * 45 = 315.
    EXPECT_EQ(menu.itemY(5), 90 + 5 * 45);
    menu.canRestart = false;
    // The rows are built again after the flag changes; the vector is a snapshot and does not
    // follow the menu.
    const std::vector<MenuItem> rows = menu.buildItems();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, "Start New Game");
    // Index 0 now means "Start New Game", so the command has to come from the row and not from its
    // index. Here row 0 gives 4 and row 4 gives 5.
    EXPECT_EQ(rows[0].command, 4);
    EXPECT_EQ(rows[4].command, 5);
    // 135 is 90 + 45, the place where "Start New Game" also stands when the restart row is shown
    // above it.
    EXPECT_EQ(menu.itemY(0), 135);
    EXPECT_EQ(menu.title(), "");
    EXPECT_EQ(menu.visibleItemIndices(), (std::vector<int>{0, 1, 2, 3, 4}));
}

// The controls text becomes one row per non-blank line, followed by "Back". In the first case the
// carriage return, the blank line and the final newline add no rows, and a spacer stands before
// "Back". The twelve-line case has no spacer and shows a window of seven lines, with "Back" fixed
// in the slot below it.
TEST(GameMenu, ControlsPageWindows) {
    struct Case {
        const char* text;
        int cursor;
        std::vector<std::string> rows;
        // In these cases this equals the number of text lines: 3, 12 and 0. That is the spacer's
        // index where there is a spacer and the index of "Back" where there is none.
        int lastIndex;
        // Indices into the full row list, not screen slots. With the cursor on 9 the window starts
        // at 9 - 7 + 1 = 3, so rows 3 to 9 show, and then "Back" at 12.
        std::vector<int> visible;
        int backIndex;
        // Counted in screen slots: "Back" of the long list is row 12 but stands in slot 7, at 35 *
        // 7 + 70 = 315.
        int backY;
    };
    // The table below keeps a pointer into this string, so it must stay alive and unchanged while
    // the cases run.
    const std::string twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
    const Case cases[] = {
        {"a\r\nb\n\nc\n", 0, {"a", "b", "c", "", "Back"}, 3, {0, 1, 2, 3, 4}, 4, 35 * 4 + 70},
        {twelve.c_str(),
         9,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "Back"},
         12,
         {3, 4, 5, 6, 7, 8, 9, 12},
         12,
         35 * 7 + 70},
        {"", 0, {"", "Back"}, 0, {0, 1}, 1, 35 * 1 + 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameMenu menu = onPage(MenuPage::Controls);
        menu.controlsText = c.text;
        // The cursor has to be in place before the visible rows are asked for, because the window
        // follows it.
        menu.cursor = c.cursor;
        // buildItems gives the full list; scrolling changes just the visible indices and the
        // positions.
        EXPECT_EQ(labels(menu.buildItems()), c.rows);
        EXPECT_EQ(menu.lastItemIndex(), c.lastIndex);
        EXPECT_EQ(menu.visibleItemIndices(), c.visible);
        EXPECT_EQ(menu.itemY(c.backIndex), c.backY);
    }
    GameMenu menu = onPage(MenuPage::Controls);
    menu.controlsText = twelve;
    menu.cursor = 9;
    EXPECT_EQ(menu.firstVisibleRow(), 3);
    // The window start is kept in the menu as well as returned, so the next query can begin from
    // it.
    EXPECT_EQ(menu.listScroll, 3);
    // Row 3 is the first one shown and therefore takes the top slot at 70.
    EXPECT_EQ(menu.itemY(3), 70);
    EXPECT_EQ(menu.title(), "Controls");
}

TEST(GameMenu, SavedSessionsPage) {
    GameMenu menu = onPage(MenuPage::SavedSessions);
    menu.catalogLoading = true;
    // A description exists for row 0 although the scan is running, which shows further down that
    // the loading page does not use it.
    menu.sessionDescriptions = {"one"};
    EXPECT_EQ(labels(menu.buildItems()), (std::vector<std::string>{"Reading saved sessions...", "Back"}));
    // The reading line is information and carries command 0, so choosing it starts nothing.
    EXPECT_EQ(menu.buildItems()[0].command, 0);
    EXPECT_EQ(menu.itemDescription(), "");
    EXPECT_EQ(menu.visibleItemIndices(), (std::vector<int>{0, 1}));

    // Labels left from an earlier scan name rows that the loading page does not have.
    menu.sessionLabels = {"a", "b", "c", "d"};
    for (const int index : menu.visibleItemIndices()) {
        EXPECT_LT(index, 2);
    }

    // With the flag off, the rows come from sessionLabels instead of the fixed reading line, and a
    // spacer appears before "Back".
    menu.catalogLoading = false;
    menu.sessionDescriptions = {"first", "second"};
    menu.sessionLabels = {"a", "b"};
    menu.cursor = 1;
    EXPECT_EQ(labels(menu.buildItems()), (std::vector<std::string>{"a", "b", "", "Back"}));
    EXPECT_EQ(menu.buildItems()[0].command, 24);
    // Two labels put the spacer at index 2, and that is the index reported, not the 3 of "Back".
    EXPECT_EQ(menu.lastItemIndex(), 2);
    // The description is picked by the cursor, so labels and descriptions must be kept in the same
    // order.
    EXPECT_EQ(menu.itemDescription(), "second");
    EXPECT_EQ(menu.title(), "Saved sessions");
    EXPECT_EQ(menu.rowLeft(), 293);
}

// This page offers no row for leaving, so the way out is back or cancel. The last row depends on
// whether results exist.
TEST(GameMenu, BenchmarkPageHasNoBack) {
    GameMenu menu = onPage(MenuPage::Benchmark);
    EXPECT_EQ(labels(menu.buildItems()), (std::vector<std::string>{"Default", "User Settings"}));
    menu.lastResultsAvailable = true;
    const std::vector<MenuItem> rows = menu.buildItems();
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Default", "User Settings", "Last Results"}));
    EXPECT_EQ(rows[2].command, 30);
    // 123 + 84 = 207.
    EXPECT_EQ(menu.itemY(2), 123 + 2 * 42);
    EXPECT_EQ(menu.rowLeft(), 26);
}

// Options do not scroll row by row but turn over in groups of ten: the first visible row is the
// cursor rounded down to a multiple of ten.
TEST(GameMenu, OptionsPageGroupsOfTen) {
    GameMenu menu = onPage(MenuPage::Options);
    for (int i = 0; i < 25; ++i) {
        menu.optionLabels.push_back("row " + std::to_string(i));
    }
    menu.cursor = 23;
    EXPECT_EQ(menu.firstVisibleRow(), 20);
    // The last group is short: 25 rows leave 20 to 24, and no index past the end is listed.
    EXPECT_EQ(menu.visibleItemIndices(), (std::vector<int>{20, 21, 22, 23, 24}));
    // Row 23 is the fourth of its group, so it stands at 3 * 30 + 100 = 190.
    EXPECT_EQ(menu.itemY(23), 3 * 30 + 100);
    // Fewer descriptions than labels is allowed. With the cursor on 23 the lookup gives an empty
    // text instead of reading past the vector.
    menu.optionDescriptions = {"only one"};
    EXPECT_EQ(menu.itemDescription(), "");
    menu.cursor = 0;
    EXPECT_EQ(menu.itemDescription(), "only one");
    // This page's title comes from a field, so submenus can rename it without having pages of
    // their own.
    menu.optionsTitle = "Audio";
    EXPECT_EQ(menu.title(), "Audio");
}

TEST(GameMenu, DebugLists) {
    GameMenu menu = onPage(MenuPage::LevelSelect);
    const std::vector<MenuItem> levels = menu.buildItems();
    ASSERT_EQ(levels.size(), 25u);
    EXPECT_EQ(levels.front().label, "UNDERGROUND/T1U1");
    EXPECT_EQ(levels.back().label, "CAVE/DEMO");
    EXPECT_EQ(levels[12].label, "CPU/T2P1");
    // Row 3 gives the same command 11 in the activation test, so the command alone does not tell
    // which level was picked; the cursor does.
    EXPECT_EQ(levels[0].command, 11);
    EXPECT_EQ(debugLevelPaths().size(), 25u);
    // The path keeps the ".3DG" ending that the label drops. Both lists have 25 entries, and their
    // last ones belong together.
    EXPECT_EQ(debugLevelPaths().back(), "CAVE/DEMO.3DG");

    menu.page = static_cast<int>(MenuPage::SurpriseTest);
    const std::vector<MenuItem> surprises = menu.buildItems();
    // The first two rows are actions on the list as a whole, so a row index is not an index into
    // the surprises themselves.
    ASSERT_EQ(surprises.size(), 21u);
    EXPECT_EQ(surprises.front().label, "Clear active Surprise");
    EXPECT_EQ(surprises[1].label, "Random Surprise");
    EXPECT_EQ(surprises.back().label, "Nothing Happens");
    EXPECT_EQ(surprises.back().command, 17);
}

// The pane shows ten rows at most. Its start is first limited to the list's length minus ten, then
// moved just far enough to show the selection. For 25 levels a remembered row 30 becomes 15, and
// selection 2 then pulls it up to 2.
TEST(GameMenu, DebugPaneFollowsTheSelection) {
    struct Case {
        MenuPage page;
        int cursor;
        // While the commander has the cursor, the remembered index and first row of the matching
        // list count. Inside a list, the cursor and paneScroll take their place.
        int levelIndex, levelFirstRow, surpriseIndex, surpriseFirstRow, paneScroll;
        // 25 beside commander row 0, 21 beside row 5, and 0 beside row 2, which has no list.
        size_t paneRows;
        int selection;
        // When the selection lies below the window it becomes the tenth row shown: 20 - 9 = 11.
        int firstRow;
    };
    const Case cases[] = {
        // Beside the commander: the remembered row, clamped and moved to show the selection.
        {MenuPage::Debug, 0, 3, 0, 0, 0, 0, 25, 3, 0},
        {MenuPage::Debug, 0, 20, 2, 0, 0, 0, 25, 20, 11},
        {MenuPage::Debug, 0, 2, 30, 0, 0, 0, 25, 2, 2},
        {MenuPage::Debug, 0, 24, 15, 0, 0, 0, 25, 24, 15},
        {MenuPage::Debug, 5, 0, 0, 7, 4, 0, 21, 7, 4},
        {MenuPage::Debug, 5, 0, 0, 3, 9, 0, 21, 3, 3},
        {MenuPage::Debug, 2, 0, 0, 0, 0, 0, 0, 0, 0},
        // In the list: a 10-row window over the cursor.
        {MenuPage::LevelSelect, 12, 0, 0, 0, 0, 0, 25, 12, 3},
        {MenuPage::LevelSelect, 2, 0, 0, 0, 0, 8, 25, 2, 2},
        {MenuPage::SurpriseTest, 20, 0, 0, 0, 0, 40, 21, 20, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(c.page) << " cursor " << c.cursor);
        GameMenu menu = onPage(c.page);
        menu.cursor = c.cursor;
        menu.levelIndex = c.levelIndex;
        menu.levelFirstRow = c.levelFirstRow;
        menu.surpriseIndex = c.surpriseIndex;
        menu.surpriseFirstRow = c.surpriseFirstRow;
        menu.paneScroll = c.paneScroll;
        EXPECT_EQ(menu.debugPaneItems().size(), c.paneRows);
        EXPECT_EQ(menu.debugPaneSelection(), c.selection);
        EXPECT_EQ(menu.debugPaneFirstRow(), c.firstRow);
    }
}

TEST(GameMenu, DebugCommanderRowsFollowTheSwitches) {
    GameMenu menu = onPage(MenuPage::Debug);
    EXPECT_EQ(labels(menu.debugCommanderItems()),
              (std::vector<std::string>{"Level select", "Enemy AI: ON", "God mode: OFF", "Fill all ammo",
                                        "Add 1,000,000 money", "Surprises", "On-screen info: ON", "Back"}));
    menu.enemyAI = false;
    menu.godMode = true;
    menu.onScreenInfo = false;
    // On the Debug page buildItems returns the commander rows, so both calls must agree on order
    // and on the switch texts.
    const std::vector<MenuItem> rows = menu.buildItems();
    EXPECT_EQ(labels(rows),
              (std::vector<std::string>{"Level select", "Enemy AI: OFF", "God mode: ON", "Fill all ammo",
                                        "Add 1,000,000 money", "Surprises", "On-screen info: OFF", "Back"}));
    // Flipping a switch changes its text but not its command. "Back" has command 0, since the menu
    // handles it without the caller.
    const std::vector<int> commands = {10, 12, 13, 14, 15, 16, 29, 0};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].command, commands[i]);
    }
    EXPECT_EQ(menu.itemY(3), 123 + 3 * 30);
}

TEST(GameMenu, Titles) {
    struct Case {
        MenuPage page;
        // Changes the title on the Confirm page, where it selects the question. Commands 2 and 24
        // are different ways to load and share one question.
        int pendingCommand;
        const char* title;
    };
    // The last case casts 12 into the enum to check the fallback, which is the same text as for
    // the closed menu.
    const Case cases[] = {
        {MenuPage::Main, 0, ""},
        {MenuPage::InGame, 0, "Game menu"},
        {MenuPage::Controls, 0, "Controls"},
        {MenuPage::Confirm, 2, "Load saved game?"},
        {MenuPage::Confirm, 24, "Load saved game?"},
        {MenuPage::Confirm, 5, "Exit Now ?"},
        {MenuPage::Confirm, 7, "End this Game ?"},
        {MenuPage::Confirm, 4, "Start a new game?"},
        {MenuPage::Confirm, 3, "Restart this level?"},
        {MenuPage::Options, 0, "Options"},
        {MenuPage::Debug, 0, "Debug / testing"},
        {MenuPage::LevelSelect, 0, "Start fresh test level"},
        {MenuPage::SurpriseTest, 0, "Test a Surprise"},
        {MenuPage::Extras, 0, "Extras"},
        {MenuPage::SavedSessions, 0, "Saved sessions"},
        {MenuPage::Benchmark, 0, "Benchmark"},
        {static_cast<MenuPage>(12), 0, "Game menu"},
    };
    for (const Case& c : cases) {
        GameMenu menu = onPage(c.page);
        menu.pendingCommand = c.pendingCommand;
        EXPECT_EQ(menu.title(), c.title) << static_cast<int>(c.page) << " " << c.pendingCommand;
    }
}

// Which answer stands first depends on the question: exit and end game begin with the accepting
// one, restart begins with "Cancel". The refusing answer carries 0 and the accepting one repeats
// the pending command.
TEST(GameMenu, ConfirmationAnswersAndLayout) {
    GameMenu menu = onPage(MenuPage::Confirm);
    struct Case {
        int pending;
        std::vector<std::string> rows;
        int firstCommand, secondCommand, top, left;
    };
    const Case cases[] = {
        {5, {"Yes, bye.", "No !"}, 5, 0, 120, 300},
        {7, {"Yes", "No"}, 7, 0, 120, 300},
        {3, {"Cancel", "Confirm"}, 0, 3, 90, 270},
    };
    for (const Case& c : cases) {
        // One menu serves the whole table, so rows and layout must be worked out from
        // pendingCommand at the time of the call.
        menu.pendingCommand = c.pending;
        const std::vector<MenuItem> rows = menu.buildItems();
        EXPECT_EQ(labels(rows), c.rows);
        EXPECT_EQ(rows[0].command, c.firstCommand);
        EXPECT_EQ(rows[1].command, c.secondCommand);
        EXPECT_EQ(menu.rowTop(), c.top);
        EXPECT_EQ(menu.rowLeft(), c.left);
    }
}

TEST(GameMenu, Descriptions) {
    struct Case {
        MenuPage page;
        int cursor;
        // Read for the load row, with separate wordings for none, one and several. A running scan
        // takes priority, so a count of 3 still gives the reading text.
        int sessionCount;
        bool loading;
        const char* description;
    };
    // Main without restart: 0 new game, 1 load, 2 options, 3 extras, 4 exit. Extras with slides:
    // 2 intro, 4 demo, 6 benchmark, 7 back. In-game: 2 restart level.
    const Case cases[] = {
        {MenuPage::Main, 0, 0, false, "new game text"},
        {MenuPage::Main, 1, 0, false, "No saved session."},
        {MenuPage::Main, 1, 1, false, "1 saved session available."},
        {MenuPage::Main, 1, 12, false, "12 saved sessions available."},
        {MenuPage::Main, 1, 3, true, "Reading saved sessions..."},
        {MenuPage::Main, 2, 0, false, "Video, Audio, Control, User settings, Language."},
        {MenuPage::Main, 3, 0, false, "Scores, Credits, Intro, Slide Show, Demo, Benchmark."},
        {MenuPage::Main, 4, 0, false, ""},
        {MenuPage::Main, 5, 0, false, ""},
        {MenuPage::Main, -1, 0, false, ""},
        {MenuPage::InGame, 2, 0, false, ""},
        {MenuPage::InGame, 3, 0, false, "Video, Audio, Control, User settings, Language."},
        {MenuPage::Extras, 2, 0, false, "Select to view intro animation."},
        {MenuPage::Extras, 4, 0, false, "Auto-playing game demo."},
        {MenuPage::Extras, 6, 0, false, "Seven performance scenes, score and offline reports."},
        {MenuPage::Extras, 7, 0, false, ""},
        {MenuPage::Benchmark, 0, 0, false,
         "Fixed 640x480 benchmark preset. VSync off, FPS uncapped. Saves and settings unchanged."},
        {MenuPage::Benchmark, 1, 0, false,
         "Your saved video settings. VSync off, FPS uncapped. Saves and settings unchanged."},
        {MenuPage::Controls, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        GameMenu menu = onPage(c.page);
        // The table includes 5 and -1 on a five-row page; both must give an empty text.
        menu.cursor = c.cursor;
        menu.sessionCount = c.sessionCount;
        menu.catalogLoading = c.loading;
        menu.newGameText = "new game text";
        // The restart row of the in-game menu shows no description even though this text is set;
        // it belongs to the main menu's restart row.
        menu.restartText = "restart text";
        menu.controlsText = "line";
        EXPECT_EQ(menu.itemDescription(), c.description) << static_cast<int>(c.page) << " cursor " << c.cursor;
    }
    GameMenu main = onPage(MenuPage::Main);
    // The cursor is still at its default 0, which now points at "Restart Level" instead of "Start
    // New Game".
    main.canRestart = true;
    main.restartText = "restart text";
    EXPECT_EQ(main.itemDescription(), "restart text");
}

TEST(GameMenu, DebugActionHelp) {
    GameMenu menu = onPage(MenuPage::Debug);
    // Shared by commander row 0 and the level list it opens, as the next text is by row 5 and the
    // surprise list.
    const std::string levels = "Start a fresh test session on the selected level. Disk saves stay unchanged.";
    const std::string surprises = "Apply a Surprise through its normal activation delay, then resume play.";
    const std::vector<std::string> byCursor = {
        levels,
        "Enable or stop enemy AI. The setting carries into debug level changes.",
        "Protect the player from damage. The setting carries into debug level changes.",
        "Fill every authored weapon and ammunition stock for this player.",
        "Add 1,000,000 to the current balance. Repeat to add more.",
        surprises,
        "Show or hide the debug FPS, frame timing, memory and object overlay, plus debug status labels. Debug "
        "controls stay available.",
        "Return to the game menu. Escape again resumes play.",
    };
    for (size_t i = 0; i < byCursor.size(); ++i) {
        menu.cursor = static_cast<int>(i);
        EXPECT_EQ(menu.debugActionHelp(), byCursor[i]) << i;
    }
    menu.page = static_cast<int>(MenuPage::LevelSelect);
    // On the Debug page cursor 7 would give the "Back" text. In a list the page decides and the
    // cursor is ignored.
    menu.cursor = 7;
    EXPECT_EQ(menu.debugActionHelp(), levels);
    menu.page = static_cast<int>(MenuPage::SurpriseTest);
    EXPECT_EQ(menu.debugActionHelp(), surprises);
}

TEST(GameMenu, ExtrasAndInGameRows) {
    GameMenu menu = onPage(MenuPage::Extras);
    EXPECT_EQ(labels(menu.buildItems()), (std::vector<std::string>{"Scores", "Credits", "Intro", "Slide Show", "Demo",
                                                                   "Controls help", "Benchmark", "Back"}));
    menu.slidesAvailable = false;
    // Hiding the slide show moves later rows up by one, so "Demo" goes from index 4 to 3.
    EXPECT_EQ(menu.buildItems()[3].label, "Demo");
    EXPECT_EQ(menu.rowHeight(), 30);
    menu.page = static_cast<int>(MenuPage::InGame);
    EXPECT_EQ(labels(menu.buildItems()), (std::vector<std::string>{"Resume", "Load game", "Restart level", "Options",
                                                                   "Controls", "End game"}));
    // The debug row is appended at the end, which keeps indices 0 to 5 of the in-game menu
    // unchanged.
    menu.debugEnabled = true;
    EXPECT_EQ(menu.buildItems().back().label, "Debug / testing (F2)");
    EXPECT_EQ(menu.buildItems().back().command, 9);
}

} // namespace
} // namespace kavel
