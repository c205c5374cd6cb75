#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
    EXPECT_EQ(findBlockChildren(list, "THRUST").size(), 2u);
    const TextNodeList& none = findBlockChildren(list, "other");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(&none, &findBlockChildren({}, "x")); // one empty list for the whole run
}

TEST(SortedVectors, InsertAndMembership) {
    std::vector<uint64_t> v;
    for (const uint64_t x : {5u, 1u, 9u, 5u}) {
        insertSorted(v, x);
    }
    EXPECT_EQ(v, (std::vector<uint64_t>{1, 5, 9}));
    setSortedMembership(v, uint64_t{7}, true);
    setSortedMembership(v, uint64_t{7}, true);
    setSortedMembership(v, uint64_t{1}, false);
    setSortedMembership(v, uint64_t{2}, false);
    EXPECT_EQ(v, (std::vector<uint64_t>{5, 7, 9}));
}

} // namespace
} // namespace kavel
