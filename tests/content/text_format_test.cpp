/*
 * Tests parseTextDocument, which reads bare statements, assignments and nested blocks into a tree
 * of nodes, and the containers that go with it. Parser cases compare a one-line picture of the
 * whole tree or the exact error text, and push each limit to its last allowed step and one beyond.
 * The later tests cover SmallStrings, a list of strings that behaves like a vector, and
 * TextNodeList, whose copies share storage until one is edited. Two rules run through them: a
 * failed parse leaves the document alone, and an edit of a copy does not reach the original.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/text_format.h"

namespace kavel {
namespace {

// Error messages read source:line: reason, and the expected ones spell this path out, so changing
// it means changing those strings too.
const std::string kSource = "levels/cave.3dc";

// Returns a view and copies nothing, so the string has to outlive its use. A temporary passed
// straight into a parse call works, because it lives until the end of that full expression;
// keeping the span for a later statement would leave it dangling.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A compact picture of a node tree: line ":" name, then {word} per word, =[value] per value,
// and the children of a block between ( and ); nodes separated by " ; ".
std::string describe(const std::vector<TextNode>& nodes) {
    // For example, obj A [ x = 1 ] gives 1:obj{A}(1:x=[1]). Each value has its own brackets, so [x
    // y] is one value and [x][y] are two. The walk also checks rules that the picture alone would
    // not show.
    std::string text;
    for (const TextNode& node : nodes) {
        if (!text.empty()) {
            text += " ; ";
        }
        text += std::to_string(node.line) + ":" + node.name;
        for (const std::string& word : node.words) {
            text += "{" + word + "}";
        }
        if (node.kind == TextNode::kAssignment) {
            text += "=";
            for (const std::string& value : node.values) {
                text += "[" + value + "]";
            }
        } else if (node.kind == TextNode::kBlock) {
            text += "(" + describe(node.children) + ")";
        } else {
            // Any kind that is neither an assignment nor a block must be bare. A mismatch is
            // reported, but the text is still built and returned.
            EXPECT_EQ(node.kind, TextNode::kBare);
        }
        EXPECT_EQ(node.source, kSource);
        // Values belong to assignments and children to blocks. Leftovers in another kind of node
        // have to be checked here, because the picture prints nothing for them.
        if (node.kind != TextNode::kAssignment) {
            EXPECT_TRUE(node.values.empty());
        }
        if (node.kind != TextNode::kBlock) {
            EXPECT_TRUE(node.children.empty());
        }
    }
    return text;
}

struct ParseCase {
    const char* label;
    // A std::string and not a C string, so that the input can contain NUL bytes.
    std::string input;
    std::string expected;
};

TEST(TextFormat, ParsesStatements) {
    const std::vector<ParseCase> cases = {
        {"empty", "", ""},
        {"only blanks and comments", " \t\v\f\n# note\r\n\r  # x = 1\n", ""},
        {"assignment with two values", "a = 1, 2", "1:a=[1][2]"},
        {"blanks between words kept", "a = x  y", "1:a=[x  y]"},
        {"every blank kind kept", "a = x \t\v\fy z", "1:a=[x \t\v\fy z]"},
        {"quoted words join without their quotes", "a = \"x\"  y\"z\"", "1:a=[x  yz]"},
        {"empty quotes give one empty value", "a = \"\"", "1:a=[]"},
        {"two empty values", "a = \"\",\"\"", "1:a=[][]"},
        {"no blanks needed", "a=1,2", "1:a=[1][2]"},
        {"block with words", "obj A B [ x = 1 ]", "1:obj{A}{B}(1:x=[1])"},
        {"empty block", "obj [ ]", "1:obj()"},
        {"bare statement", "flag on", "1:flag{on}"},
        {"bare statement alone", "flag", "1:flag"},
        {"comment ends a value", "a = x y # z, w", "1:a=[x y]"},
        {"hash inside quotes kept", "a = \"x # y\", z", "1:a=[x # y][z]"},
        {"trailing semicolon kept", "Speed = 1.5;", "1:Speed=[1.5;]"},
        {"case kept", "NaMe WoRd [ KeY = VaLuE ]", "1:NaMe{WoRd}(1:KeY=[VaLuE])"},
        {"semicolon, high and control bytes are word bytes", "a = \xE9t\xE9;\x01", "1:a=[\xE9t\xE9;\x01]"},
        {"statement after a block on the same line", "obj [ x = 1 ] y = 2", "1:obj(1:x=[1]) ; 1:y=[2]"},
        {"closing bracket ends values and bare statements", "obj [ a = 1, 2]\nb [flag on]",
         "1:obj(1:a=[1][2]) ; 2:b(2:flag{on})"},
        {"nested blocks over lines", "obj A [\n  x = 1\n  inner [ flag ]\n]\nafter",
         "1:obj{A}(2:x=[1] ; 3:inner(3:flag)) ; 5:after"},
        {"quoted name and words", "\"a b\" \"c d\" [ ]", "1:a b{c d}()"},
        {"CR LF is one line", "a = 1\r\nb = 2\r\nc", "1:a=[1] ; 2:b=[2] ; 3:c"},
        {"lone CR ends a line", "a = 1\rb = 2\n\rc", "1:a=[1] ; 2:b=[2] ; 4:c"},
        {"NUL inside a comment is not checked", std::string("a = 1 #x\0y\nb", 12), "1:a=[1] ; 2:b"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        ContentDocument doc;
        // Starts with text in it to show that a successful parse clears the error.
        std::string error = "stale";
        // A fatal failure here ends the whole test, so the cases after it do not run.
        ASSERT_TRUE(parseTextDocument(bytesOf(c.input), kSource, doc, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(doc.source, kSource);
        EXPECT_EQ(describe(doc.nodes), c.expected);
    }
}

struct ErrorCase {
    std::string input;
    std::string expected;
};

TEST(TextFormat, ReportsEachFailureWithSourceAndLine) {
    const std::vector<ErrorCase> cases = {
        {std::string("a = \"x\0\"", 8), "levels/cave.3dc:1: NUL in input"},
        {std::string("\na = \"x\0\"", 9), "levels/cave.3dc:2: NUL in input"},
        {std::string("\n\nab\0c", 6), "levels/cave.3dc:3: NUL in input"},
        {"a = \"x\ny\"", "levels/cave.3dc:1: newline in quoted value"},
        {"\r\na = \"x\ry\"", "levels/cave.3dc:2: newline in quoted value"},
        {"a = 1\nb = \"x", "levels/cave.3dc:2: unterminated quoted value"},
        {"obj [\n x = 1", "levels/cave.3dc:2: missing closing ]"},
        {"obj [\n x = 1\n", "levels/cave.3dc:3: missing closing ]"},
        {"a = 1\n]", "levels/cave.3dc:2: unexpected ]"},
        {"obj [ ] ]", "levels/cave.3dc:1: unexpected ]"},
        {"[ a ]", "levels/cave.3dc:1: expected statement name"},
        {"\n= 1", "levels/cave.3dc:2: expected statement name"},
        {"obj [\n, x ]", "levels/cave.3dc:2: expected statement name"},
        {"a b = 1", "levels/cave.3dc:1: assignment name must be one word"},
        {"a =", "levels/cave.3dc:1: expected assignment value"},
        {"a =\nb = 2", "levels/cave.3dc:1: expected assignment value"},
        {"a = 1,\n", "levels/cave.3dc:1: expected assignment value"},
        {"a = 1, , 2", "levels/cave.3dc:1: expected assignment value"},
        {"a = # no value", "levels/cave.3dc:1: expected assignment value"},
        {"a = 1 [ b ]", "levels/cave.3dc:1: unexpected token after assignment value"},
        {"\r\n\ra = 1 = 2", "levels/cave.3dc:3: unexpected token after assignment value"},
        {"flag on, off", "levels/cave.3dc:1: unexpected token after bare statement"},
        {"flag,", "levels/cave.3dc:1: unexpected token after bare statement"},
        // Line counting: CR LF once, a lone CR and a lone LF each once.
        {"\r\n\r\n]", "levels/cave.3dc:3: unexpected ]"},
        {"\r\r]", "levels/cave.3dc:3: unexpected ]"},
        {"\n\r]", "levels/cave.3dc:3: unexpected ]"},
        {"\n\r\n]", "levels/cave.3dc:3: unexpected ]"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.input);
        ContentDocument doc;
        std::string error;
        EXPECT_FALSE(parseTextDocument(bytesOf(c.input), kSource, doc, error));
        // The whole message is compared, so a change of wording breaks these cases even when the
        // failure itself is still detected.
        EXPECT_EQ(error, c.expected);
    }
}

TEST(TextFormat, FailureLeavesDocumentUntouched) {
    ContentDocument doc;
    std::string error;
    const std::string good = "keep = 1";
    ASSERT_TRUE(parseTextDocument(bytesOf(good), "old.3dc", doc, error));
    // Two complete statements come before the unclosed block, so a parser that stored nodes as it
    // went would already have replaced the old ones.
    const std::string bad = "a = 1\nb = 2\nobj [";
    EXPECT_FALSE(parseTextDocument(bytesOf(bad), kSource, doc, error));
    EXPECT_EQ(error, "levels/cave.3dc:3: missing closing ]");
    EXPECT_EQ(doc.source, "old.3dc");
    ASSERT_EQ(doc.nodes.size(), 1u);
    EXPECT_EQ(doc.nodes[0].name, "keep");
}

// Opens block i on line i + 1 and puts leaf inside the innermost one, so line numbers follow from
// the depth. A depth of 2 gives five lines: b0 [, b1 [, leaf = 1, and two closing brackets.
std::string nestedBlocks(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "b" + std::to_string(i) + " [\n";
    }
    text += "leaf = 1\n";
    for (int i = 0; i < depth; ++i) {
        text += "]\n";
    }
    return text;
}

TEST(TextFormat, NestingLimit) {
    ContentDocument doc;
    std::string error;
    const std::string deepest = nestedBlocks(kTextMaxDepth);
    ASSERT_TRUE(parseTextDocument(bytesOf(deepest), kSource, doc, error)) << error;
    const TextNode* node = &doc.nodes.at(0);
    for (int i = 1; i < kTextMaxDepth; ++i) {
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
        EXPECT_EQ(node->line, static_cast<uint64_t>(i + 1));
    }
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_EQ(node->children[0].name, "leaf");

    // The 65th "[" is on line 65.
    EXPECT_FALSE(parseTextDocument(bytesOf(nestedBlocks(kTextMaxDepth + 1)), kSource, doc, error));
    EXPECT_EQ(error, "levels/cave.3dc:65: block nesting exceeds 64");
}

TEST(TextFormat, SizeLimit) {
    // Comment lines: many lines, few tokens.
    std::string text;
    // The extra byte is room for the newline added at the end, so the large buffer need not be
    // reallocated.
    text.reserve(kTextMaxInputBytes + 1);
    // Each line is 1 + 1022 + 1 = 1024 bytes, which divides 16 MiB, so the loop stops exactly at
    // the limit, after 16384 lines.
    const std::string line = "#" + std::string(1022, 'x') + "\n";
    while (text.size() < kTextMaxInputBytes) {
        text += line;
    }
    ASSERT_EQ(text.size(), kTextMaxInputBytes);
    text.replace(text.size() - 4, 4, "\na=1");

    ContentDocument doc;
    std::string error;
    ASSERT_TRUE(parseTextDocument(bytesOf(text), kSource, doc, error)) << error;
    ASSERT_EQ(doc.nodes.size(), 1u);
    EXPECT_EQ(doc.nodes[0].line, kTextMaxInputBytes / 1024 + 1);

    text += "\n";
    EXPECT_FALSE(parseTextDocument(bytesOf(text), kSource, doc, error));
    EXPECT_EQ(error, "levels/cave.3dc:1: input exceeds 16 MiB limit");
}

TEST(TextFormat, TokenLimit) {
    // "a\n" is two tokens, so this is exactly the limit; the end token is not counted.
    std::string text;
    for (size_t i = 0; i < kTextMaxTokens / 2; ++i) {
        text += "a\n";
    }
    ContentDocument doc;
    std::string error;
    ASSERT_TRUE(parseTextDocument(bytesOf(text), kSource, doc, error)) << error;
    EXPECT_EQ(doc.nodes.size(), kTextMaxTokens / 2);

    // Anything after the last allowed token counts, blanks and comments included.
    const std::string lineAfter = std::to_string(kTextMaxTokens / 2 + 1);
    for (const char* tail : {"b", " ", "# note", "\n"}) {
        SCOPED_TRACE(tail);
        EXPECT_FALSE(parseTextDocument(bytesOf(text + tail), kSource, doc, error));
        EXPECT_EQ(error, "levels/cave.3dc:" + lineAfter + ": token limit exceeded");
    }
}

// Every string a node keeps, a name, a word or a whole value (its words and the blanks between
// them), is at most the longest a save stores: exactly that is read, a byte more fails on its line.
TEST(TextFormat, StringLimit) {
    const std::string full(kTextMaxStringBytes, 'n');
    const std::string over = full + "n";
    // Two words joined by a blank measure the limit on a whole value: 524288 + 1 + 524287 is
    // exactly 1 MiB, and with the second half uncut it is one byte over. Each word alone is far
    // below the limit, so the sum is what must be checked.
    const std::string half(kTextMaxStringBytes / 2, 'w');
    struct Case {
        const char* label;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"name", "a=1\n" + full + "\n", true},
        {"long name", "a=1\n" + over + "\n", false},
        {"word", "a=1\nadd " + full + " [ ]\n", true},
        {"long word", "a=1\nadd " + over + " [ ]\n", false},
        {"quoted value", "a=1\nNote = \"" + full + "\"\n", true},
        {"long quoted value", "a=1\nNote = \"" + over + "\"\n", false},
        {"value of words", "a=1\nNote = " + half + " " + half.substr(1) + "\n", true},
        {"long value of words", "a=1\nNote = " + half + " " + half + "\n", false},
        {"second value", "a=1\nNote = x, " + over + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ContentDocument doc;
        std::string error;
        EXPECT_EQ(parseTextDocument(bytesOf(c.text), kSource, doc, error), c.ok);
        EXPECT_EQ(error, c.ok ? "" : "levels/cave.3dc:2: string exceeds 1 MiB limit");
        if (c.ok) {
            ASSERT_EQ(doc.nodes.size(), 2u);
            const TextNode& node = doc.nodes[1];
            // The long string may be the name, the first word or the last value, so the largest of
            // the three is measured. Words and values can be empty, hence the guards before [0]
            // and back().
            const size_t longest = std::max({node.name.size(), node.words.empty() ? 0 : node.words[0].size(),
                                             node.values.empty() ? 0 : node.values.back().size()});
            EXPECT_EQ(longest, kTextMaxStringBytes);
        }
    }
}

TEST(TextFormat, EveryNodeOfADocumentSharesOneSource) {
    ContentDocument doc;
    std::string error;
    ASSERT_TRUE(parseTextDocument(bytesOf("a\nb [ c = 1, 2 ]\nd e f\n"), kSource, doc, error)) << error;
    ASSERT_EQ(doc.nodes.size(), 3u);
    // Pointers are compared here, not text: separate strings with equal text would satisfy
    // describe but fail this test.
    const auto& block = doc.nodes[0].source.shared();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(doc.nodes[1].source.shared(), block);
    EXPECT_EQ(doc.nodes[1].children.at(0).source.shared(), block);
    EXPECT_EQ(doc.nodes[2].source.shared(), block);

    // A copy shares the text but nothing it could change.
    TextNode copy = doc.nodes[1];
    // The writes reach the copy at three places: its source, an existing value of its child and a
    // newly added value. The original must show none of them.
    copy.source = "other.3dc";
    copy.children[0].values[0] = "9";
    copy.children[0].values.push_back("3");
    EXPECT_EQ(doc.nodes[1].source, kSource);
    EXPECT_EQ(doc.nodes[1].children[0].values, (std::vector<std::string>{"1", "2"}));
}

TEST(SmallStrings, HoldsAnyLengthAndCopiesApart) {
    const std::string longWord(40, 'w');
    // Lengths 0 to 4 cover the empty list and its first growth. Even positions get a string of
    // more than 40 bytes, longer than common std::string implementations keep inside the object,
    // and odd positions a short one, so both forms are copied and moved.
    for (size_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::string> expected;
        SmallStrings list;
        for (size_t i = 0; i < n; ++i) {
            expected.push_back(i % 2 == 0 ? longWord + std::to_string(i) : std::to_string(i));
            list.push_back(expected.back());
        }
        ASSERT_EQ(list, expected);
        ASSERT_EQ(list.size(), n);
        ASSERT_EQ(list.empty(), n == 0);
        // The span is a view into the list, so this also shows that the elements lie in one
        // contiguous run.
        const std::span<const std::string> view = list;
        EXPECT_TRUE(std::equal(view.begin(), view.end(), expected.begin(), expected.end()));
        EXPECT_EQ(list, SmallStrings(expected));

        SmallStrings copy = list;
        copy.emplace_back("extra");
        // With n at 0 the front is also the back, so changing it would break the check for extra
        // below.
        if (n > 0) {
            copy.front() = "changed";
        }
        EXPECT_EQ(list, expected);
        EXPECT_EQ(copy.size(), n + 1);
        EXPECT_EQ(copy.back(), "extra");

        // Starts with three elements, so over the loop assignment replaces a longer, an equal and
        // a shorter list, and nothing of the old contents may remain.
        SmallStrings assigned{"x", "y", "z"};
        assigned = list;
        EXPECT_EQ(assigned, expected);

        SmallStrings moved = std::move(copy);
        EXPECT_EQ(moved.size(), n + 1);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from list is empty
        // A moved-from list must also be usable again, starting from empty.
        copy.push_back("again");
        EXPECT_EQ(copy, (std::vector<std::string>{"again"}));

        list.clear();
        EXPECT_TRUE(list.empty());
        list.push_back("after");
        EXPECT_EQ(list, (std::vector<std::string>{"after"}));
    }
    // An element appended to its own list, as the list grows.
    SmallStrings self{std::string(40, 's')};
    // The argument refers to an element inside the list, so push_back must secure its text before
    // growth moves or frees the old storage.
    self.push_back(self.front());
    self.push_back(self.back());
    EXPECT_EQ(self, std::vector<std::string>(3, std::string(40, 's')));
    // One list is a prefix of the other, so the lengths have to be compared too; the next line has
    // equal lengths and different text.
    EXPECT_NE(SmallStrings({"a"}), SmallStrings({"a", "b"}));
    EXPECT_NE(SmallStrings({"a"}), SmallStrings({"b"}));
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// The names of a list's statements, in order.
std::vector<std::string> namesOf(const TextNodeList& list) {
    std::vector<std::string> names;
    for (const TextNode& node : list) {
        names.push_back(node.name);
    }
    return names;
}

// Sets only the name and leaves the rest at its defaults, since the list tests tell nodes apart by
// name or by handle.
TextNode named(const std::string& name) {
    TextNode node;
    node.name = name;
    return node;
}

// Every edit of a list, at sizes around the edges of its nodes (one leaf, two levels, three),
// applied alike to a list and to a plain vector; a copy made before the edits keeps what it held.
TEST(TextNodeList, EditsMatchAVectorAndLeaveCopiesAsTheyWere) {
    // The sizes lie on both sides of 32 and of 32 * 32 = 1024, and 40000 is above 32 * 32 * 32 =
    // 32768. From size 0 the edits go from first alone to inserted and first, then to inserted
    // alone, then to nothing, hence the checks for an empty model below.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{1024}, size_t{1025},
                              size_t{40000}}) {
        SCOPED_TRACE(size);
        TextNodeList list;
        std::vector<std::string> model;
        for (size_t i = 0; i < size; ++i) {
            list.push_back(named("n" + std::to_string(i)));
            model.push_back("n" + std::to_string(i));
        }
        ASSERT_EQ(namesOf(list), model);
        // Taken before the edits and compared twice below, so an edit that wrote into shared
        // storage would show.
        const TextNodeList before = list;
        const std::vector<std::string> beforeModel = model;

        list.push_back(named("tail"));
        model.push_back("tail");
        list[model.size() / 2].name = "middle";
        model[model.size() / 2] = "middle";
        // Replaces the whole statement through its handle, whereas the edit before it changes a
        // name in place.
        list.setHandle(0, TextNodeHandle::make(named("first")));
        model[0] = "first";
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(model.size() / 3), named("inserted"));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 3), "inserted");
        // After the insert there are at least two elements, even from size 0, so begin() + 1 is
        // valid.
        list.erase(list.begin() + 1);
        model.erase(model.begin() + 1);
        // Both removals happen inside the expectation, so dropping the check would drop the edit
        // as well. From size 31 they remove n7, n17 and n27.
        EXPECT_EQ(list.eraseIf([](const TextNode& node) { return node.name.ends_with('7'); }),
                  static_cast<size_t>(std::erase_if(model, [](const std::string& name) { return name.ends_with('7'); })));
        list.pop_back();
        model.pop_back();
        EXPECT_EQ(namesOf(list), model);
        EXPECT_EQ(list.size(), model.size());
        if (!model.empty()) {
            EXPECT_EQ(list.back().name, model.back());
            EXPECT_EQ(std::as_const(list).rbegin()->name, model.back());
        }
        EXPECT_EQ(namesOf(before), beforeModel);

        if (!model.empty()) {
            // A null handle leaves an empty slot in the list, which has to be dropped before names
            // are read again. The call that drops it returns the number removed.
            list.setHandle(0, nullptr);
            EXPECT_EQ(list.dropEmptyHandles(), 1u);
            model.erase(model.begin());
        }
        // Grows by default nodes, whose empty names match the empty strings added to the model.
        list.resize(model.size() + 2);
        model.resize(model.size() + 2);
        EXPECT_EQ(namesOf(list), model);
        EXPECT_EQ(namesOf(before), beforeModel);
    }
}

// A copy of a long list costs a reference; an edit of the copy copies the nodes on the edited
// element's path, not the list, and the statements stay shared until one is changed.
TEST(TextNodeList, CopiesShareTheirNodesAndEditsCopyOnlyTheirPath) {
    TextNodeList list;
    for (size_t i = 0; i < 100000; ++i) {
        list.push_back(named("n" + std::to_string(i)));
    }
    // Nothing is shared yet, so an edit would copy no nodes; the copy made next is what gives it a
    // cost.
    EXPECT_EQ(list.editBytes(0), 0u);
    TextNodeList copy = list;
    EXPECT_EQ(copy.handle(500), list.handle(500));
    EXPECT_GT(copy.editBytes(70000), 0u);
    // With 8-byte pointers the bound is 4 * (16 + 256) = 1088 bytes, against 800000 for 100000
    // pointers copied whole. Four levels of 32 are enough for this size, while three reach only
    // 32768. The costs are asked for before the edits, because an edit makes its path the copy's
    // own. Passing size() asks about an append.
    EXPECT_LE(copy.editBytes(70000), 4u * (16 + 32 * sizeof(void*)));
    EXPECT_LE(copy.editBytes(copy.size()), 4u * (16 + 32 * sizeof(void*)));
    copy.setHandle(70000, TextNodeHandle::make(named("changed")));
    copy.push_back(named("appended"));
    EXPECT_EQ(list[70000].name, "n70000");
    EXPECT_EQ(copy[70000].name, "changed");
    EXPECT_EQ(list.size(), 100000u);
    EXPECT_EQ(copy.back().name, "appended");
    // 70000 and 70001 fall in the same group of 32, from 69984 to 70015. The neighbour's handle
    // still points to the same statement, so changing one element does not clone those beside it.
    EXPECT_EQ(copy.handle(70001), list.handle(70001));

    // Mutable access makes a shared statement the list's own.
    copy[3].name = "own";
    // The original is read as const, so that the read is not itself a mutable access.
    EXPECT_EQ(std::as_const(list)[3].name, "n3");
    // A count of 1 shows that element 3 is now a statement held by copy alone, while element 4 was
    // not touched and stays shared.
    EXPECT_EQ(copy.handle(3).use_count(), 1);
    EXPECT_EQ(copy.handle(4), list.handle(4));
}

} // namespace
} // namespace kavel
