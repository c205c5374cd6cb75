/*
 * Runs the typing of a presentation screen, turning elapsed time into revealed characters. A new
 * screen first resets the whole typing state, then repeated advances move it on. The briefing
 * types through one cursor at a pace set by the number of calls, while the terminal's five lines
 * keep timers of their own that follow the milliseconds.
 */
#include "app/model/presentation_screen.h"

#include <algorithm>
#include <cmath>

namespace kavel {

std::string_view PresentationScreen::textLine(size_t n) const {
    const std::string_view all = text;
    size_t start = 0;
    // Searches from the start of the text each time. For n = 2 in "a\nb\nc" it passes two breaks
    // and returns "c".
    for (size_t line = 0; line < n; ++line) {
        const size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
    const size_t end = all.find('\n', start);
    return all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace kavel

namespace kavel {

namespace {

constexpr int32_t kTypedCharMs = 50;
constexpr int32_t kCaretBlinkMs = 500;
constexpr double kLineStartSpacingMs = 1000.0;
constexpr int32_t kStepsHeldAfterTyping = 2;

// Screens that show without a text of their own.
bool showsWithoutText(int32_t kind) {
    return kind == kScreenIntro || (kind >= kScreenScores && kind <= kScreenInformation);
}

} // namespace

void PresentationScreen::start(int32_t newKind, std::string&& newText) {
    std::erase(newText, '\r');
    text = std::move(newText);
    newText.clear();
    // Decided before kind is stored: credits with an empty text become no screen, while scores
    // stay.
    if (text.empty() && !showsWithoutText(newKind)) {
        newKind = kScreenNone;
    }
    kind = newKind;
    elapsedMs = 0.0;
    cursor = 0;
    skipNextTypingStep = false;
    typingFinished = false;
    skipRequested = false;
    focusLost = false;
    stepsAfterTyping = 0;
    for (TypedLine& line : lines) {
        line = TypedLine{0, 0, kTypedCharMs, kCaretBlinkMs, false, false, false};
    }
    linesStarted = 0;
    nextLineDelayMs = 0.0;
}

bool PresentationScreen::advance(double ms) {
    // A step of zero still counts for the briefing, which types by calls, and for the terminal,
    // which refreshes its shown state.
    if (kind == kScreenNone || focusLost || !std::isfinite(ms) || ms < 0.0 ||
        (ms == 0.0 && kind != kScreenBriefing && kind != kScreenTerminal)) {
        return false;
    }
    elapsedMs += ms;
    if (kind == kScreenTerminal) {
        advanceTypedLines(ms);
    }
    if (kind != kScreenBriefing || typingFinished) {
        return false;
    }
    // One character every second step.
    if (skipNextTypingStep) {
        skipNextTypingStep = false;
        return false;
    }
    // Line breaks are passed over in the same step as the next character, so they cost no time.
    while (cursor < text.size() && text[cursor] == '\n') {
        ++cursor;
    }
    if (cursor >= text.size()) {
        ++stepsAfterTyping;
        typingFinished = stepsAfterTyping >= kStepsHeldAfterTyping;
        return false;
    }
    const char typed = text[cursor];
    ++cursor;
    skipNextTypingStep = true;
    return typed != ' ' && typed != '\t';
}

void PresentationScreen::advanceTypedLines(double ms) {
    if (linesStarted < kTypedLineCount) {
        // The next line starts on the first call that finds the delay used up: at 16 ms a call, 63
        // calls bring 1000 to -8 and the 64th starts it.
        if (nextLineDelayMs > 0.0) {
            nextLineDelayMs -= ms;
        } else {
            if (linesStarted > 0) {
                TypedLine& previous = lines[linesStarted - 1];
                previous.caretOn = false;
                previous.caretShown = false;
            }
            // An empty line still takes its turn and its delay, but stays inactive.
            lines[linesStarted].active = !textLine(linesStarted).empty();
            ++linesStarted;
            nextLineDelayMs = kLineStartSpacingMs;
        }
    }
    const int32_t period = std::max(framePeriodMs, 1);
    int64_t steps = 0;
    if (ms > 0.0) {
        // Beyond any real frame time the passes would only spin: a line is typed out long before.
        const double passes = std::min(std::floor((period / 2 + ms) / period), 1.0e6);
        steps = std::max<int64_t>(1, static_cast<int64_t>(passes));
    }
    // One pass more than steps. The last pass copies the state for drawing before it advances it,
    // so the drawn state lags one pass behind.
    for (int64_t r = 0; r <= steps; ++r) {
        for (size_t i = 0; i < kTypedLineCount; ++i) {
            TypedLine& line = lines[i];
            if (!line.active) {
                continue;
            }
            const bool newest = i + 1 == linesStarted;
            if (r == steps) {
                line.shown = line.revealed;
                line.caretShown = newest && line.caretOn;
            }
            line.charTimerMs -= period;
            line.blinkTimerMs -= period;
            if (line.charTimerMs <= 0) {
                line.revealed = std::min<uint64_t>(textLine(i).size(), line.revealed + 1);
                // Adding keeps the overshoot: at 16 ms a pass the timer runs 50, 34, 18, 2, -14,
                // reveals a character and goes on from 36, which averages one per 50 ms.
                line.charTimerMs += kTypedCharMs;
            }
            if (line.blinkTimerMs <= 0) {
                if (newest) {
                    line.caretOn = !line.caretOn;
                }
                line.blinkTimerMs += kCaretBlinkMs;
            }
        }
    }
}

} // namespace kavel
