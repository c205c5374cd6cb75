/*
 * Pins down how parsed statements become typed values: integers, floats, positions, flags, GAF
 * references, behaviour lists and content paths. Nodes are built in memory and stamped with a file
 * and line by at(), then passed to a reader, and thrownBy() turns a refusal into its message for
 * an exact comparison. Readers that blame a statement prefix the message with its source and line,
 * while path errors quote the path instead. When a statement occurs twice the later one wins, and
 * a single trailing semicolon on a value is tolerated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_values.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

// Takes the node by value, so a freshly built one can be stamped in place. The defaults are what
// produce the "LEVEL/THING.3DC:7: " prefix expected throughout these tests.
TextNode at(TextNode node, const char* source = "LEVEL/THING.3DC", uint64_t line = 7) {
    node.source = source;
    node.line = line;
    return node;
}

// The message of the exception a call throws, or "" when it returns.
template <typename Call> std::string thrownBy(Call&& call) {
    // Only runtime_error and its subclasses are turned into text; another exception type escapes
    // and fails the test. A call that wrongly succeeds yields "", which then differs from the
    // expected message.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(ContentValues, RaiseAtPlacesTheMessage) {
    const TextNode node = at(textBare("x"), "CAVE/T1.3DO", 42);
    EXPECT_EQ(thrownBy([&] { raiseAt(node, "boom"); }), "CAVE/T1.3DO:42: boom");
}

TEST(ContentValues, NodeNameIsLowerCasesOnlyTheStatement) {
    EXPECT_TRUE(nodeNameIs(textBare("Derived-From"), "derived-from"));
    // The name being looked for must already be lower case. Only the statement's name is folded,
    // so a capital in the second argument can never match.
    EXPECT_FALSE(nodeNameIs(textBare("derived-from"), "Derived-From"));
    EXPECT_FALSE(nodeNameIs(textBare("name"), "names"));
}

TEST(ContentValues, RequireNodeTakesTheLastOrReportsAtContext) {
    const TextNodeList list = {at(textAssign("id", {"1"})), at(textAssign("ID", {"2"}))};
    // Comparing addresses proves that the result refers into the list itself, so it is valid only
    // as long as the list is. "ID" matches "id" and wins by coming later.
    EXPECT_EQ(&requireNode(list, "id", list[0]), &list[1]);
    const TextNode context = at(textBlock("create-path", {}, {}), "L/L.3DP", 3);
    // With no statement to blame, the error is placed at the context node, here the enclosing
    // block.
    EXPECT_EQ(thrownBy([&] { requireNode(list, "count", context); }), "L/L.3DP:3: missing count");
}

TEST(ContentValues, ScalarValueForms) {
    EXPECT_EQ(scalarValue(textAssign("a", {"x", "y z"})), "x y z");
    EXPECT_EQ(scalarValue(textAssign("a", {})), "");
    // A block counts as a scalar when it holds exactly one bare statement. That statement's name
    // is the first word and its values follow, so "A" with "B" and "C" reads as "A B C".
    EXPECT_EQ(scalarValue(textBlock("a", {}, {textBare("A", {"B", "C"})})), "A B C");
    EXPECT_EQ(scalarValue(textBlock("a", {}, {textBare("Only")})), "Only");
    // The refused shapes are a bare statement, an empty block, a block with two children and a
    // block whose child is an assignment. The message keeps the name's original capitals.
    for (const TextNode& bad :
         {textBare("Speed", {"1"}), textBlock("Speed", {}, {}), textBlock("Speed", {}, {textBare("a"), textBare("b")}),
          textBlock("Speed", {}, {textAssign("a", {"1"})})}) {
        EXPECT_EQ(thrownBy([&] { scalarValue(at(bad)); }), "LEVEL/THING.3DC:7: expected scalar value for Speed");
    }
}

TEST(ContentValues, Integers) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
        // Differs from the input only where a semicolon was removed first, because the error
        // quotes the text that was actually parsed.
        const char* shownText;
    };
    // One semicolon is dropped before parsing, so "42;" gives 42 while "42;;" still has "42;" left
    // and fails. The limits are those of int32_t: 2147483647 passes and one more is refused rather
    // than wrapped. A plus sign, a hex prefix or a second number is refused as well, since the
    // whole text must be a plain decimal number.
    const Case cases[] = {
        {"42", 42, nullptr},
        {"42;", 42, nullptr},
        {"42;;", std::nullopt, "42;"},
        {"-0", 0, nullptr},
        {"2147483647", 2147483647, nullptr},
        {"2147483648", std::nullopt, "2147483648"},
        {"-2147483648", INT32_MIN, nullptr},
        {"-2147483649", std::nullopt, "-2147483649"},
        {"99999999999999999999999", std::nullopt, "99999999999999999999999"},
        {"+1", std::nullopt, "+1"},
        {"0x10", std::nullopt, "0x10"},
        {"1 2", std::nullopt, "1 2"},
        {"-", std::nullopt, "-"},
        {"", std::nullopt, ""},
        {";", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const TextNode node = at(textAssign("count", {c.text}));
        if (c.expected) {
            EXPECT_EQ(readContentInt(node), *c.expected) << c.text;
        } else {
            EXPECT_EQ(thrownBy([&] { readContentInt(node); }),
                      std::string("LEVEL/THING.3DC:7: invalid integer: ") + c.shownText)
                << c.text;
        }
    }
}

TEST(ContentValues, FiniteFloats) {
    const TextNode node = at(textBare("point"));
    EXPECT_EQ(readContentFloat("1.5", node), 1.5f);
    EXPECT_EQ(readContentFloat("1.5;", node), 1.5f);
    EXPECT_EQ(readContentFloat("-2.5e2", node), -250.0f);
    EXPECT_EQ(readContentFloat("3", node), 3.0f);
    // Tests the sign bit because -0 and 0 compare equal, so EXPECT_EQ could not tell that the sign
    // was kept.
    EXPECT_TRUE(std::signbit(readContentFloat("-0", node)));
    // A subnormal is still a float; only a value that would round to zero is out of range.
    EXPECT_GT(readContentFloat("1e-40", node), 0.0f);
    // 1e39 is above the largest float, about 3.4e38, and 1e-50 is below the smallest subnormal,
    // about 1.4e-45, so it would become zero. Leading spaces, plus signs and hex are not accepted
    // either.
    for (const char* bad : {"inf", "nan", "1e39", "1e-50", "1.5;;", "1.5x", " 1", "", "+1", "0x1p3"}) {
        std::string shown = bad;
        // Mirrors the reader, which strips one semicolon before quoting: "1.5;;" is reported as
        // "1.5;".
        if (!shown.empty() && shown.back() == ';') {
            shown.pop_back();
        }
        EXPECT_EQ(thrownBy([&] { readContentFloat(bad, node); }), "LEVEL/THING.3DC:7: invalid finite number: " + shown)
            << bad;
    }
}

TEST(ContentValues, Positions) {
    const ContentPosition plain = readPosition(at(textAssign("position", {"10", "-20.5"})));
    // A comma standing as a value of its own between the coordinates is ignored, so both spellings
    // give the same position.
    const ContentPosition withComma = readPosition(at(textAssign("position", {"10", ",", "-20.5"})));
    EXPECT_EQ(plain.x, 10.0f);
    EXPECT_EQ(plain.y, -20.5f);
    EXPECT_EQ(withComma.x, plain.x);
    EXPECT_EQ(withComma.y, plain.y);
    // The number of values is judged before their text: "1" followed by two commas is reported as
    // a wrong count, not as an unreadable number.
    for (const std::vector<std::string>& values :
         {std::vector<std::string>{"1", "2", "3"}, {"1"}, {}, {"1", ",", ","}}) {
        EXPECT_EQ(thrownBy([&] { readPosition(at(textAssign("position", values))); }),
                  "LEVEL/THING.3DC:7: expected two coordinates");
    }
    // Here the count is right, so the float reader's own error comes through.
    EXPECT_EQ(thrownBy([&] {
                  readPosition(at(textAssign("position", {"1", "y"})));
              }),
              "LEVEL/THING.3DC:7: invalid finite number: y");
}

TEST(ContentValues, BooleansAndFlags) {
    // Mixes the accepted forms: capitals in names and values, a trailing semicolon, and a one-word
    // block in place of an assignment.
    const TextNodeList list = {at(textAssign("Invisible", {"YES"})), at(textAssign("is-detail", {"0;"})),
                               at(textBlock("Managed", {}, {textBare("True")})), at(textAssign("use-inertia", {"no"}))};
    const ContentFlags flags = readContentFlags(list);
    EXPECT_EQ(flags.invisible, std::optional<bool>(true));
    EXPECT_EQ(flags.isDetail, std::optional<bool>(false));
    EXPECT_EQ(flags.managed, std::optional<bool>(true));
    EXPECT_EQ(flags.useInertia, std::optional<bool>(false));
    // Not mentioned is not the same as false.
    EXPECT_FALSE(flags.inGround.has_value());
    EXPECT_FALSE(flags.overWater.has_value());
    EXPECT_FALSE(flags.zShadow.has_value());

    // A statement that is absent leaves the output as it was, so a value set earlier survives.
    // Resetting it here would lose the difference between unset and false.
    std::optional<bool> untouched = true;
    readContentBool(list, "over-water", untouched);
    EXPECT_EQ(untouched, std::optional<bool>(true));

    // The error names the flag as the file spelled it and omits the bad value. "yes;;" fails
    // because only one semicolon is removed.
    for (const char* bad : {"on", "2", "yes;;", ""}) {
        const TextNodeList badList = {at(textAssign("Z-Shadow", {bad}))};
        EXPECT_EQ(thrownBy([&] { readContentFlags(badList); }), "LEVEL/THING.3DC:7: invalid boolean for Z-Shadow")
            << bad;
    }
}

TEST(ContentValues, GafReferencesResolveBesideTheNamingFile) {
    // The two statements carry different sources, and the one holding the name decides the folder:
    // COMMON/ plus DATA/ plus the name, with the backslash turned into a slash.
    const TextNodeList shared = {at(textAssign("gaf-name", {"foes\\cop.gaf"}), "COMMON/THING.3DC"),
                                 at(textAssign("gaf-index", {"3"}))};
    const GafSequenceRef ref = readGafRef(shared, "gaf-name", "gaf-index");
    EXPECT_EQ(ref.path, "COMMON/DATA/foes/cop.gaf");
    EXPECT_EQ(ref.sequence, 3);

    const TextNodeList placed = {at(textAssign("gaf-name", {"x.gaf"}), "CAVE/T1.3DO")};
    EXPECT_EQ(readGafRef(placed, "gaf-name", "gaf-index").path, "CAVE/DATA/x.gaf");

    // The word "none" in any mix of capitals means no picture and gives the same empty result as a
    // missing statement.
    const GafSequenceRef none = readGafRef({at(textAssign("Gaf-Name", {"NoNe"}))}, "gaf-name", "gaf-index");
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.sequence, 0);
    const GafSequenceRef absent = readGafRef({}, "shadow-gaf", "shadow-index");
    EXPECT_EQ(absent.path, "");
    EXPECT_EQ(absent.sequence, 0);

    // A negative index is refused even though this list names no GAF at all.
    EXPECT_EQ(thrownBy([&] { readGafRef({at(textAssign("gaf-index", {"-1"}))}, "gaf-name", "gaf-index"); }),
              "LEVEL/THING.3DC:7: ANM sequence index cannot be negative");
    // LEVEL/DATA is two folders deep, so three steps up leave the root. The message shows the
    // joined path before it is normalized.
    EXPECT_EQ(thrownBy([&] { readGafRef({at(textAssign("gaf-name", {"../../../x.gaf"}))}, "gaf-name", "gaf-index"); }),
              "content path escapes data root: LEVEL/DATA/../../../x.gaf");
    // The drive prefix is caught after joining, although it no longer stands at the start of the
    // path.
    EXPECT_EQ(thrownBy([&] { readGafRef({at(textAssign("gaf-name", {"C:x.gaf"}))}, "gaf-name", "gaf-index"); }),
              "expected relative content path: LEVEL/DATA/C:x.gaf");
}

// Each byte is XORed in after the hash is rotated left by 4 bits. In the last case 0x10 is bit 4,
// and seven zero bytes rotate it by 28 to position 32, which wraps round to bit 0 and gives 1.
TEST(ContentValues, BehaviourHashFollowsTheRule) {
    EXPECT_EQ(behaviourHash(""), 0u);
    // rotl(0x61, 4) ^ 0x62
    EXPECT_EQ(behaviourHash("ab"), 0x672u);
    // Letters are folded before hashing, which is why keywords match in any case.
    EXPECT_EQ(behaviourHash("AB"), behaviourHash("ab"));
    // A byte above 0x7F enters sign-extended.
    EXPECT_EQ(behaviourHash("\xE9"), 0xFFFFFFE9u);
    // The rotation wraps: a ninth byte meets the first one's high nibble again.
    EXPECT_EQ(behaviourHash(std::string_view("\x10\0\0\0\0\0\0\0", 8)), 0x00000001u);
}

struct BehaviourCase {
    // A view rather than a C string, because one case has a NUL in the middle and needs its
    // explicit length of 13.
    std::string_view text;
    const char* error; // null when accepted
    std::vector<std::string> words;
    int32_t bits;
};

TEST(ContentValues, BehaviourLists) {
    // The bits are Seeker 1, Tracker 2, Random 4, Fixed 8, Straight 16 and Guardian 32. Patrol is
    // 12, Random and Fixed together, and Player is 3, Seeker and Tracker together. That overlap
    // explains why "Player Seeker" is reported as a multiple use. Accepted words keep the spelling
    // of the text unless they matched by hash alone.
    const BehaviourCase cases[] = {
        {"", nullptr, {}, 0},
        {"Player", nullptr, {"Player"}, 3},
        {"player", nullptr, {"player"}, 3},
        {"Random", nullptr, {"Random"}, 4},
        {"fixed", nullptr, {"fixed"}, 8},
        {"Straight", nullptr, {"Straight"}, 16},
        {"patrol seeker guardian", nullptr, {"patrol", "seeker", "guardian"}, 12 | 1 | 32},
        {"  Random\tTracker  ", nullptr, {"Random", "Tracker"}, 4 | 2},
        // A word with a keyword's hash counts as that keyword and is stored as the keyword.
        {"Fiyud", nullptr, {"Fixed"}, 8},
        {"FIYUD Seeker", nullptr, {"Fixed", "Seeker"}, 8 | 1},
        // The text ends at its first NUL.
        {std::string_view("Random\0Player", 13), nullptr, {"Random"}, 4},
        {"Seeker", "SEEKER/TRACKER cannot be specified first", {}, 0},
        {"Random Guardian", "GUARDIAN must be specified in third place", {}, 0},
        {"Player Guardian", "GUARDIAN must be specified in third place", {}, 0},
        {"Player Random", "RANDOM behaviour must be specified first", {}, 0},
        {"Player Fixed", "FIXED behaviour must be specified first", {}, 0},
        {"Player Patrol", "PATROL behaviour must be specified first", {}, 0},
        {"Player Straight", "STRAIGHT behaviour must be specified first", {}, 0},
        {"Random Player", "PLAYER behaviour must be specified alone", {}, 0},
        {"Random Seeker Patrol", "PATROL behaviour must be specified first", {}, 0},
        {"Player Seeker", "Multiple use of SEEKER/TRACKER/Player", {}, 0},
        {"Random Seeker Tracker", "Multiple use of SEEKER/TRACKER/Player", {}, 0},
        {"Random Seeker Guardian Guardian", "Multiple use of GUARDIAN", {}, 0},
        {"Random=Seeker", "Unexpected behaviour type", {}, 0},
        {"Random =", "Unexpected behaviour type", {}, 0},
        {"Randomly", "Unexpected behaviour type", {}, 0},
    };
    for (const BehaviourCase& c : cases) {
        const std::string text(c.text);
        BehaviourSet out;
        // A marker no accepted list produces, so the failure branch can see whether the parser
        // wrote to its output.
        out.bits = -1;
        // Starts non-empty to prove that a successful parse clears an old message.
        std::string error = "stale";
        const bool ok = parseBehaviours(text, out, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.text << ": " << error;
            EXPECT_EQ(error, "");
            EXPECT_EQ(out.words, c.words) << c.text;
            EXPECT_EQ(out.bits, c.bits) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(error, c.error) << c.text;
            EXPECT_EQ(out.bits, -1) << "output written on failure: " << c.text;
        }
    }
}

TEST(ContentValues, ReadBehavioursReportsAtTheStatement) {
    EXPECT_TRUE(readBehaviours({}).empty());
    // The later statement wins even though its name is capitalized differently. Its separate
    // values form one list, so Patrol counts as first and Seeker as second.
    const TextNodeList list = {at(textAssign("behaviour", {"Random"})),
                               at(textAssign("Behaviour", {"Patrol", "Seeker"}))};
    EXPECT_EQ(readBehaviours(list), (std::vector<std::string>{"Patrol", "Seeker"}));
    const TextNodeList bad = {at(textAssign("BEHAVIOUR", {"Seeker"}), "CAVE/T1.3DO", 12)};
    EXPECT_EQ(thrownBy([&] { readBehaviours(bad); }), "CAVE/T1.3DO:12: SEEKER/TRACKER cannot be specified first");
}

TEST(ContentValues, NormalizedPaths) {
    struct Case {
        const char* path;
        const char* expected; // null when it throws
        const char* error;
    };
    // Each ".." removes the folder before it: CAVE and FOES are both cancelled, leaving
    // COMMON/DATA/x.gaf. In "a/../../x" the second ".." has nothing left to remove, so it throws.
    // An empty input is refused, yet "." and "a/.." are valid and normalize to an empty path.
    // Errors quote the input unchanged, backslashes included.
    const Case cases[] = {
        {"CAVE\\FOES\\..\\..\\COMMON\\DATA\\x.gaf", "COMMON/DATA/x.gaf", nullptr},
        {"a//b/./c/", "a/b/c", nullptr},
        {".", "", nullptr},
        {"Cave/T1.3DG", "Cave/T1.3DG", nullptr},
        {"a/..", "", nullptr},
        {"../x", nullptr, "content path escapes data root: ../x"},
        {"a/../../x", nullptr, "content path escapes data root: a/../../x"},
        {"C:\\games\\x", nullptr, "expected relative content path: C:\\games\\x"},
        {"\\x", nullptr, "expected relative content path: \\x"},
        {"/x", nullptr, "expected relative content path: /x"},
        {"", nullptr, "expected relative content path: "},
    };
    for (const Case& c : cases) {
        if (c.expected != nullptr) {
            EXPECT_EQ(normalizeContentPath(c.path), c.expected) << c.path;
        } else {
            EXPECT_EQ(thrownBy([&] { normalizeContentPath(c.path); }), c.error) << c.path;
        }
    }
}

TEST(ContentValues, SmallHelpers) {
    // The folder keeps its trailing slash, and is empty for a bare file name, so a name can be
    // appended directly in both cases.
    EXPECT_EQ(contentFolderOf("CAVE\\T1.3DO"), "CAVE/");
    EXPECT_EQ(contentFolderOf("a/b/c.3dc"), "a/b/");
    EXPECT_EQ(contentFolderOf("T1.3DO"), "");
    // Only ASCII letters are folded; the byte 0xC9 passes through unchanged whatever the encoding.
    EXPECT_EQ(lowerCopy("AbC\xC9"), "abc\xC9");
    EXPECT_EQ(stripTrailingSemicolon("x;;"), "x;");
    EXPECT_EQ(stripTrailingSemicolon(""), "");
    EXPECT_EQ(joinWords(std::vector<std::string>{"a", "b", "c"}), "a b c");
    EXPECT_EQ(joinWords({}), "");
}

} // namespace
} // namespace kavel
