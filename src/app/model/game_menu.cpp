// The menu model's pages: rows, titles, descriptions and the rows on screen.

#include "app/model/game_menu.h"

#include <algorithm>
#include <array>

namespace kavel {

namespace {

// Builds the rows of the open page from the menu's public fields and turns keys and pointer hits
// into page changes or a command for the caller. buildItems makes a fresh row list on each call,
// and the cursor, geometry, hit test and activation work on row numbers in that list. The
// scrolling pages also keep a first visible row, which the drawing queries clamp and store back.
// Opening saves the game's pause flag once, and closing restores it, so page changes in between
// leave the saved value alone. Row order matters: several methods name rows by number.
constexpr std::array<const char*, 21> kSurpriseRows = {
    "Clear active Surprise",
    "Random Surprise",
    "Reversed Commands !",
    "Trap !",
    "Weapon Jam !",
    "No Light !",
    "XTC !",
    "Thrust Loss !",
    "Pinball Effect !",
    "No Inertia Control !",
    "Blocked Motor !!!",
    "Destroy Around !!!",
    "Touch & Destroy !",
    "Auto Shield Up",
    "Invisible Drone !",
    "Circular Fire !",
    "Time Warp !",
    "All Weapons Available !!!",
    "Invulnerability !",
    "Triple Fire !!!",
    "Nothing Happens",
};

constexpr const char* kLevelSelectHelp =
    "Start a fresh test session on the selected level. Disk saves stay unchanged.";
constexpr const char* kSurpriseHelp = "Apply a Surprise through its normal activation delay, then resume play.";

bool isPage(int page, MenuPage which) {
    return page == static_cast<int>(which);
}

bool isListPage(int page) {
    return isPage(page, MenuPage::Controls) || isPage(page, MenuPage::SavedSessions);
}

bool isPanePage(int page) {
    return isPage(page, MenuPage::LevelSelect) || isPage(page, MenuPage::SurpriseTest);
}

bool asksExitOrEnd(int pendingCommand) {
    return pendingCommand == kMenuCommandExit || pendingCommand == kMenuCommandEndGame;
}

// Splits the text at '\n', drops a trailing '\r' and leaves out blank lines, since an empty label
// would count as a spacer. "A\r\n\nB" gives "A", "B", a spacer and "Back"; an empty text gives
// only the spacer and "Back".
std::vector<MenuItem> controlsRows(const std::string& text) {
    std::vector<MenuItem> rows;
    size_t start = 0;
    // The `<=` lets the last line through when no '\n' ends it. Then `end` is the text size,
    // `start` becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            rows.push_back({std::move(line), 0});
        }
        start = end + 1;
    }
    // A text shorter than the window gets a spacer before "Back". lastItemIndex finds the end of
    // the text by this empty second-last label.
    if (rows.size() < static_cast<size_t>(kMenuListWindowRows)) {
        rows.push_back({"", 0});
    }
    rows.push_back({"Back", 0});
    return rows;
}

// Rows keep the order of debugLevelPaths, so a row number is also an index into that list. The
// last four characters are cut: "CAVE/T1C1.3DG" becomes "CAVE/T1C1". Command 11 is
// kMenuCommandLoadListedLevel on each row, so only the cursor tells the levels apart.
std::vector<MenuItem> levelRows() {
    std::vector<MenuItem> rows;
    for (const std::string& path : debugLevelPaths()) {
        rows.push_back({path.size() < 4 ? path : path.substr(0, path.size() - 4), 11});
    }
    return rows;
}

// As with the levels, all rows share one command (17, kMenuCommandTestSurprise), and the row
// number is the position in kSurpriseRows. Reordering the names changes what a row number means.
std::vector<MenuItem> surpriseRows() {
    std::vector<MenuItem> rows;
    for (const char* name : kSurpriseRows) {
        rows.push_back({name, 17});
    }
    return rows;
}

