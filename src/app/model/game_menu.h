#pragma once

// The menu model: which page is open, its rows, title and descriptions, and which rows are on
// screen where. The HUD draws from it; the shell's input and commands drive it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

// One row of a page; an empty label is a blank spacer row that the cursor skips.
struct MenuItem {
    std::string label;
    int command = 0; // 0: no command (Back, Cancel, text lines)
};

enum class MenuPage : int {
    Closed = 0,
    Main = 1,
    InGame = 2,
    Controls = 3,
    Confirm = 4,
    Options = 5,
    Debug = 6,
    LevelSelect = 7,
    SurpriseTest = 8,
    Extras = 9,
    SavedSessions = 10,
    Benchmark = 11,
};

// The command a menu row carries: what `GameMenu::activate` returns and `runMenuAction` runs.
inline constexpr int kMenuCommandNone = 0; // Back, Cancel, No, text and spacer rows
inline constexpr int kMenuCommandResume = 1;
inline constexpr int kMenuCommandLoadGame = 2;
inline constexpr int kMenuCommandRestartLevel = 3;
inline constexpr int kMenuCommandNewGame = 4;
inline constexpr int kMenuCommandExit = 5;
inline constexpr int kMenuCommandControls = 6;
inline constexpr int kMenuCommandEndGame = 7;
inline constexpr int kMenuCommandOptions = 8;
inline constexpr int kMenuCommandDebug = 9;
inline constexpr int kMenuCommandLevelSelect = 10;
inline constexpr int kMenuCommandLoadListedLevel = 11;
inline constexpr int kMenuCommandToggleEnemyAI = 12;
inline constexpr int kMenuCommandToggleGodMode = 13;
inline constexpr int kMenuCommandFillAmmo = 14;
inline constexpr int kMenuCommandAddMoney = 15;
inline constexpr int kMenuCommandSurprises = 16;
inline constexpr int kMenuCommandTestSurprise = 17;
inline constexpr int kMenuCommandExtras = 18;
inline constexpr int kMenuCommandScores = 19;
inline constexpr int kMenuCommandCredits = 20;
inline constexpr int kMenuCommandIntro = 21;
inline constexpr int kMenuCommandSlideShow = 22;
inline constexpr int kMenuCommandDemo = 23;
inline constexpr int kMenuCommandLoadSession = 24;
inline constexpr int kMenuCommandControlsHelp = 25;
inline constexpr int kMenuCommandBenchmark = 26;
inline constexpr int kMenuCommandBenchmarkDefault = 27;
inline constexpr int kMenuCommandBenchmarkUserSettings = 28;
inline constexpr int kMenuCommandToggleOnScreenInfo = 29;
inline constexpr int kMenuCommandLastResults = 30;

// The commands that only run with the session's debug switch on.
bool isDebugMenuCommand(int command);

inline constexpr int kMenuListWindowRows = 7; // pages 3 and 10
inline constexpr int kMenuPageRows = 10;      // options groups and the debug side list

struct GameMenu {
    int page = 0;
    int cursor = 0; // the selected row (on pages 7 and 8: in the side list)
    std::string status;
    std::string optionsTitle = "Options";
    int optionsRowHeight = 30;
    float sliderValue = -1.0f; // volume bar 0..1; negative: no bar
    std::vector<std::string> optionLabels;
    std::vector<std::string> optionDescriptions;
    std::vector<std::string> sessionLabels;
    std::vector<std::string> sessionDescriptions;
    int selectedSession = -1;
    std::string newGameText;
    std::string restartText;
    std::string controlsText; // lines separated by '\n'
    bool debugEnabled = false;
    bool slidesAvailable = true;
    bool canRestart = false;
    int sessionCount = 0;
    bool catalogLoading = false;
    bool enemyAI = true;
    bool godMode = false;
    bool onScreenInfo = true;
    std::string benchmarkSettingsText;
    bool lastResultsAvailable = false;
    std::string lastResultsText;
    int listScroll = 0; // first visible row of pages 3 and 10
    int paneScroll = 0; // first visible row of the side list on pages 7 and 8
    int levelIndex = 0;
    int surpriseIndex = 0;
    int levelFirstRow = 0;
    int surpriseFirstRow = 0;
    bool pausedBeforeOpen = false;
    int returnPage = 2;
    int sessionsReturnPage = 1;
    int pendingCommand = 0; // the command the confirmation page asks about

    // Drawing queries. Only the stored scroll position may change (firstVisibleRow and the
    // queries that call it).
    std::vector<MenuItem> buildItems() const;
    std::string title() const;
    // Empty when the cursor is outside the page's rows.
    std::string itemDescription() const;
    std::vector<MenuItem> debugCommanderItems() const;
    std::string debugActionHelp() const;
    // Empty unless the level or surprise list (or its commander row) is selected.
    std::vector<MenuItem> debugPaneItems() const;
    int debugPaneFirstRow();
    int debugPaneSelection() const;
    // Clamps the stored scroll position to the page and the cursor, and stores it back.
    int firstVisibleRow();
    int lastItemIndex() const;
    int itemY(int item);
    int rowHeight() const;
    int rowTop() const;
    int rowLeft() const;
    std::vector<int> visibleItemIndices();

    // Navigation. `paused` is the session's game-paused flag.
    // Opens the main (or in-game) menu from the closed state, pausing the game; open menus stay.
    void open(bool& paused, bool mainMenu);
    // Closes an open menu and gives the game back the pause flag it had before the menu opened.
    void close(bool& paused);
    // Leaves the page for the one that led to it, the cursor on the row that led away.
    void back(bool& paused);
    // Escape: confirms the exit and end-game questions (returns their command), else goes back
    // and returns 0.
    int cancel(bool& paused);
    // Moves by delta rows, wrapping both ways and skipping spacers; 0 only brings the cursor into
    // range.
    void moveCursor(int delta);
    void enterDebugPane();
    void leaveDebugPane();
    // Opens the debug commander (over the in-game menu) when the debug pages are enabled.
    void openDebugPage(bool& paused);
    void openOptionsPage();
    void openSavedSessions();
    // Puts the cursor on the row under (x, y), logical coordinates; false when no row was hit.
    bool hitTest(float x, float y);
    // Handles the selected row inside the model or returns its command for `runMenuAction` (0 when
    // handled here).
    int activate(bool& paused);
};

// The 25 level paths of the debug level list.
const std::vector<std::string>& debugLevelPaths();

} // namespace kavel
