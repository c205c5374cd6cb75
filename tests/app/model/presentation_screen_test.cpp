/*
 * Drives a presentation screen with start() and then repeated advance() calls on made-up times,
 * and checks how it types its text. A briefing is treated as one run of text whose cursor moves by
 * calls, a terminal as separate lines whose timers count down in passes of framePeriodMs. No clock
 * or sound device takes part: the result of advance() says whether a typing sound is due, and the
 * rest is read from the screen's public fields. Tests that count passes set framePeriodMs after
 * start(), which leaves that field alone.
 */
#include "app/model/presentation_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

PresentationScreen started(int32_t kind, std::string text) {
    PresentationScreen screen;
    screen.start(kind, std::move(text));
    return screen;
}

TEST(PresentationScreen, StartShowsTextlessKindsOnlyWhereTheyNeedNoText) {
    struct Case {
        int32_t kind;
        const char* text;
        int32_t shown;
    };
    // The last row has a text that is not empty until its carriage returns are dropped, so the
    // check for missing text has to look at the cleaned text.
    const Case cases[] = {
        {kScreenLevelText, "", kScreenNone},   {kScreenStory, "", kScreenNone},
        {kScreenBriefing, "", kScreenNone},    {kScreenTerminal, "", kScreenNone},
        {kScreenCredits, "", kScreenNone},     {kScreenIntro, "", kScreenIntro},
        {kScreenScores, "", kScreenScores},    {kScreenInformation, "", kScreenInformation},
        {kScreenDeath, "", kScreenDeath},      {kScreenLevelText, "x", kScreenLevelText},
        {kScreenBriefing, "\r\r", kScreenNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(started(c.kind, c.text).kind, c.shown) << c.kind << " '" << c.text << "'";
    }
}

TEST(PresentationScreen, StartTakesTheTextWithoutCarriageReturnsAndResetsTheRecord) {
    // Gives the record values that differ from a fresh start, so that a field start() forgets to
    // reset shows up below.
    PresentationScreen screen = started(kScreenBriefing, "AB");
    screen.advance(16.0);
    screen.skipRequested = true;
    screen.focusLost = true;
    screen.lines[2].revealed = 7;
    screen.linesStarted = 3;
    screen.nextLineDelayMs = 500.0;
    screen.inputArmed = true;
    screen.framePeriodMs = 11;

    std::string text = "one\r\ntwo\r\n";
    screen.start(kScreenLevelText, std::move(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(screen.text, "one\ntwo\n");
    EXPECT_EQ(screen.cursor, 0u);
    EXPECT_EQ(screen.elapsedMs, 0.0);
    EXPECT_FALSE(screen.skipRequested || screen.focusLost || screen.skipNextTypingStep || screen.typingFinished);
    EXPECT_EQ(screen.linesStarted, 0u);
    EXPECT_EQ(screen.nextLineDelayMs, 0.0);
    for (const TypedLine& line : screen.lines) {
        EXPECT_EQ(line.revealed, 0u);
        EXPECT_EQ(line.charTimerMs, 50);
        EXPECT_EQ(line.blinkTimerMs, 500);
        EXPECT_FALSE(line.active || line.caretOn || line.caretShown);
    }
    // Armed input and the frame period belong to whoever enters the screen.
    EXPECT_TRUE(screen.inputArmed);
    EXPECT_EQ(screen.framePeriodMs, 11);
}

TEST(PresentationScreen, BriefingTypesOneCharacterEverySecondStepAndFinishesTwoStepsLater) {
    PresentationScreen screen = started(kScreenBriefing, "AB");
    // With "AB", step 1 types 'A' and step 3 types 'B'; steps 2 and 4 are the idle ones in
    // between. The cursor is at the end from step 3 on, but typingFinished waits for step 6.
    const bool sounds[] = {true, false, true, false, false, false};
    const uint64_t cursors[] = {1, 1, 2, 2, 2, 2};
    const bool finished[] = {false, false, false, false, false, true};
    for (size_t step = 0; step < 6; ++step) {
        EXPECT_EQ(screen.advance(16.0), sounds[step]) << "step " << step + 1;
        EXPECT_EQ(screen.cursor, cursors[step]) << "step " << step + 1;
        EXPECT_EQ(screen.typingFinished, finished[step]) << "step " << step + 1;
    }
    // A finished screen still counts time: the seventh call adds its 16 ms, giving 112 ms, though
    // it types nothing.
    EXPECT_FALSE(screen.advance(16.0));
    EXPECT_DOUBLE_EQ(screen.elapsedMs, 7 * 16.0);
}

TEST(PresentationScreen, BlanksTabsAndLineBreaksMakeNoSoundAndBreaksTakeNoStep) {
    PresentationScreen screen = started(kScreenBriefing, "a b\n\n\tc");
    std::vector<bool> sounds;
    while (!screen.typingFinished) {
        // Idle steps must be silent and are left out of the list, which then holds one entry per
        // typing step. Times of 0 ms are enough here because a briefing moves on by calls, not by
        // elapsed time.
        if (!screen.skipNextTypingStep) {
            sounds.push_back(screen.advance(0.0));
        } else {
            EXPECT_FALSE(screen.advance(0.0));
        }
    }
    // a, blank, b, tab (the two breaks passed over on its step), c, then the two steps at the end.
    const std::vector<bool> expected = {true, false, true, false, true, false, false};
    EXPECT_EQ(sounds, expected);
}

TEST(PresentationScreen, AdvanceIgnoresBadTimesLostFocusAndIdleZeroSteps) {
    // A NaN or infinity added to elapsedMs would stay there for good, so a bad time has to be
    // refused before anything changes.
    const double bad[] = {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (const double ms : bad) {
        PresentationScreen screen = started(kScreenBriefing, "AB");
        EXPECT_FALSE(screen.advance(ms));
        EXPECT_EQ(screen.cursor, 0u);
        EXPECT_EQ(screen.elapsedMs, 0.0);
    }
    PresentationScreen lost = started(kScreenBriefing, "AB");
    lost.focusLost = true;
    EXPECT_FALSE(lost.advance(16.0));
    EXPECT_EQ(lost.cursor, 0u);

    // A story counts its time but has no typing, so the cursor stays at 0 even though there is
    // text.
    PresentationScreen story = started(kScreenStory, "text");
    story.advance(0.0);
    story.advance(250.0);
    EXPECT_EQ(story.elapsedMs, 250.0);
    EXPECT_EQ(story.cursor, 0u);

    // A screen that was not started must not gather time either.
    PresentationScreen none;
    EXPECT_FALSE(none.advance(16.0));
    EXPECT_EQ(none.elapsedMs, 0.0);
}

TEST(PresentationScreen, TypedLinesRunOnePassPerFramePeriodPlusOne) {
    struct Case {
        double ms;
        int32_t charTimer; // after the call: 50 - passes x 16
    };
    // Period 16: 0 ms gives one pass, 15 and 17 ms two, 24 ms three.
    const Case cases[] = {{0.0, 34}, {15.0, 18}, {17.0, 18}, {24.0, 2}};
    for (const Case& c : cases) {
        PresentationScreen screen = started(kScreenTerminal, "abc");
        screen.framePeriodMs = 16;
        screen.advance(c.ms);
        EXPECT_EQ(screen.linesStarted, 1u);
        EXPECT_TRUE(screen.lines[0].active);
        // Each pass takes 16 from a timer that starts at 50: the 24 ms call runs three passes, 50
        // - 48 = 2.
        EXPECT_EQ(screen.lines[0].charTimerMs, c.charTimer) << c.ms;
        // The blink timer loses the same amount as the character timer, so after those three
        // passes it stands at 500 - 48 = 452.
        EXPECT_EQ(screen.lines[0].blinkTimerMs, 500 - (50 - c.charTimer)) << c.ms;
    }
}

TEST(PresentationScreen, TypedLinesRevealEvery50MsAndShowTheStateBeforeTheLastPass) {
    PresentationScreen screen = started(kScreenTerminal, "abcdef");
    screen.framePeriodMs = 10;
    // A call of 1 ms runs two passes of 10 ms: four passes (40 ms) reveal nothing.
    screen.advance(1.0);
    screen.advance(1.0);
    EXPECT_EQ(screen.lines[0].revealed, 0u);
    screen.advance(1.0); // passes 5 and 6: the fifth reveals 'a'
    EXPECT_EQ(screen.lines[0].revealed, 1u);
    // What is shown is the state before the call's last pass. The reveal fell on pass 5 and the
    // call ended with pass 6, so 'a' is already visible.
    EXPECT_EQ(screen.lines[0].shown, 1u);
    // 200 more passes make 2000 ms, far beyond the 300 ms that six characters need, so the count
    // must stop at the line's length.
    for (int i = 0; i < 100; ++i) {
        screen.advance(1.0);
    }
    EXPECT_EQ(screen.lines[0].revealed, 6u);
    EXPECT_EQ(screen.lines[0].shown, 6u);
}

TEST(PresentationScreen, TerminalStartsALineASecondShowsFiveAndNoCaretOnEmptyLines) {
    PresentationScreen screen = started(kScreenTerminal, "one\n\nthree\nfour\nfive\nsix\nseven");
    screen.framePeriodMs = 16;
    // From here on this name hides the helper started(), so the screen has to be built before it.
    std::vector<uint64_t> started;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        screen.advance(1000.0 / 60.0);
        started.push_back(screen.linesStarted);
        // The caret blinks only after the newest line; an empty line shows none.
        for (size_t i = 0; i < kTypedLineCount; ++i) {
            if (screen.lines[i].caretShown) {
                EXPECT_EQ(i + 1, screen.linesStarted);
                EXPECT_TRUE(screen.lines[i].active);
            }
        }
    }
    EXPECT_EQ(started.front(), 1u);
    // Index 59 is the 60th call, at about 1000 ms, still on the first line. By index 62, at 1050
    // ms, the second must have begun.
    EXPECT_EQ(started[59], 1u);
    EXPECT_EQ(started[62], 2u);
    EXPECT_EQ(screen.linesStarted, 5u);
    // The empty second line uses up one of the five starts without becoming active.
    EXPECT_FALSE(screen.lines[1].active);
    EXPECT_EQ(screen.lines[1].shown, 0u);
    for (const size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{4}}) {
        EXPECT_TRUE(screen.lines[i].active) << i;
        EXPECT_EQ(screen.lines[i].shown, screen.textLine(i).size()) << i;
    }
    // The text has seven lines; "six" and "seven" are not started even after eight seconds.
    EXPECT_EQ(screen.textLine(4), "five");
}

TEST(PresentationScreen, TextLineCountsLineBreaks) {
    const PresentationScreen screen = started(kScreenLevelText, "a\nb");
    EXPECT_EQ(screen.textLine(0), "a");
    EXPECT_EQ(screen.textLine(1), "b");
    // An index past the last line gives an empty string, the same as an empty line would.
    EXPECT_EQ(screen.textLine(2), "");
}

} // namespace
} // namespace kavel