// The one place that decides which rows a page has. Optional rows shift the ones below them, and
// back() repeats those positions as numbers, so a row added or moved here must be matched there.
std::vector<MenuItem> pageRows(const GameMenu& menu, int page) {
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Main: {
        std::vector<MenuItem> rows;
        // With this row "Load game" is row 2 and "Extras" row 4; without it they are rows 1 and 3.
        if (menu.canRestart) {
            rows.push_back({"Restart Level", kMenuCommandRestartLevel});
        }
        rows.insert(rows.end(), {{"Start New Game", kMenuCommandNewGame},
                                 {"Load game", kMenuCommandLoadGame},
                                 {"Options", kMenuCommandOptions},
                                 {"Extras", kMenuCommandExtras},
                                 {"Exit", kMenuCommandExit}});
        return rows;
    }
    case MenuPage::InGame: {
        // The bare numbers equal the kMenuCommand constants in the header (1 resume, 3 restart, 6
        // controls, 7 end game, 8 options), so renumbering a constant means changing them too.
        std::vector<MenuItem> rows{{"Resume", 1},  {"Load game", kMenuCommandLoadGame}, {"Restart level", 3},
                                   {"Options", 8}, {"Controls", 6},                 {"End game", 7}};
        // Added last, so the rows above keep their numbers whether or not debugging is enabled.
        if (menu.debugEnabled) {
            rows.push_back({"Debug / testing (F2)", 9});
        }
        return rows;
    }
    case MenuPage::Controls:
        return controlsRows(menu.controlsText);
    // The cursor starts on row 0 of this page. Exit and end game put the confirming row there,
    // while the other questions put "Cancel" first, so a quick second press does not run them.
    case MenuPage::Confirm:
        if (menu.pendingCommand == kMenuCommandExit) {
            return {{"Yes, bye.", kMenuCommandExit}, {"No !", 0}};
        }
        if (menu.pendingCommand == kMenuCommandEndGame) {
            return {{"Yes", kMenuCommandEndGame}, {"No", 0}};
        }
        return {{"Cancel", 0}, {"Confirm", menu.pendingCommand}};
    case MenuPage::Options: {
        std::vector<MenuItem> rows;
        for (const std::string& label : menu.optionLabels) {
            rows.push_back({label, 0});
        }
        return rows;
    }
    case MenuPage::Debug:
        return menu.debugCommanderItems();
    case MenuPage::LevelSelect:
        return levelRows();
    case MenuPage::SurpriseTest:
        return surpriseRows();
    case MenuPage::Extras: {
        std::vector<MenuItem> rows{{"Scores", 19}, {"Credits", 20}, {"Intro", kMenuCommandIntro}};
        // Moves "Benchmark" from row 5 to row 6, which back() allows for when it returns from the
        // benchmark page.
        if (menu.slidesAvailable) {
            rows.push_back({"Slide Show", 22});
        }
        rows.insert(rows.end(), {{"Demo", kMenuCommandDemo},
                                 {"Controls help", 25},
                                 {"Benchmark", kMenuCommandBenchmark},
                                 {"Back", 0}});
        return rows;
    }
    case MenuPage::SavedSessions: {
        // During the scan the page has exactly these two rows, even if sessionLabels still holds
        // entries.
        if (menu.catalogLoading) {
            return {{"Reading saved sessions...", 0}, {"Back", 0}};
        }
        std::vector<MenuItem> rows;
        for (const std::string& label : menu.sessionLabels) {
            rows.push_back({label, kMenuCommandLoadSession});
        }
        // Same spacer rule as on the controls page: fewer than seven sessions leave a blank row
        // above "Back".
        if (menu.sessionLabels.size() < static_cast<size_t>(kMenuListWindowRows)) {
            rows.push_back({"", 0});
        }
        rows.push_back({"Back", 0});
        return rows;
    }
    case MenuPage::Benchmark: {
        // This page has no "Back" row; it is left through back(), for example by way of cancel().
        std::vector<MenuItem> rows{{"Default", kMenuCommandBenchmarkDefault}, {"User Settings", kMenuCommandBenchmarkUserSettings}};
        if (menu.lastResultsAvailable) {
            rows.push_back({"Last Results", 30});
        }
        return rows;
    }
    case MenuPage::Closed:
        break;
    }
    return {};
}

std::string commandDescription(const GameMenu& menu, int command) {
    switch (command) {
    case kMenuCommandLoadGame:
        if (menu.catalogLoading) {
            return "Reading saved sessions...";
        }
        if (menu.sessionCount > 0) {
            return std::to_string(menu.sessionCount) + " saved session" + (menu.sessionCount == 1 ? "" : "s") +
                   " available.";
        }
        return "No saved session.";
    case kMenuCommandRestartLevel:
        // The in-game menu has the same command but shows no description for it.
        return isPage(menu.page, MenuPage::Main) ? menu.restartText : std::string();
    case kMenuCommandNewGame:
        return menu.newGameText;
    case kMenuCommandOptions:
        return "Video, Audio, Control, User settings, Language.";
    case kMenuCommandExtras:
        return "Scores, Credits, Intro, Slide Show, Demo, Benchmark.";
    case kMenuCommandIntro:
        return "Select to view intro animation.";
    case kMenuCommandDemo:
        return "Auto-playing game demo.";
    case kMenuCommandBenchmark:
        return "Seven performance scenes, score and offline reports.";
    case kMenuCommandBenchmarkDefault:
        return "Fixed 640x480 benchmark preset. VSync off, FPS uncapped. Saves and settings unchanged.";
    case kMenuCommandBenchmarkUserSettings:
        return "Your saved video settings. VSync off, FPS uncapped. Saves and settings unchanged.";
    default:
        return {};
    }
}

