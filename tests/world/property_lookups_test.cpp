/*
 * Checks small helpers for reading content and keeping lists: name matching without regard to
 * case, the children of a named block, numbers cut to int32_t, and vectors kept sorted without
 * duplicates. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "world/content_readings/content_numbers.h"
#include "world/content_readings/property_lookups.h"
#include "world/infrastructure/sorted_vectors.h"

namespace kavel {
namespace {

TEST(PropertyLookups, EqualsLowercase) {
    EXPECT_TRUE(equalsLowercase("Rocket-AMMO", "rocket-ammo"));
    EXPECT_FALSE(equalsLowercase("rocket", "rocket-ammo"));
    EXPECT_FALSE(equalsLowercase("rocket", "Rocket")); // the key is expected in lower case
    EXPECT_TRUE(equalsLowercase("", ""));
}

TEST(PropertyLookups, BlockChildrenOfTheLastStatement) {
    TextNode first;
    first.name = "Thrust";
    first.children.resize(1);
    TextNode last;
    last.name = "thrust";
    last.children.resize(2);
    const TextNodeList list{first, last};
    // Both names match once case is ignored; the sizes 1 and 2 tell which node was taken, the
    // later one.
    EXPECT_EQ(findBlockChildren(list, "THRUST").size(), 2u);
    const TextNodeList& none = findBlockChildren(list, "other");
    EXPECT_TRUE(none.empty());
    // The list passed here is a temporary, so the result must not point into it.
    EXPECT_EQ(&none, &findBlockChildren({}, "x")); // one empty list for the whole run
}

// One truncation serves the world's float and double readings alike: toward zero, held at the
// ends of the range (infinities included), not-a-number as 0.
TEST(ContentNumbers, TruncationToInt32) {
    // A float cannot hold this value and rounds it up to 2147483648, so a range check made in
    // float has to stop equality too, or 2^31 reaches a cast it does not fit.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        float value;
        int32_t expected;
    } cases[] = {
        {-0.9f, 0},
        {12.99f, 12},
        {-12.99f, -12},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {2147483648.0f, kMax},
        {-2147483648.0f, kMin},
        {-2147483904.0f, kMin},
        {std::numeric_limits<float>::infinity(), kMax},
        {-std::numeric_limits<float>::infinity(), kMin},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncateToInt32(c.value), c.expected) << c.value;
    }
    // A double holds both values exactly, and cutting the fraction lands on the ends of the range
    // themselves.
    EXPECT_EQ(truncateToInt32(2147483647.5), kMax);
    EXPECT_EQ(truncateToInt32(-2147483648.5), kMin);
}

TEST(SortedVectors, InsertAndMembership) {
    std::vector<uint64_t> v;
    for (const uint64_t x : {5u, 1u, 9u, 5u}) {
        insertSorted(v, x);
    }
    EXPECT_EQ(v, (std::vector<uint64_t>{1, 5, 9}));
    // Adding 7 again and removing the absent 2 change nothing: {1, 5, 9} becomes {1, 5, 7, 9} and
    // then {5, 7, 9}.
    setSortedMembership(v, uint64_t{7}, true);
    setSortedMembership(v, uint64_t{7}, true);
    setSortedMembership(v, uint64_t{1}, false);
    setSortedMembership(v, uint64_t{2}, false);
    EXPECT_EQ(v, (std::vector<uint64_t>{5, 7, 9}));
}

} // namespace
} // namespace kavel
