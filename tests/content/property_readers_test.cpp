/*
 * Property lookups run here on small statement lists, built either by parsing text or by hand when
 * a value must reach the reader unparsed. The named readers take the last top-level statement of a
 * name, ignoring ASCII case, and give the caller's default when its value is absent or malformed.
 * Type lookup goes the other way and takes the first match. The last tests cover shared lists:
 * null stands for one common empty list, and a list is copied before a write only while another
 * owner holds it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/property_readers.h"
#include "content/text_format.h"

namespace kavel {
namespace {

// A parse failure is only recorded, so the calling test goes on with whatever nodes came out. The
// nodes are returned by value because the document ends with this function.
TextNodeList parse(const std::string& text) {
    ContentDocument doc;
    std::string error;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_TRUE(parseTextDocument(bytes, "test.3dc", doc, error)) << error;
    return doc.nodes;
}

// Builds the assignment without the parser, so an empty value, a leading space, a second semicolon
// or an embedded NUL reaches the reader exactly as the case gives it.
TextNodeList oneValue(const std::string& name, const std::string& value) {
    TextNode node;
    node.kind = TextNode::kAssignment;
    node.name = name;
    node.values = {value};
    return {node};
}

TEST(PropertyReaders, NamesMatchIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(namesEqualIgnoringCase("Sub-Type", "sub-type"));
    EXPECT_TRUE(namesEqualIgnoringCase("", ""));
    EXPECT_FALSE(namesEqualIgnoringCase("speed", "speeds"));
    EXPECT_FALSE(namesEqualIgnoringCase("a", "b"));
    // Latin-1 letters are not folded.
    EXPECT_FALSE(namesEqualIgnoringCase("\xC9t\xC9", "\xE9t\xE9"));
    // '@' and '`' sit next to the letter ranges and stay distinct.
    EXPECT_FALSE(namesEqualIgnoringCase("@", "`"));
}

TEST(PropertyReaders, LastStatementOfANameWins) {
    const TextNodeList list = parse("speed = 1\nSPEED = 2, 3\nother = 4");
    for (const char* name : {"speed", "Speed", "SPEED"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(propertyValueOr(list, name, "x"), "2");
        const TextNode* node = findLastNode(list, name);
        // Stops the test here on null, since the next line dereferences the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->line, 2u);
    }
    EXPECT_EQ(propertyValueOr(list, "absent", "fallback"), "fallback");
    EXPECT_EQ(findLastNode(list, "absent"), nullptr);
    EXPECT_EQ(findLastNode({}, "speed"), nullptr);

    // A later statement without values hides the earlier assignment.
    EXPECT_EQ(propertyValueOr(parse("speed = 1\nspeed"), "speed", "fb"), "fb");
    // The last top-level "speed" is the block, which has no value of its own. The 3 inside belongs
    // to a child statement, so neither it nor the earlier 1 is returned.
    EXPECT_EQ(propertyValueOr(parse("speed = 1\nspeed [ speed = 3 ]"), "speed", "fb"), "fb");
    // Only top-level statements count.
    EXPECT_EQ(propertyValueOr(parse("obj [ speed = 1 ]"), "speed", "fb"), "fb");
    // Any kind is found.
    const TextNodeList bare = parse("flag on");
    ASSERT_NE(findLastNode(bare, "FLAG"), nullptr);
    EXPECT_EQ(findLastNode(bare, "FLAG")->words, std::vector<std::string>{"on"});
}

TEST(PropertyReaders, ReadsBooleans) {
    struct Case {
        const char* value;
        int expected; // -1 means the default
    };
    // One trailing semicolon is dropped before the word is compared, so "1;" reads as 1, while
    // "yes;;" still ends in a semicolon and gives the default. Spaces are not trimmed on either
    // side.
    const Case cases[] = {
        {"Yes;", 1}, {"yes", 1}, {"TRUE", 1}, {"1", 1},  {"1;", 1},     {"0;", 0},    {"no", 0},     {"False;", 0},
        {"on", -1},  {"2", -1},  {"", -1},    {";", -1}, {"yes;;", -1}, {" yes", -1}, {"yes ;", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TextNodeList list = oneValue("Flag", c.value);
        // Each value is read with both defaults, because one alone proves little: "on" with
        // default false gives the same result as a real "no".
        EXPECT_EQ(readPropertyBool(list, "flag", false), c.expected == -1 ? false : c.expected == 1);
        EXPECT_EQ(readPropertyBool(list, "flag", true), c.expected == -1 ? true : c.expected == 1);
    }
    EXPECT_TRUE(readPropertyBool({}, "flag", true));
    EXPECT_FALSE(readPropertyBool({}, "flag", false));
    // The bare "flag" is the last statement and has no value, so the default true comes back and
    // not the earlier "no".
    EXPECT_TRUE(readPropertyBool(parse("flag = no\nflag"), "flag", true));
}

TEST(PropertyReaders, ReadsFloats) {
    struct Case {
        std::string value;
        float expected; // NaN means the default
    };
    const float fallback = 7.25f;
    const float useDefault = std::nanf("");
    // As with booleans, a single trailing semicolon is allowed. Leading blanks pass, but anything
    // else left after the number gives the default, even the NUL in the last row, which the
    // explicit length 4 keeps. Hexadecimal is accepted: 0x1.8p1 is 1.5 * 2 = 3. 3e38 still fits a
    // float, while 1e99 does not and gives the default, as do infinities and NaN.
    const std::vector<Case> cases = {
        {"1.5;", 1.5f},
        {"1.5", 1.5f},
        {" \t1.5", 1.5f},
        {"+2", 2.0f},
        {"-3e2", -300.0f},
        {".5", 0.5f},
        {"0x1.8p1", 3.0f},
        {"3e38", 3e38f},
        {"1.5 ;", useDefault},
        {"1.5x", useDefault},
        {"1.5;;", useDefault},
        {"inf", useDefault},
        {"-Infinity", useDefault},
        {"nan", useDefault},
        {"1e99", useDefault},
        {"", useDefault},
        {";", useDefault},
        {"x", useDefault},
        {std::string("1.5\0", 4), useDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float read = readPropertyFloat(oneValue("Speed", c.value), "SPEED", fallback);
        // NaN never equals itself, so the marker has to be tested with isnan and not by
        // comparison.
        EXPECT_EQ(read, std::isnan(c.expected) ? fallback : c.expected);
    }
    // -0 compares equal to 0, so only signbit shows that the sign survived.
    const float negativeZero = readPropertyFloat(oneValue("z", "-0"), "z", 1.0f);
    EXPECT_EQ(negativeZero, 0.0f);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_EQ(readPropertyFloat({}, "speed", fallback), fallback);
    EXPECT_EQ(readPropertyFloat(parse("speed = 2\nspeed [ ]"), "speed", fallback), fallback);
}

TEST(PropertyReaders, FindsTypeStatementsByTheirFirstWord) {
    const TextNodeList list = parse("type = enemy\nTYPE Enemy first\ntype enemy second\nType Boss [ ]\ntype");
    const TextNode* enemy = findTypeNode(list, "enemy");
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->line, 2u);
    const TextNode* boss = findTypeNode(list, "boss");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->kind, TextNode::kBlock);

    // Near misses, one rule each: an assignment, the word in second place, a longer keyword, a
    // longer word, and a statement nested in a block.
    EXPECT_EQ(findTypeNode(parse("type = enemy"), "enemy"), nullptr);
    EXPECT_EQ(findTypeNode(parse("type foe enemy"), "enemy"), nullptr);
    EXPECT_EQ(findTypeNode(parse("types enemy"), "enemy"), nullptr);
    EXPECT_EQ(findTypeNode(parse("type enemies"), "enemy"), nullptr);
    EXPECT_EQ(findTypeNode(parse("obj [ type enemy ]"), "enemy"), nullptr);
}

TEST(PropertyReaders, ReadsSubType) {
    struct Case {
        const char* list;
        const char* path;
        const char* expected;
    };
    // A Sub-type value wins and is lowercased. Without one, the result is the lowercased folder
    // directly above the file, with either slash as separator: "Cave\FOES\Spider.3DO" gives
    // "foes". In "a//b.3do" the part between the last two slashes is empty, so the result is
    // empty. A later Sub-type without a value hides the earlier one and brings back the folder.
    const Case cases[] = {
        {"", "cave/foes/spider.3do", "foes"},
        {"", "foes/spider.3do", "foes"},
        {"", "spider.3do", ""},
        {"", "/spider.3do", ""},
        {"", "", ""},
        {"", "Cave\\FOES\\Spider.3DO", "foes"},
        {"", "a//b.3do", ""},
        {"Sub-type = Boss", "cave/foes/spider.3do", "boss"},
        {"SUB-TYPE = Boss Two", "x.3do", "boss two"},
        {"Sub-type = Boss\nSub-type", "cave/foes/spider.3do", "foes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " | " + c.path);
        EXPECT_EQ(readSubType(parse(c.list), c.path), c.expected);
    }
}

TEST(PropertyReaders, SharedListsAndTheEmptyList) {
    const SharedTextNodes none;
    const TextNodeList& empty = textNodesOrEmpty(none);
    EXPECT_TRUE(empty.empty());
    // Every null list must yield the same empty object, not a temporary. Iterators can only be
    // compared within one container, and the end check below relies on that.
    EXPECT_EQ(&textNodesOrEmpty(SharedTextNodes()), &empty);
    EXPECT_EQ(propertyNodesEnd(none), empty.end());

    const SharedTextNodes held = std::make_shared<TextNodeList>(parse("a = 1"));
    EXPECT_EQ(&textNodesOrEmpty(held), held.get());
    EXPECT_EQ(propertyNodesEnd(held), held->cend());
}

TEST(PropertyReaders, UnshareCopiesOnlyWhenShared) {
    SharedTextNodes first = std::make_shared<TextNodeList>(parse("a = 1\nobj [ b = 2 ]"));
    SharedTextNodes second = first;
    const TextNodeList* original = first.get();

    // With two owners, "first" is moved to a copy and the original is left to "second" alone,
    // hence its use count of 1.
    TextNodeList& mine = unshareTextNodes(first);
    EXPECT_NE(&mine, original);
    EXPECT_EQ(first.get(), &mine);
    EXPECT_EQ(second.get(), original);
    EXPECT_EQ(second.use_count(), 1);
    mine[0].values[0] = "changed";
    // Writing inside the nested block shows that the copy reaches the children and not just the
    // top level.
    mine[1].children[0].values[0] = "changed too";
    EXPECT_EQ((*second)[0].values[0], "1");
    EXPECT_EQ((*second)[1].children[0].values[0], "2");

    // Sole owner: no copy.
    EXPECT_EQ(&unshareTextNodes(second), original);
    EXPECT_EQ(&unshareTextNodes(first), &mine);

    // A null pointer is given a new empty list that it then owns, so callers can write through the
    // reference without a check.
    SharedTextNodes null;
    TextNodeList& fresh = unshareTextNodes(null);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null.get(), &fresh);
    EXPECT_TRUE(fresh.empty());
}

} // namespace
} // namespace kavel