// The entry of `list` at `index`, empty outside it.
std::string entryAt(const std::vector<std::string>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : std::string();
}

// The side list beside the debug commander: 0 the levels, 5 the surprises, anything else none.
int paneList(const GameMenu& menu) {
    // On the two list pages the cursor counts rows of the side list, so the page has to decide. On
    // the commander page the cursor is itself the commander row, and rows 0 and 5 own the lists.
    if (isPage(menu.page, MenuPage::LevelSelect)) {
        return 0;
    }
    if (isPage(menu.page, MenuPage::SurpriseTest)) {
        return 5;
    }
    return menu.cursor;
}

int itemCount(const GameMenu& menu) {
    return static_cast<int>(menu.buildItems().size());
}

} // namespace

// The vector is built on the first call and lives until the program ends, so the returned
// reference stays valid. Its order fixes the row numbers of the level list.
const std::vector<std::string>& debugLevelPaths() {
    static const std::vector<std::string> paths{
        "UNDERGROUND/T1U1.3DG", "CAVE/T1C1.3DG",        "CAVE/T1C2.3DG",        "HITEK/T1H1.3DG",
        "HITEK/T1H2.3DG",       "UNDERGROUND/T2U1.3DG", "UNDERGROUND/T2U2.3DG", "CAVE/T2C1.3DG",
        "CAVE/T2C2.3DG",        "CAVE/T2C3.3DG",        "HITEK/T2H1.3DG",       "HITEK/T2H2.3DG",
        "CPU/T2P1.3DG",         "UNDERGROUND/T3U1.3DG", "UNDERGROUND/T3U2.3DG", "UNDERGROUND/T3U3.3DG",
        "CAVE/T3C1.3DG",        "CAVE/T3C2.3DG",        "CAVE/T3C3.3DG",        "HITEK/T3H1.3DG",
        "HITEK/T3H2.3DG",       "HITEK/T3H3.3DG",       "CPU/T3P1.3DG",         "CPU/T3P2.3DG",
        "CAVE/DEMO.3DG",
    };
    return paths;
}

std::vector<MenuItem> GameMenu::buildItems() const {
    return pageRows(*this, page);
}

// The confirmation title follows pendingCommand. Its default case serves the restart question, and
// the outer default serves the in-game menu.
std::string GameMenu::title() const {
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Main:
        return {};
    case MenuPage::Controls:
        return "Controls";
    case MenuPage::Confirm:
        switch (pendingCommand) {
        case kMenuCommandLoadGame:
        case kMenuCommandLoadSession:
            return "Load saved game?";
        case kMenuCommandExit:
            return "Exit Now ?";
        case kMenuCommandEndGame:
            return "End this Game ?";
        case kMenuCommandNewGame:
            return "Start a new game?";
        default:
            return "Restart this level?";
        }
    case MenuPage::Options:
        return optionsTitle;
    case MenuPage::Debug:
        return "Debug / testing";
    case MenuPage::LevelSelect:
        return "Start fresh test level";
    case MenuPage::SurpriseTest:
        return "Test a Surprise";
    case MenuPage::Extras:
        return "Extras";
    case MenuPage::SavedSessions:
        return "Saved sessions";
    case MenuPage::Benchmark:
        return "Benchmark";
    default:
        return "Game menu";
    }
}

std::string GameMenu::itemDescription() const {
    const std::vector<MenuItem> items = buildItems();
    // The cursor can lie outside the rows after the page's contents change, and the code below
    // indexes with it.
    if (cursor < 0 || static_cast<size_t>(cursor) >= items.size()) {
        return {};
    }
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Options:
        return entryAt(optionDescriptions, cursor);
    case MenuPage::SavedSessions:
        // During a scan row 0 is the notice, so a session description at the same index would not
        // belong to it.
        return catalogLoading ? std::string() : entryAt(sessionDescriptions, cursor);
    case MenuPage::Main:
    case MenuPage::InGame:
    case MenuPage::Extras:
    case MenuPage::Benchmark:
        return commandDescription(*this, items[static_cast<size_t>(cursor)].command);
    default:
        return {};
    }
}

// The row order is fixed: debugActionHelp, paneList and the hit test use these row numbers. The
// switches change only the label, so the cursor stays on the same entry when one is toggled.
std::vector<MenuItem> GameMenu::debugCommanderItems() const {
    return {
        {"Level select", 10},
        {enemyAI ? "Enemy AI: ON" : "Enemy AI: OFF", 12},
        {godMode ? "God mode: ON" : "God mode: OFF", 13},
        {"Fill all ammo", 14},
        {"Add 1,000,000 money", 15},
        {"Surprises", 16},
        {onScreenInfo ? "On-screen info: ON" : "On-screen info: OFF", 29},
        {"Back", 0},
    };
}

