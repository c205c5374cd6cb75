// The texts of the first-run window, without a window: fitting, time, wrapping, glyphs and bars.
#include "import/first_run/first_run_window.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

// Letters run from first and repeat every 26, so neighbouring bytes differ and a cut that is off
// by one gives another text.
std::string digits(size_t count, char first = 'a') {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += static_cast<char>(first + static_cast<char>(i % 26));
    }
    return text;
}

TEST(FirstRunTextTest, FitWithEllipsisKeepsHeadAndTailBytes) {
    const std::string path60 = digits(60);
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    };
    // The three dots count towards max and the rest is split, the odd byte going to the tail: for
    // 38 that is 17 + 3 + 18, for 44 it is 20 + 3 + 21. A text of exactly max bytes stays whole,
    // while one byte more brings the dots. In the last case 20 + 2 + 20 bytes lose the whole
    // two-byte letter with the middle.
    const Case cases[] = {
        {path60, 38, path60.substr(0, 17) + "..." + path60.substr(60 - 18)},
        {path60, 44, path60.substr(0, 20) + "..." + path60.substr(60 - 21)},
        {digits(38), 38, digits(38)},
        {digits(39), 38, digits(39).substr(0, 17) + "..." + digits(39).substr(39 - 18)},
        {"", 38, ""},
        // Bytes, not characters: a two-byte letter counts twice and may be cut.
        {std::string(20, 'x') + "\xc3\xa9" + std::string(20, 'y'), 38,
         std::string(17, 'x') + "..." + std::string(18, 'y')},
    };
    for (const Case& c : cases) {
        const std::string fitted = fitWithEllipsis(c.text, c.max);
        EXPECT_EQ(fitted, c.expected) << c.text;
        EXPECT_LE(fitted.size(), c.max);
    }
}

