/*
 * Pins the case-insensitive hashing and the name map built on it: the hash and the key comparison
 * must fold case alike, or a differently cased lookup would miss.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "world/content_readings/class_name_index.h"

namespace kavel {
namespace {

TEST(ClassNameIndex, HashesAndComparesIgnoringAsciiCase) {
    EXPECT_EQ(classNameHash(""), 0x811C9DC5u);
    EXPECT_EQ(classNameHash("a"), 0xE40C292Cu);
    EXPECT_EQ(classNameHash("A"), 0xE40C292Cu);
    EXPECT_EQ(classNameHash("Heavy-Tank"), classNameHash("heavy-tank"));
    // Two spellings of one accented letter in Latin-1 stay distinct.
    EXPECT_NE(classNameHash("\xC9"), classNameHash("\xE9")) << "only ASCII letters fold";

    ClassNameIndex index;
    index.byName.emplace("Heavy-Tank", 4);
    EXPECT_EQ(index.byName.count(std::string_view("HEAVY-tank")), 1u);
    EXPECT_EQ(index.byName.find(std::string_view("heavy-tank"))->second, 4u);
    EXPECT_EQ(index.byName.count(std::string_view("heavy-tan")), 0u);
    // A key that differs only in case is a duplicate, so the entry holding 4 stays.
    EXPECT_FALSE(index.byName.emplace("heavy-TANK", 5).second);
}

} // namespace
} // namespace kavel