// The list pages are checked first because their cursor counts list rows. Otherwise row 1 of the
// level list would show the enemy AI text.
std::string GameMenu::debugActionHelp() const {
    if (isPage(page, MenuPage::LevelSelect)) {
        return kLevelSelectHelp;
    }
    if (isPage(page, MenuPage::SurpriseTest)) {
        return kSurpriseHelp;
    }
    switch (cursor) {
    case 0:
        return kLevelSelectHelp;
    case 1:
        return "Enable or stop enemy AI. The setting carries into debug level changes.";
    case 2:
        return "Protect the player from damage. The setting carries into debug level changes.";
    case 3:
        return "Fill every authored weapon and ammunition stock for this player.";
    case 4:
        return "Add 1,000,000 to the current balance. Repeat to add more.";
    case 5:
        return kSurpriseHelp;
    case 6:
        return "Show or hide the debug FPS, frame timing, memory and object overlay, plus debug status labels. "
               "Debug controls stay available.";
    default:
        return "Return to the game menu. Escape again resumes play.";
    }
}

std::vector<MenuItem> GameMenu::debugPaneItems() const {
    switch (paneList(*this)) {
    case 0:
        return levelRows();
    case 5:
        return surpriseRows();
    default:
        return {};
    }
}

// Inside a list the cursor is the selection. From the commander it is the index remembered when
// that list was last left: row 0 uses the level index, any other row the surprise index.
int GameMenu::debugPaneSelection() const {
    if (isPanePage(page)) {
        return cursor;
    }
    return cursor != 0 ? surpriseIndex : levelIndex;
}

// On the commander page this works out the first row of the list preview without storing it. With
// 25 levels, a remembered first row of 0 and level 12 selected, 12 is past the ten visible rows,
// so the result is 12 - 9 = 3 and rows 3 to 12 show.
int GameMenu::debugPaneFirstRow() {
    if (isPanePage(page)) {
        return firstVisibleRow();
    }
    const int list = paneList(*this);
    const int n = static_cast<int>(debugPaneItems().size());
    const int remembered = list != 0 ? surpriseFirstRow : levelFirstRow;
    // The inner max keeps the upper bound at 0 for lists shorter than the window; std::clamp needs
    // a lower bound that is not above the upper one.
    int first = std::clamp(remembered, 0, std::max(n - kMenuPageRows, 0));
    const int selection = debugPaneSelection();
    first = std::min(first, selection);
    if (selection >= first + kMenuPageRows) {
        first = selection - (kMenuPageRows - 1);
    }
    return first;
}

// Three ways to scroll. List pages move by the least that keeps the cursor in a window of seven,
// side lists do the same with ten, and options jump by whole pages. With 20 sessions, scroll 0 and
// cursor 9, the scroll becomes 9 - 6 = 3. Pages of other kinds do not scroll.
int GameMenu::firstVisibleRow() {
    if (isListPage(page)) {
        const int k = lastItemIndex();
        listScroll = std::clamp(listScroll, 0, std::max(k - kMenuListWindowRows, 0));
        // With the cursor on the spacer or "Back" the scroll stays put, because "Back" is drawn
        // below the window and does not scroll.
        if (cursor >= 0 && cursor < k) {
            if (cursor < listScroll) {
                listScroll = cursor;
            }
            if (cursor >= listScroll + kMenuListWindowRows) {
                listScroll = cursor - (kMenuListWindowRows - 1);
            }
        }
        return listScroll;
    }
    if (isPage(page, MenuPage::Options)) {
        // Integer division rounds down to a page start: cursor 13 gives 10.
        return cursor / kMenuPageRows * kMenuPageRows;
    }
    if (isPanePage(page)) {
        const int n = itemCount(*this);
        paneScroll = std::clamp(paneScroll, 0, std::max(n - kMenuPageRows, 0));
        if (cursor < paneScroll) {
            paneScroll = cursor;
        }
        if (cursor >= paneScroll + kMenuPageRows) {
            paneScroll = cursor - (kMenuPageRows - 1);
        }
        return paneScroll;
    }
    return 0;
}

// On list pages this is the number of scrolling rows, so it is one past the last of them. Three
// lines of controls text make five rows: 5 - 1 = 4, less one for the spacer, gives 3.
int GameMenu::lastItemIndex() const {
    // The labels are counted directly, so a blank session label is not mistaken for the spacer.
    // During a scan this count can exceed the rows of the page.
    if (isPage(page, MenuPage::SavedSessions)) {
        return static_cast<int>(sessionLabels.size());
    }
    const std::vector<MenuItem> items = buildItems();
    int last = static_cast<int>(items.size()) - 1;
    if (items.size() >= 2 && items[items.size() - 2].label.empty()) {
        --last;
    }
    return std::max(last, 0);
}

