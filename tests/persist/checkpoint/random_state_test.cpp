// The random state text against the generator's own recurrence, written out here.

#include "persist/checkpoint/random_state.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace kavel {
namespace {

// The state words X(0), X(1), ... of the 32-bit Mersenne Twister seeded with `seed`; X(0..623)
// come from the seeding, every later word from X(k) = X(k-227) ^ twist(X(k-624), X(k-623)).
std::vector<uint32_t> referenceWords(uint32_t seed, size_t count) {
    // The count must be at least 624, because the seeding loop below fills x[1] to x[623] whatever
    // count says.
    std::vector<uint32_t> x(count);
    x[0] = seed;
    for (size_t i = 1; i < 624; ++i) {
        x[i] = 1812433253u * (x[i - 1] ^ (x[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    for (size_t k = 624; k < count; ++k) {
        // The top bit comes from one word and the low 31 bits from the next; when the joined word
        // is odd, the constant is mixed in after the shift.
        const uint32_t y = (x[k - 624] & 0x80000000u) | (x[k - 623] & 0x7FFFFFFFu);
        x[k] = x[k - 227] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
    }
    return x;
}

// Needs drawn + 624 words in x. The largest use in these tests is 1248 + 624 = 1872, within the
// 2496 words built for it.
std::string windowText(const std::vector<uint32_t>& x, size_t drawn) {
    std::string text;
    for (size_t i = drawn; i < drawn + 624; ++i) {
        text += (i != drawn ? " " : "") + std::to_string(x[i]);
    }
    return text;
}

TEST(RandomState, HoldsThe624LatestStateWordsAndAReaderContinuesTheDraws) {
    const std::vector<uint32_t> x = referenceWords(kWorldRandomSeed, 624 * 4);
    EXPECT_EQ(x[0], 1262573125u);
    // The generator works in blocks of 624 words, so the counts sit at a fresh engine, inside a
    // block, on both sides of its edge and after two whole blocks. After one draw the text must
    // run from X(1) to X(624).
    for (const size_t drawn : {0u, 1u, 311u, 623u, 624u, 625u, 624u + 311u, 1248u}) {
        SCOPED_TRACE(drawn);
        std::mt19937 engine{kWorldRandomSeed};
        engine.discard(drawn);
        const std::string text = writeRandomState(engine);
        EXPECT_EQ(text, windowText(x, drawn));

        std::mt19937 reader;
        ASSERT_TRUE(readRandomState(text, reader));
        // 2000 draws use up more than three blocks of 624, so a wrong word anywhere in the
        // restored state shows up.
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(reader(), engine()) << i;
        }
    }
}

TEST(RandomState, AFreshEngineGives624NumbersStartingWithTheSeed) {
    const std::string text = writeRandomState(std::mt19937{kWorldRandomSeed});
    EXPECT_EQ(text.rfind("1262573125 ", 0), 0u);
    size_t spaces = 0;
    for (char ch : text) {
        spaces += ch == ' ' ? 1 : 0;
    }
    EXPECT_EQ(spaces, 623u);
    EXPECT_NE(text.back(), ' ');
}

struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // Groups of three digits: a stream using this locale would write 1262573125 as 1,262,573,125.
    std::string do_grouping() const override { return "\3"; }
};

TEST(RandomState, AGlobalLocaleWithDigitGroupingAddsNoSeparators) {
    // The new locale owns the facet and deletes it, so there is no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    std::mt19937 engine{kWorldRandomSeed};
    engine.discard(5);
    const std::string text = writeRandomState(engine);
    std::mt19937 reader;
    const bool read = readRandomState(text, reader);
    // Put back before the first check, so that a failing ASSERT cannot leave the grouping locale
    // set for later tests.
    std::locale::global(previous);
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(text, windowText(referenceWords(kWorldRandomSeed, 700), 5));
    ASSERT_TRUE(read);
    EXPECT_EQ(reader(), engine());
}

TEST(RandomState, AReaderRefusesAnythingButExactly624Words) {
    const std::string good = writeRandomState(std::mt19937{kWorldRandomSeed});
    const std::string cases[] = {
        "",
        good.substr(0, good.rfind(' ')),  // 623 words
        good + " 1",                      // 625 words
        " " + good,
        good + " ",
        "4294967296" + good.substr(good.find(' ')),
        "-1" + good.substr(good.find(' ')),
        "12a" + good.substr(good.find(' ')),
        "1  " + good.substr(good.find(' ') + 1),
    };
    for (const std::string& text : cases) {
        std::mt19937 engine{7};
        // Kept to show that a refused text leaves the reader's engine untouched, even when the bad
        // word is the last one.
        const std::mt19937 before = engine;
        EXPECT_FALSE(readRandomState(text, engine)) << text.substr(0, 24);
        EXPECT_TRUE(engine == before);
    }
    std::mt19937 engine;
    // The largest 32-bit word is accepted, while 4294967296, one above it, is among the refused
    // cases.
    EXPECT_TRUE(readRandomState("4294967295" + good.substr(good.find(' ')), engine));
}

} // namespace
} // namespace kavel
