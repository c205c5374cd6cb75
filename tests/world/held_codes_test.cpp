/*
 * Checks how a list of held entries answers for one id, either through a plain key or through a
 * code whose parts are held. Small builders make the entries, and tables of cases pass them to
 * holdsCompleteCode and holdsCompleteCodeParts. The two must give the same answer for lists of
 * parts alone and may differ once a plain key of the id is among them. Every case has its own
 * list, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <vector>

#include "world/gameplay/held_codes.h"

namespace kavel {
namespace {

// The id belongs to the code and is shared by its parts: part(7, 1, 2) is the first of the two
// parts of code 7. Each entry carries the count itself, so two entries of one code can disagree
// about it.
HeldClassEntry part(int32_t id, int32_t partId, int32_t count) {
    HeldClassEntry entry;
    entry.id = id;
    entry.isCode = true;
    entry.codePartId = partId;
    entry.codePartCount = count;
    return entry;
}

// Leaves the code fields at their defaults, so key(7) alone is enough to open id 7.
HeldClassEntry key(int32_t id) {
    HeldClassEntry entry;
    entry.id = id;
    return entry;
}

TEST(HeldCodes, CompleteCodes) {
    // With nothing held, id 0 is complete and id 7 is not, so id 0 asks for nothing.
    const struct {
        std::vector<HeldClassEntry> entries;
        int32_t id;
        bool complete;
    } cases[] = {
        {{part(7, 1, 2), part(7, 2, 2)}, 7, true},
        {{part(7, 2, 3), part(7, 3, 3)}, 7, false},
        {{part(7, 2, 2), part(7, 3, 2)}, 7, false}, // part 1 missing
        {{part(7, 1, 2), part(7, 2, 3)}, 7, false}, // counts differ
        {{part(7, 1, 2), part(8, 2, 2)}, 7, false},
        {{part(7, 1, 1)}, 7, true},
        {{key(7)}, 7, true},
        {{}, 0, true},
        {{}, 7, false},
        {{part(7, 1, 0)}, 7, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdsCompleteCode(c.entries, c.id), c.complete) << c.entries.size();
    }
}

std::vector<HeldClassEntry> parts(int32_t count, std::initializer_list<int32_t> ids) {
    std::vector<HeldClassEntry> entries;
    for (const int32_t id : ids) {
        entries.push_back(part(7, id, count));
    }
    return entries;
}

// The parts 1..count, then `extra` taken again; `skip` left out when not 0.
std::vector<HeldClassEntry> longCode(int32_t count, int32_t skip, std::initializer_list<int32_t> extra) {
    std::vector<HeldClassEntry> entries;
    // longCode(64, 64, {1, 2}) gives 63 different parts and two repeats: 65 entries, more than the
    // count, with one part still missing. The number of entries alone must not decide such a list.
    for (int32_t id = 1; id <= count; ++id) {
        if (id != skip) {
            entries.push_back(part(7, id, count));
        }
    }
    for (const int32_t id : extra) {
        entries.push_back(part(7, id, count));
    }
    return entries;
}

// A code placed in two levels is taken twice: every part held, however often, completes it.
TEST(HeldCodes, APartHeldTwiceKeepsTheCodeComplete) {
    // As many entries as the count pass when part 1 is among them, so 1,1 of two passes and 2,2
    // does not. With more entries than the count each part has to be there, so 1,1,1 fails for
    // want of part 2.
    const struct {
        const char* name;
        std::vector<HeldClassEntry> entries;
        bool complete;
    } cases[] = {
        {"1,2", parts(2, {1, 2}), true},
        {"1,2,1", parts(2, {1, 2, 1}), true},
        {"1,2,1,2", parts(2, {1, 2, 1, 2}), true},
        {"2,1,2,1", parts(2, {2, 1, 2, 1}), true},
        {"1,1", parts(2, {1, 1}), true}, // their number equals the count
        {"2,2", parts(2, {2, 2}), false},
        {"1", parts(2, {1}), false},
        {"2,2,2", parts(2, {2, 2, 2}), false},
        {"1,1,1", parts(2, {1, 1, 1}), false},
        {"1,3,1 of two", parts(2, {1, 3, 1}), false},
        {"counts disagree", {part(7, 1, 2), part(7, 2, 2), part(7, 1, 3)}, false},
        {"counts disagree late", {part(7, 1, 2), part(7, 2, 2), part(7, 2, 2), part(7, 2, 3)}, false},
        {"another code's part 2", {part(7, 1, 2), part(8, 2, 2), part(7, 1, 2), part(7, 1, 2)}, false},
        {"1,1,1 of one", parts(1, {1, 1, 1}), true},
        {"count 0", parts(0, {1, 1}), false},
        {"negative count", parts(-2, {1, 2, 1, 2}), false},
        {"64 parts, one twice", longCode(64, 0, {64}), true},
        {"64 parts, 64 missing", longCode(64, 64, {1, 2}), false},
        {"70 parts, one twice", longCode(70, 0, {70}), true},
        {"70 parts, 66 missing", longCode(70, 66, {1, 2}), false},
        // A count from content far past what is held ends at once.
        {"largest count", parts(INT32_MAX, {1, 2, 1, 2}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdsCompleteCode(c.entries, 7), c.complete) << c.name;
        EXPECT_EQ(holdsCompleteCodeParts(c.entries, 7), c.complete) << c.name;
    }
}

// A plain key of the id opens what the code would, unless parts met before it disagree; the
// parts alone leave it aside.
TEST(HeldCodes, APlainKeyOfTheIdCountsOnlyAsAKey) {
    const std::vector<HeldClassEntry> keyFirst{key(7), part(7, 1, 2)};
    const std::vector<HeldClassEntry> keyAfterDisagreement{part(7, 1, 2), part(7, 2, 3), key(7)};
    // Without the key this is 1,2,1 of two, which is complete.
    const std::vector<HeldClassEntry> keyBesideTwice{part(7, 1, 2), key(7), part(7, 2, 2), part(7, 1, 2)};
    EXPECT_TRUE(holdsCompleteCode(keyFirst, 7));
    EXPECT_FALSE(holdsCompleteCodeParts(keyFirst, 7));
    EXPECT_FALSE(holdsCompleteCode(keyAfterDisagreement, 7));
    EXPECT_TRUE(holdsCompleteCodeParts(keyBesideTwice, 7));
}

TEST(HeldCodes, EraseKeepsTheOrder) {
    // The two entries of id 2 are not neighbours, yet one call has to remove both.
    std::vector<HeldClassEntry> entries{key(1), part(2, 1, 2), key(3), part(2, 2, 2)};
    eraseHeldClassEntry(entries, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].id, 3);
}

} // namespace
} // namespace kavel
