// The screens' texts, names and rows, and the screen chains that need no window: an App without a
// window, GL or audio device, over game data the test writes itself.

#include "app/app.h"
#include "app/session/level_transition.h"
#include "app/screens/screens.h"
#include "content/text_format.h"

#include <iterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// A game-data folder of loose files written by the test.
struct DataFolder {
    // The folder lives as long as this object. Tests declare it before the App, so the App, which
    // reads from it, is destroyed first.
    fs::path root;

    DataFolder() {
        root = fs::temp_directory_path() / ("kavel_screens_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        add("UNDERGROUND/T1U1.3DG", "marks an extracted tree");
    }
    ~DataFolder() {
        // The error code keeps a failed removal from throwing out of the destructor, which would
        // end the whole test program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void add(const std::string& name, const std::string& bytes) const {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        // Binary mode writes line ends and bytes such as 0xE9 just as given. The temporary stream
        // closes at the end of the statement, so the file is complete when add returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST(Screens, LevelTextNameFollowsTheLanguage) {
    struct Case {
        const char* path;
        const char* language;
        const char* name;
    };
    // The last dot of the file name is where the language goes in, so the dot in the folder "A.B"
    // is left alone. The language is compared exactly: "FRENCH" gives FR and anything else here,
    // even "french", gives EN. Without an extension, or with nothing before it, there is no name.
    const Case cases[] = {
        {"UNDERGROUND/T1U1.3DG", "FRENCH", "UNDERGROUND/T1U1-FR.TXT"},
        {"UNDERGROUND/T1U1.3DG", "ENGLISH", "UNDERGROUND/T1U1-EN.TXT"},
        {"UNDERGROUND/T1U1.3DG", "french", "UNDERGROUND/T1U1-EN.TXT"},
        {"A.B/T1.3DG", "FRENCH", "A.B/T1-FR.TXT"},
        {"UNDERGROUND/T1U1", "FRENCH", ""},
        {".3DG", "ENGLISH", ""},
        {"", "ENGLISH", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelTextName(c.path, c.language), c.name) << c.path << " " << c.language;
    }
}

TEST(Screens, PresentationTextsAreAtMost64KiBWithoutNul) {
    DataFolder data;
    // Exactly at the limit and still accepted; the next file is one byte longer and refused, which
    // pins the limit as inclusive.
    data.add("EXTRA/LIMIT.TXT", std::string(kMaxPresentationTextBytes, 'x'));
    data.add("EXTRA/OVER.TXT", std::string(kMaxPresentationTextBytes + 1, 'x'));
    // The length is given because a string built from the literal alone would stop at the NUL and
    // hold just "ab".
    data.add("EXTRA/NUL.TXT", std::string("ab\0cd", 5));
    data.add("EXTRA/EMPTY.TXT", "");
    data.add("EXTRA/LATIN.TXT", "caf\xE9\r\nfin");
    auto app = std::make_unique<App>();
    ASSERT_TRUE(app->resources.open(data.root.string())) << app->resources.error;

    EXPECT_EQ(loadPresentationText(*app, "EXTRA/LIMIT.TXT").size(), kMaxPresentationTextBytes);
    // The loader passes the bytes on untouched, the carriage return and the single byte 0xE9
    // included. Line ends are tidied later, when the text enters a screen.
    EXPECT_EQ(loadPresentationText(*app, "EXTRA/LATIN.TXT"), "caf\xE9\r\nfin");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loadPresentationText(*app, "EXTRA/OVER.TXT"), "");
    EXPECT_EQ(loadPresentationText(*app, "EXTRA/NUL.TXT"), "");
    // Empty and absent files also give an empty text but no message. The captured output therefore
    // names just the two files that exist and break a rule.
    EXPECT_EQ(loadPresentationText(*app, "EXTRA/EMPTY.TXT"), "");
    EXPECT_EQ(loadPresentationText(*app, "EXTRA/ABSENT.TXT"), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "invalid presentation text: EXTRA/OVER.TXT\ninvalid presentation text: EXTRA/NUL.TXT\n");
}

TEST(Screens, LooseResourcePathAndIntroLength) {
    DataFolder data;
    data.add("Intro.avi", "not a movie");
    auto app = std::make_unique<App>();
    ASSERT_TRUE(app->resources.open(data.root.string())) << app->resources.error;
    // The name is matched without regard to case, and the result is spelled as on disk, which a
    // case-sensitive file system needs to open the file.
    EXPECT_EQ(fs::path(looseResourcePath(app->resources, "intro.AVI")), data.root / "Intro.avi");
    EXPECT_EQ(looseResourcePath(app->resources, "Outro.avi"), "");

    // A length takes both frames and a rate: 30 frames at 15 a second last 2000 ms. With either
    // missing the answer is 0, so the rate of zero is not divided by.
    IntroVideo video;
    EXPECT_EQ(introDurationMs(video), 0.0);
    video.frames.resize(30);
    EXPECT_EQ(introDurationMs(video), 0.0);
    video.framesPerSecond = 15.0;
    EXPECT_DOUBLE_EQ(introDurationMs(video), 2000.0);
}

TEST(Screens, MissingIntroIsReportedOnceAndTheExtrasStatusSaysSo) {
    DataFolder data;
    data.add("EXTRA/NOTHING.TXT", "x");
    auto app = std::make_unique<App>();
    ASSERT_TRUE(app->resources.open(data.root.string())) << app->resources.error;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(openExtrasScreen(*app, kMenuCommandIntro));
    // The second try fails just the same but prints nothing, because the first one set
    // intro.triedOnce. The menu's status is given regardless of that flag.
    EXPECT_FALSE(openExtrasScreen(*app, kMenuCommandIntro));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "intro skipped: Intro.avi is absent; restore it from your original disc image\n");
    EXPECT_EQ(app->menu.status, "Intro animation file is not present or cannot be decoded.");
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_FALSE(app->returnToExtras);