// "Back" on a list page sits just under the text or, for long lists, under the seven-row window.
// With 5 rows it is at 35 * 4 + 70 = 210, with 21 rows at 35 * 7 + 70 = 315. Other rows are placed
// relative to the first visible one, so they can land outside the window.
int GameMenu::itemY(int item) {
    if (isListPage(page)) {
        const int n = itemCount(*this);
        if (item == n - 1) {
            return rowHeight() * std::min(n - 1, kMenuListWindowRows) + rowTop();
        }
    }
    return rowHeight() * (item - firstVisibleRow()) + rowTop();
}

// Distance between rows, and for the pages in the general part of hitTest also the height of the
// area that accepts the pointer.
int GameMenu::rowHeight() const {
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Benchmark:
        return 42;
    case MenuPage::Debug:
        return 30;
    case MenuPage::LevelSelect:
    case MenuPage::SurpriseTest:
        return 26;
    case MenuPage::Options:
        return optionsRowHeight;
    case MenuPage::Controls:
    case MenuPage::SavedSessions:
        return 35;
    case MenuPage::Extras:
        return 30;
    default:
        return 45;
    }
}

// The y value of the first visible row. For the general pages hitTest starts the row's area 30
// above it.
int GameMenu::rowTop() const {
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Debug:
    case MenuPage::LevelSelect:
    case MenuPage::SurpriseTest:
    case MenuPage::Benchmark:
        return 123;
    case MenuPage::Main:
        // 135 is 90 plus one row height of 45, so "Start New Game" stays at the same place with or
        // without the restart row above it.
        return canRestart ? 90 : 135;
    case MenuPage::Controls:
    case MenuPage::SavedSessions:
        return 70;
    case MenuPage::Confirm:
        return asksExitOrEnd(pendingCommand) ? 120 : 90;
    case MenuPage::Options:
        return 100;
    default:
        return 90;
    }
}

// Also the left edge that hitTest uses on the pages without fixed column limits.
int GameMenu::rowLeft() const {
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::Benchmark:
    case MenuPage::Debug:
        return 26;
    case MenuPage::LevelSelect:
    case MenuPage::SurpriseTest:
        return 340;
    case MenuPage::Confirm:
        return asksExitOrEnd(pendingCommand) ? 300 : 270;
    case MenuPage::Controls:
    case MenuPage::SavedSessions:
        return 293;
    default:
        return 270;
    }
}

// On list pages the result is the scrolled window followed by the fixed rows at the bottom. Three
// sessions give 0, 1, 2, the spacer 3 and "Back" 4; twelve sessions scrolled to 5 give 5 to 11 and
// "Back" 12.
std::vector<int> GameMenu::visibleItemIndices() {
    const int n = itemCount(*this);
    const int first = firstVisibleRow();
    std::vector<int> indices;
    if (isListPage(page)) {
        const int k = lastItemIndex();
        for (int i = first; i < std::min(first + kMenuListWindowRows, k); ++i) {
            indices.push_back(i);
        }
        // Below seven entries the second-last row is the spacer. During a scan with no labels it
        // is row 0, the notice.
        if (k < kMenuListWindowRows) {
            indices.push_back(n - 2);
        }
        indices.push_back(n - 1);
        // While the saved-session scan runs the page has two rows, whatever labels an earlier scan
        // left: no index may name a row that is not there.
        std::erase_if(indices, [n](int i) { return i < 0 || i >= n; });
        return indices;
    }
    for (int i = first; i < std::min(first + kMenuPageRows, n); ++i) {
        indices.push_back(i);
    }
    return indices;
}

} // namespace kavel

