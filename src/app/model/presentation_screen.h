#pragma once

// The presentation screen the application shows over the game (story, briefing, endings, scores,
// information and the others): its kind, text and typing state. The HUD draws it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavel {

// Screen kinds.
inline constexpr int32_t kScreenNone = 0;
inline constexpr int32_t kScreenStory = 1;
inline constexpr int32_t kScreenIntro = 2;
inline constexpr int32_t kScreenBriefing = 3;
inline constexpr int32_t kScreenLevelText = 4;
inline constexpr int32_t kScreenEndingText = 5;
inline constexpr int32_t kScreenTerminal = 6;
inline constexpr int32_t kScreenCredits = 7;
inline constexpr int32_t kScreenScores = 8;
inline constexpr int32_t kScreenSlideShow = 9;
inline constexpr int32_t kScreenGameOver = 10;
inline constexpr int32_t kScreenDeath = 11;
inline constexpr int32_t kScreenInformation = 12;

inline constexpr size_t kTypedLineCount = 5;

// One typed line of the terminal screen.
struct TypedLine {
    uint64_t revealed = 0; // characters revealed so far
    uint64_t shown = 0;    // characters shown in the drawn frame
    int32_t charTimerMs = 0;
    int32_t blinkTimerMs = 0;
    bool active = false;     // started and not empty
    bool caretOn = false;    // blink phase of the caret
    bool caretShown = false; // the caret is drawn after this line in the drawn frame
};

struct PresentationScreen {
    int32_t kind = kScreenNone;
    bool focusLost = false;
    bool skipNextTypingStep = false;
    bool typingFinished = false;
    bool skipRequested = false;
    int32_t stepsAfterTyping = 0;
    std::array<TypedLine, kTypedLineCount> lines{};
    uint64_t linesStarted = 0;
    double nextLineDelayMs = 0.0;
    int32_t framePeriodMs = 16;
    std::string text; // without carriage returns
    uint64_t cursor = 0; // briefing: characters revealed
    double elapsedMs = 0.0;
    bool inputArmed = false;

    // Resets the record for screen `kind`, taking over `newText` without its carriage returns (the
    // caller's string is left empty). An empty text gives no screen (kind 0) unless the kind is 2
    // or 8 to 12. `inputArmed` and `framePeriodMs` are the caller's.
    void start(int32_t newKind, std::string&& newText);
    // Advances the timers by ms and types the briefing; true when the briefing revealed a character
    // that makes a sound (not a blank or a tab).
    bool advance(double ms);
    // Kind 6: starts a line every 1000 ms and types the started lines with their caret, in passes
    // of framePeriodMs.
    void advanceTypedLines(double ms);

    // Line n (from 0) of `text`: the bytes after the n-th line break up to the next one or the end;
    // empty when the text has fewer lines. The view lives as long as `text` is unchanged.
    std::string_view textLine(size_t n) const;
};

} // namespace kavel