    // A file that is no movie gives the loader's reason.
    data.add("Intro.avi", "RIFF");
    // Opened again so that the store takes in the file just added.
    ASSERT_TRUE(app->resources.open(data.root.string()));
    // Without this reset the earlier attempt would still count, and startIntro would not look at
    // the new file.
    app->intro.triedOnce = false;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(startIntro(*app));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(reported.rfind("intro skipped: ", 0), 0u) << reported;
    EXPECT_EQ(reported.find("absent"), std::string::npos) << reported;
}

TEST(Screens, EnterScreenWithoutTextShowsOnlyTheKindsThatNeedNone) {
    auto app = std::make_unique<App>();
    std::string text;
    // A level text has nothing to show without its words, so the call leaves the screen closed and
    // the music playing. The information screen below opens with an empty text, as its rows come
    // from elsewhere.
    enterScreen(*app, kScreenLevelText, std::move(text));
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_FALSE(app->audio.engine.mixer.musicHeld);
    // Both flags are put to the opposite of what entering should leave, so the checks below see a
    // change and not a default.
    app->fireLatched = false;
    app->screen.inputArmed = true;
    enterScreen(*app, kScreenInformation, std::string());
    EXPECT_EQ(app->screen.kind, kScreenInformation);
    EXPECT_FALSE(app->screen.inputArmed);
    EXPECT_TRUE(app->fireLatched);
    std::string taken = "a\r\nb";
    enterScreen(*app, kScreenLevelText, std::move(taken));
    // The text is moved into the screen, so the caller's string is used up. The screen's copy has
    // lost its carriage return.
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(app->screen.text, "a\nb");
    // Without a window the terminal types at 60 Hz.
    enterScreen(*app, kScreenTerminal, std::string("x"));
    // 1000 / 60 = 16.67, cut to whole milliseconds.
    EXPECT_EQ(app->screen.framePeriodMs, 16);
}

TEST(Screens, InformationRowsListTheBindingsInForce) {
    auto app = std::make_unique<App>();
    EXPECT_TRUE(openExtrasScreen(*app, kMenuCommandControlsHelp));
    EXPECT_EQ(app->screen.kind, kScreenInformation);
    EXPECT_TRUE(app->returnToExtras);
    std::vector<std::string> rows;
    for (const InfoRow& row : app->scrollLines) {
        rows.push_back(row.text);
    }
    // An ASSERT, because the lines below index up to row 10 and must not run on a shorter list.
    ASSERT_GE(rows.size(), 11u);
    EXPECT_EQ(rows[0], "Information : F1");
    EXPECT_EQ(rows[1], "Weapon #1 : 1");
    // Slots count from 0 and labels from 1, so the row "Weapon #1" belongs to slot 0 and "Weapon
    // #9" to slot 8.
    EXPECT_EQ(app->scrollLines[1].weaponSlot, 0);
    EXPECT_EQ(rows[9], "Weapon #9 : 9");
    EXPECT_EQ(app->scrollLines[9].weaponSlot, 8);
    EXPECT_EQ(rows[10], "Fire : Space / a");
    EXPECT_EQ(rows.back(), "Controller fire : Right trigger");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Mouse fire : Button 1"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Mouse forward : Button 3"), rows.end());

    // The debug row, unbound actions left out, and no mouse rows without mouse bindings.
    app->debug = true;
    // The row "Fire : Space / a" joins a key and a button, so both are taken away: 0 stands for no
    // key and -1 for no button. With just one gone the row would still have something to show.
    app->options.keys[4] = 0;
    app->options.buttons[4] = -1;
    app->options.mouseFire = 0;
    app->options.mouseThrust = 0;
    EXPECT_TRUE(openExtrasScreen(*app, kMenuCommandControlsHelp));
    // Opening the screen again builds the rows anew. The debug row comes right after "Information"
    // and moves the weapons down by one.
    EXPECT_EQ(app->scrollLines[1].text, "Debug menu : F2");
    for (const InfoRow& row : app->scrollLines) {
        // Looks at the start of the row, so "Controller fire : Right trigger" may stay.
        EXPECT_EQ(row.text.rfind("Fire :", 0), std::string::npos);
        EXPECT_EQ(row.text.rfind("Mouse", 0), std::string::npos);
    }
    EXPECT_FALSE(openExtrasScreen(*app, kMenuCommandDemo));
}