TEST(FirstRunTextTest, ElapsedTimeIsHoursMinutesSeconds) {
    struct Case {
        uint64_t start;
        uint64_t now;
        const char* expected;
    };
    // Times are milliseconds, and a begun second is dropped: 187999 ms is 187 whole seconds, so
    // 00:03:07. Hours have at least two digits and neither roll over into days nor stop at 99.
    // 1234 hours are 4442400000 ms, more than 32 bits hold, hence the ull factors.
    const Case cases[] = {
        {0, 0, "00:00:00"},
        {1000, 1000 + 187999, "00:03:07"},
        {5, 3600000 + 59 * 60000 + 59999 + 5, "01:59:59"},
        {0, 100ull * 3600000 + 61000, "100:01:01"},
        {0, 1234ull * 3600000, "1234:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedTimeText(c.start, c.now), c.expected);
    }
}

TEST(FirstRunTextTest, WrappingBreaksAtBlanksWithinFortyFourBytesAndStopsAfterEightLines) {
    const std::string word50 = digits(50);
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A word longer than the line is cut hard, 50 bytes into 44 and 6. In the case with six blanks
    // these sit at offsets 40 to 45; the last usable one is at 44, so four blanks stay on the
    // first line and the other two vanish.
    const Case cases[] = {
        {"short message", {"short message"}},
        {word50, {word50.substr(0, 44), word50.substr(44)}},
        // A blank right after 44 bytes still breaks there.
        {std::string(44, 'a') + " bb", {std::string(44, 'a'), "bb"}},
        {std::string(30, 'a') + " " + std::string(20, 'b'), {std::string(30, 'a'), std::string(20, 'b')}},
        // The break is the last blank that fits; the blanks after it start no line.
        {std::string(40, 'a') + "      " + std::string(10, 'b'), {std::string(40, 'a') + "    ", std::string(10, 'b')}},
        // A blank only at the very start does not count as a break.
        {" " + std::string(50, 'c'), {" " + std::string(43, 'c'), std::string(7, 'c')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapFirstRunText(c.text, 44, 8), c.expected) << c.text;
    }

    std::string long400;
    while (long400.size() < 400) {
        long400 += "abcdefghi ";
    }
    // Each word with its blank takes 10 bytes, so four words fill 39 and the fifth would end at
    // 49, past 44. The 400 bytes would need ten such lines; the last two are dropped without a
    // mark.
    const std::vector<std::string> lines = wrapFirstRunText(long400, 44, 8);
    ASSERT_EQ(lines.size(), 8u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line, "abcdefghi abcdefghi abcdefghi abcdefghi");
    }
}

TEST(FirstRunTextTest, GlyphRowsOfTheListedCharacters) {
    struct Case {
        unsigned char byte;
        std::array<uint8_t, 7> rows;
    };
    // The question mark's own rows also stand in for every listed byte that has no glyph, such as
    // '<', 0x00 and 0xE9.
    const std::array<uint8_t, 7> question = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};
    const Case cases[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
        {'%', {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13}},  {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},  {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
        {',', {0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04}},  {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06}},  {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
        {':', {0x00, 0x06, 0x06, 0x00, 0x06, 0x06, 0x00}},  {'>', {0x10, 0x08, 0x04, 0x02, 0x04, 0x08, 0x10}},
        {'\\', {0x10, 0x08, 0x08, 0x04, 0x02, 0x02, 0x01}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},  {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'a', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  {'e', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'?', question}, {'<', question}, {'#', question}, {0x00, question}, {0xE9, question}, {'{', question},
    };
    for (const Case& c : cases) {
        // The byte is printed as a number because 0x00 or 0xE9 would not be readable as a
        // character.
        EXPECT_EQ(firstRunGlyph(c.byte), c.rows) << static_cast<int>(c.byte);
    }
    // Every letter draws as its capital, and the letters and digits are drawn, not question marks.
    for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
        const unsigned char capital = static_cast<unsigned char>(letter - 'a' + 'A');
        EXPECT_EQ(firstRunGlyph(letter), firstRunGlyph(capital));
        // The comparison of letter and capital would also hold if both fell back to the question
        // mark, so that is ruled out here.
        EXPECT_NE(firstRunGlyph(capital), question) << capital;
    }
    for (unsigned char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_NE(firstRunGlyph(digit), question) << digit;
    }
}

// Lists the lit indexes in ascending order, each followed by a blank, so a failed comparison shows
// where the band stands. Nothing lit gives an empty text.
std::string litSegments(const std::bitset<kFirstRunSegments>& lit) {
    std::string text;
    for (size_t i = 0; i < lit.size(); ++i) {
        if (lit.test(i)) {
            text += std::to_string(i) + " ";
        }
    }
    return text;
}

TEST(FirstRunTextTest, ProgressFiguresAndSegments) {
    struct Case {
        uint64_t done;
        uint64_t total;
        const char* percent;
        size_t lit; // the first lit segments
    };
    // Both figures round down, so 999 of 1000 shows 99% and lights 59 of 60 segments, and 1 of 100
    // lights none. A done above the total is held at 100%; with UINT64_MAX, multiplying by 100
    // first would overflow 64 bits.
    const Case cases[] = {
        {0, 100, "0%", 0},           {1, 100, "1%", 0},  {50, 100, "50%", 30}, {999, 1000, "99%", 59},
        {100, 100, "100%", 60},      {150, 100, "100%", 60},
        {UINT64_MAX, 3, "100%", 60}, {1, 3, "33%", 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressPercentText(c.done, c.total), c.percent) << c.done << "/" << c.total;
        // With a known total the clock must not matter, so any time will do here.
        const std::bitset<kFirstRunSegments> lit = progressSegments(c.done, c.total, 0, 12345);
        // The count together with the loop below proves that exactly the first c.lit segments are
        // lit, with no gap and none further on.
        EXPECT_EQ(lit.count(), c.lit);
        for (size_t i = 0; i < c.lit; ++i) {
            EXPECT_TRUE(lit.test(i));
        }
    }

    // Size unknown: "..." and a band of six that moves one step every 70 ms and wraps after 66.
    EXPECT_EQ(progressPercentText(5, 0), "...");
    // At step s the band covers s - 6 to s - 1, clipped to the bar: step 0 lies wholly before it,
    // step 1 lights segment 0 and step 10 lights 4 to 9.
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 0)), "");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 69)), "");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 70)), "0 ");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 10 * 70)), "4 5 6 7 8 9 ");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 10 * 70 + 69)), "4 5 6 7 8 9 ");
    // Step 63 would cover 57 to 62, and only 57 to 59 exist.
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 63 * 70)), "57 58 59 ");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 65 * 70)), "59 ");
    // The cycle is the 60 segments plus the band's six, so the band leaves completely before it
    // enters again at step 67.
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 66 * 70)), "");
    EXPECT_EQ(litSegments(progressSegments(0, 0, 0, 67 * 70)), "0 ");
    // The overall row runs nine steps ahead of the task row.
    for (uint64_t now : {0ull, 700ull, 3000ull, 4550ull, 99999ull}) {
        // Nine steps are 630 ms. At 4550 ms the task row is at step 65, so the overall row has
        // already wrapped, 74 - 66 = 8, and lights 2 to 7.
        EXPECT_EQ(progressSegments(0, 0, 9, now), progressSegments(0, 0, 0, now + 9 * 70)) << now;
    }
}

} // namespace
} // namespace kavel