namespace kavel {

namespace {

// Debug commander rows that own a side list.
constexpr int kLevelListRow = 0;
// This number, the row above and the row count below must match debugCommanderItems, and the two
// list rows also match the 0 and 5 in paneList.
constexpr int kSurpriseListRow = 5;
constexpr int kCommanderRows = 8;

// The debug columns as the HUD draws them.
constexpr float kCommanderLeft = 18.0f;
constexpr float kCommanderRight = 310.0f;
constexpr float kSideLeft = 332.0f;
constexpr float kSideRight = 614.0f;
constexpr float kDebugRowsTop = 104.0f;
// The pitch is 4 more than the row height, which leaves a strip between commander rows that hits
// nothing. Side list rows have no such gap.
constexpr float kCommanderPitch = 30.0f;
constexpr float kCommanderRowHeight = 26.0f;
constexpr float kSidePitch = 26.0f;

constexpr float kBenchmarkLeft = 20.0f;
constexpr float kBenchmarkRight = 308.0f;
constexpr int kListRightEdge = 630;
constexpr int kColumnWidth = 360;

} // namespace

// Relies on the commands 9 to 17 being one unbroken debug range; the on-screen info switch is 29
// and is tested apart. A new command numbered within that range counts as a debug command.
bool isDebugMenuCommand(int command) {
    return (command >= kMenuCommandDebug && command <= kMenuCommandTestSurprise) ||
           command == kMenuCommandToggleOnScreenInfo;
}

void GameMenu::open(bool& paused, bool mainMenu) {
    // Without this check a second call would save the menu's own pause as the game's, and closing
    // would leave the game paused.
    if (page != static_cast<int>(MenuPage::Closed)) {
        return;
    }
    pausedBeforeOpen = paused;
    paused = true;
    status.clear();
    cursor = 0;
    page = static_cast<int>(mainMenu ? MenuPage::Main : MenuPage::InGame);
    pendingCommand = 0;
}

void GameMenu::close(bool& paused) {
    if (page == static_cast<int>(MenuPage::Closed)) {
        return;
    }
    page = static_cast<int>(MenuPage::Closed);
    paused = pausedBeforeOpen;
    status.clear();
}

// Restores the cursor by fixed row numbers, which must follow the order in pageRows. Leaving the
// in-game page closes the menu and restores the pause flag; the main menu has nothing behind it
// and stays open.
void GameMenu::back(bool& paused) {
    status.clear();
    switch (static_cast<MenuPage>(page)) {
    case MenuPage::InGame:
        page = static_cast<int>(MenuPage::Closed);
        paused = pausedBeforeOpen;
        break;
    case MenuPage::Controls:
    case MenuPage::Confirm:
    case MenuPage::Options:
        // These three pages share one returnPage, so whoever opens one of them has to set it
        // first.
        page = returnPage;
        cursor = 0;
        break;
    case MenuPage::Debug:
        page = static_cast<int>(MenuPage::InGame);
        cursor = 0;
        break;
    case MenuPage::LevelSelect:
    case MenuPage::SurpriseTest:
        leaveDebugPane();
        break;
    case MenuPage::Extras:
        page = static_cast<int>(MenuPage::Main);
        cursor = canRestart ? 4 : 3; // "Extras"
        break;
    case MenuPage::SavedSessions:
        // "Load game" sits below "Restart Level" only on the main menu.
        cursor = sessionsReturnPage == static_cast<int>(MenuPage::Main) && canRestart ? 2 : 1;
        page = sessionsReturnPage;
        break;
    case MenuPage::Benchmark:
        page = static_cast<int>(MenuPage::Extras);
        cursor = slidesAvailable ? 6 : 5; // "Benchmark"
        break;
    default:
        break;
    }
}

int GameMenu::cancel(bool& paused) {
    if (isPage(page, MenuPage::Confirm) && asksExitOrEnd(pendingCommand)) {
        return pendingCommand; // a second Escape confirms
    }
    back(paused);
    return kMenuCommandNone;
}

// The sum is done in 64 bits and wrapped twice so that a negative step ends in range: with 5 rows,
// cursor 0 and delta -1 give (5 - 1) % 5 = 4. Landing on a spacer repeats the same step, so from
// the third of three text lines, +1 passes the spacer and stops on "Back".
void GameMenu::moveCursor(int delta) {
    const std::vector<MenuItem> items = buildItems();
    const auto n = static_cast<int64_t>(items.size());
    // An empty page would make the remainder below divide by zero.
    if (n == 0) {
        return;
    }
    // At most one full turn: a page of spacers only must not hang the loop.
    for (int64_t step = 0; step <= n; ++step) {
        cursor = static_cast<int>((n + (static_cast<int64_t>(cursor) + delta) % n) % n);
        if (delta == 0 || !items[static_cast<size_t>(cursor)].label.empty()) {
            return;
        }
    }
}

// Moves from the commander into the list its row owns and restores the selection remembered there.
// On other commander rows the page stays the same.
void GameMenu::enterDebugPane() {
    if (!isPage(page, MenuPage::Debug)) {
        return;
    }
    // Must come before the page changes: it reads the remembered position only while the commander
    // is open. Afterwards it would use the old paneScroll, which may belong to the other list.
    const int first = debugPaneFirstRow();
    if (cursor == kLevelListRow) {
        page = static_cast<int>(MenuPage::LevelSelect);
        cursor = levelIndex;
    } else if (cursor == kSurpriseListRow) {
        page = static_cast<int>(MenuPage::SurpriseTest);
        cursor = surpriseIndex;
    }
    paneScroll = first;
}

// The reverse of enterDebugPane: it stores the list's selection and first row, then puts the
// cursor on the commander row that owns the list. On other pages it does nothing, so callers need
// not check.
void GameMenu::leaveDebugPane() {
    if (!isPanePage(page)) {
        return;
    }
    // Read while the page and cursor still describe the list; both are overwritten below.
    const int first = firstVisibleRow();
    if (isPage(page, MenuPage::LevelSelect)) {
        levelFirstRow = first;
        levelIndex = cursor;
        cursor = kLevelListRow;
    } else {
        surpriseFirstRow = first;
        surpriseIndex = cursor;
        cursor = kSurpriseListRow;
    }
    page = static_cast<int>(MenuPage::Debug);
}

void GameMenu::openDebugPage(bool& paused) {
    if (!debugEnabled) {
        return;
    }
    // From the closed state this does the same as open(), so that going back through the in-game
    // menu restores the right pause flag. If a menu is already open, the saved flag is kept.
    if (isPage(page, MenuPage::Closed)) {
        pausedBeforeOpen = paused;
        paused = true;
        page = static_cast<int>(MenuPage::InGame);
        cursor = 0;
        status.clear();
        pendingCommand = 0;
    }
    returnPage = static_cast<int>(MenuPage::InGame);
    page = static_cast<int>(MenuPage::Debug);
    cursor = 0;
    status.clear();
}

void GameMenu::openOptionsPage() {
    // Stored before `page` is overwritten, as back() returns to it.
    returnPage = page;
    status.clear();
    page = static_cast<int>(MenuPage::Options);
    cursor = 0;
}

void GameMenu::openSavedSessions() {
    // Kept apart from returnPage because a load question asked from this list sets returnPage to
    // the list itself.
    sessionsReturnPage = page;
    // The page must be set before itemCount below, which counts the rows of the current page.
    page = static_cast<int>(MenuPage::SavedSessions);
    listScroll = 0;
    cursor = itemCount(*this) - 1; // "Back"
    selectedSession = -1;
    status.clear();
}

// Moves the cursor only on a hit. Range checks are written as negated comparisons so that a NaN
// coordinate fails them and counts as a miss. On the debug pages a hit can also switch between the
// commander and its side list.
bool GameMenu::hitTest(float x, float y) {
    if (isPage(page, MenuPage::Benchmark)) {
        if (!(x >= kBenchmarkLeft && x < kBenchmarkRight)) {
            return false;
        }
        const int n = itemCount(*this);
        for (int i = 0; i < n; ++i) {
            const auto rowY = static_cast<float>(itemY(i));
            // Each row accepts 26 units (19 above its y, 7 below) of a 42 pitch, so the space
            // between rows hits nothing.
            if (y >= rowY - 19.0f && y < rowY + 7.0f) {
                cursor = i;
                return true;
            }
        }
        return false;
    }
    if (isPage(page, MenuPage::Debug) || isPanePage(page)) {
        if (x >= kCommanderLeft && x < kCommanderRight) {
            // The row number is compared as a float first: a far-off pointer must not overflow the
            // conversion.
            const float row = (y - kDebugRowsTop) / kCommanderPitch;
            if (!(y >= kDebugRowsTop) || !(row < static_cast<float>(kCommanderRows))) {
                return false;
            }
            // For y = 170, (170 - 104) / 30 = 2.2 gives row 2, which spans 164 to 190. At y = 192
            // the row is still 2, but the point lies in the gap.
            const int r = static_cast<int>(row);
            if (!(y < kDebugRowsTop + kCommanderRowHeight + kCommanderPitch * static_cast<float>(r))) {
                return false; // the gap between two rows
            }
            // Has to run before the cursor is set, because it saves the current cursor as the
            // list's selection.
            leaveDebugPane();
            cursor = r;
            return true;
        }
        if (x >= kSideLeft && x < kSideRight) {
            const int rows = static_cast<int>(debugPaneItems().size());
            if (rows == 0 || !(y >= kDebugRowsTop)) {
                return false;
            }
            const float row = (y - kDebugRowsTop) / kSidePitch;
            if (!(row < static_cast<float>(kMenuPageRows))) {
                return false;
            }
            // The visible row is turned into a list row: with the first row at 3 and y = 160, (160
            // - 104) / 26 = 2.15 gives 3 + 2 = row 5.
            const int first = debugPaneFirstRow();
            const int r = static_cast<int>(row);
            if (first + r >= rows) {
                return false;
            }
            // Entering from the commander sets the cursor to the remembered row, so the row that
            // was hit is assigned afterwards. If the list is already open, the call does nothing.
            enterDebugPane();
            cursor = first + r;
            return true;
        }
        return false;
    }
    const int left = rowLeft();
    const int right = isListPage(page) ? kListRightEdge : left + kColumnWidth;
    if (!(x >= static_cast<float>(left) && x < static_cast<float>(right))) {
        return false;
    }
    const std::vector<MenuItem> items = buildItems();
    const int height = rowHeight();
    for (int i : visibleItemIndices()) {
        const auto top = static_cast<float>(itemY(i) - 30);
        if (y >= top && y < top + static_cast<float>(height)) {
            // A spacer takes up its place but cannot be selected.
            if (items[static_cast<size_t>(i)].label.empty()) {
                return false;
            }
            cursor = i;
            return true;
        }
    }
    return false;
}

// The page checks come before the general switch because command 0 means different things: "Back"
// on one page, a plain text line on another. The row's command is read first, since the steps
// below may change the page.
int GameMenu::activate(bool& paused) {
    const std::vector<MenuItem> items = buildItems();
    if (cursor < 0 || static_cast<size_t>(cursor) >= items.size()) {
        return kMenuCommandNone;
    }
    const int c = items[static_cast<size_t>(cursor)].command;
    status.clear();
    // Opens the confirmation page for a command and returns 0, so nothing runs until the
    // confirming row is activated or, for exit and end game, cancel() is called.
    const auto ask = [this](int command) {
        returnPage = page;
        pendingCommand = command;
        page = static_cast<int>(MenuPage::Confirm);
        cursor = 0;
        return kMenuCommandNone;
    };

    if (isPage(page, MenuPage::SavedSessions)) {
        if (catalogLoading && cursor == 0) {
            return kMenuCommandNone; // "Reading saved sessions..."
        }
        if (c == kMenuCommandNone) {
            back(paused);
            return kMenuCommandNone;
        }
        // Sessions are the first rows of the page, so the row number is also the index into
        // sessionLabels.
        selectedSession = cursor;
        if (sessionsReturnPage == static_cast<int>(MenuPage::Main)) {
            return c;
        }
        return ask(c); // during a game the loaded session would replace it
    }
    // Must come before the extras check below, which would hand this command to the caller instead
    // of opening the page.
    if (c == kMenuCommandBenchmark) {
        page = static_cast<int>(MenuPage::Benchmark);
        cursor = 0;
        return kMenuCommandNone;
    }
    if (isPage(page, MenuPage::Benchmark)) {
        return c;
    }
    if (isPage(page, MenuPage::Extras)) {
        if (c == kMenuCommandNone) {
            back(paused);
        }
        return c;
    }
    if (c == kMenuCommandExtras) {
        page = static_cast<int>(MenuPage::Extras);
        cursor = 0;
        return kMenuCommandNone;
    }
    if (isPage(page, MenuPage::Options)) {
        return kMenuCommandNone; // the options page activates its rows itself
    }
    // All rows of a list carry the same command; the cursor holds the chosen level or surprise.
    if (isPanePage(page)) {
        return c;
    }
    if (isPage(page, MenuPage::Debug)) {
        if (c == kMenuCommandNone) {
            back(paused);
            return kMenuCommandNone;
        }
        if (c == kMenuCommandLevelSelect || c == kMenuCommandSurprises) {
            enterDebugPane();
            return kMenuCommandNone;
        }
        return c;
    }
    if (c == kMenuCommandDebug) {
        openDebugPage(paused);
        return kMenuCommandNone;
    }
    // A confirming row returns the pending command with this page still open. "No" and "Cancel" go
    // back and return 0.
    if (isPage(page, MenuPage::Confirm)) {
        if (c == kMenuCommandNone) {
            back(paused);
        }
        return c;
    }
    if (isPage(page, MenuPage::Controls)) {
        // Text lines carry command 0 just like "Back", so the last position tells them apart.
        if (static_cast<size_t>(cursor) + 1 == items.size()) {
            back(paused);
        }
        return kMenuCommandNone;
    }
    // Only rows of the main and in-game menus get here.
    switch (c) {
    case kMenuCommandNone:
        return kMenuCommandNone;
    // Resuming closes the menu here and still reports the command to the caller.
    case kMenuCommandResume:
        close(paused);
        return kMenuCommandResume;
    case kMenuCommandLoadGame:
    case kMenuCommandOptions:
        return c;
    case kMenuCommandNewGame:
        // From the main menu it starts without a question; from any other page it would ask first.
        return isPage(page, MenuPage::Main) ? c : ask(c);
    case kMenuCommandControls:
        returnPage = page;
        page = static_cast<int>(MenuPage::Controls);
        listScroll = 0;
        cursor = itemCount(*this) - 1; // "Back"
        return kMenuCommandNone;
    // Restart, exit and end game ask before they run.
    default:
        return ask(c);
    }
}

} // namespace kavel