TEST(Screens, LeavingGoesToTheMainMenuBeforeAnythingElse) {
    auto app = std::make_unique<App>();
    app->inGame = false;
    enterScreen(*app, kScreenStory, std::string("story"));
    // A story normally leads on to the intro. With this flag set, leaving goes to the main menu
    // instead, and intro.triedOnce staying false shows that the intro was not even attempted.
    app->returnToMainMenu = true;
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_EQ(app->menu.page, 1);
    EXPECT_FALSE(app->returnToMainMenu);
    EXPECT_FALSE(app->intro.triedOnce);

    // The ending pages follow each other, the last one to the main menu out of the game.
    app = std::make_unique<App>();
    // Leaving the terminal leads to the first text and leaving that to the second, so both must be
    // in place before the chain begins.
    app->endingFirstText = "first";
    app->endingSecondText = "second";
    enterScreen(*app, kScreenTerminal, std::string("... X ..."));
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenLevelText);
    EXPECT_EQ(app->screen.text, "first");
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenEndingText);
    EXPECT_EQ(app->screen.text, "second");
    // Still in the game on the second page: here it is leaving the last page that ends it.
    EXPECT_TRUE(app->inGame);
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_FALSE(app->inGame);
    EXPECT_EQ(app->menu.page, 1);
    // The pages are shown from copies, so the stored text is still whole after the chain has run.
    EXPECT_EQ(app->endingFirstText, "first");

    // An Extras screen goes back to the Extras page.
    app = std::make_unique<App>();
    app->menu.open(app->paused, true);
    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandControlsHelp));
    leaveScreen(*app);
    EXPECT_EQ(app->menu.page, 9);
    EXPECT_FALSE(app->returnToExtras);
}

TEST(Screens, LiftDestinationRule) {
    using Values = std::vector<std::string>;
    // Builds one assignment statement as the parser would hold it, so the rule can be tested
    // without any level text.
    const auto node = [](const char* name, Values values) {
        TextNode statement;
        statement.kind = TextNode::kAssignment;
        statement.name = name;
        statement.values = std::move(values);
        return statement;
    };
    struct Case {
        std::vector<TextNode> block;
        bool valid;
    };
    // No Destination counts as valid. Otherwise the first one decides, whatever its letter case,
    // and a later one is not looked at. It needs at least two values, and the first two must be
    // finite numbers of zero or more. A single trailing semicolon is allowed, so "12.5;" passes,
    // while "12;;" and "12x" do not.
    const Case cases[] = {
        {{}, true},
        {{node("Other", {"1"})}, true},
        {{node("Destination", {"120", "40"})}, true},
        {{node("destination", {"0", "0", "7"})}, true},
        {{node("Destination", {"12.5;", "3;"})}, true},
        {{node("Destination", {"120"})}, false},
        {{node("Destination", {"", "40"})}, false},
        {{node("Destination", {"-1", "40"})}, false},
        {{node("Destination", {"120", "-4"})}, false},
        {{node("Destination", {"12x", "40"})}, false},
        {{node("Destination", {"12;;", "40"})}, false},
        {{node("Destination", {"inf", "40"})}, false},
        {{node("Destination", {"nan", "40"})}, false},
        {{node("Destination", {"120", "40"}), node("Destination", {"5"})}, false},
        {{node("Destination", {"5"}), node("Destination", {"120", "40"})}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(hasValidLiftDestination(cases[i].block), cases[i].valid) << "case " << i;
    }
}

} // namespace
} // namespace kavel
