/*
 * Checks that a level's class, object and path files load into a SceneContent, and that bad input
 * is refused with an error naming its place. A test describes content with a builder or a
 * ready-made shape, renders it to texts keyed by path and hands loadSceneContent a reader over
 * them; expected line numbers come from searching those same texts. The fixture starts its tests
 * with two classes and a player placement. The merge tests run equal statements through short and
 * padded lists and compare both as text, and later tests pin the sharing of statements and the
 * size bound on property lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "content/content_values.h"
#include "content/level_path.h"
#include "writers/content_shapes.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

// 1-based line of the first line of text that contains needle.
uint64_t lineOf(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    uint64_t line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        line += text[i] == '\n' ? 1 : 0;
    }
    return line;
}

// 1-based line of the first occurrence of needle at or after offset from.
uint64_t lineFrom(const std::string& text, size_t from, const std::string& needle) {
    // Newlines are counted from the start of the text, not from the offset, so the result is a
    // line of the whole file. Callers pass the offset of the last create-object, create-path or
    // type patrol, which skips equal statements in earlier blocks.
    const size_t at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << needle;
    return static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

// Builds the "file:line: " prefix the loader puts before a message. The first occurrence of the
// needle counts, so it must be specific enough to skip earlier look-alikes: "gaf-name = n" passes
// over Kavel's "gaf-name = kavel/body.gaf".
std::string placeOf(const ContentFileTexts& texts, const std::string& file, const std::string& needle) {
    return file + ":" + std::to_string(lineOf(texts.at(file), needle)) + ": ";
}

// A failed load is recorded as a test failure but does not end the test. The content is returned
// all the same, so a caller that must not go on has to assert on what it got.
SceneContent loadShape(const ContentShape& shape) {
    SceneContent content;
    std::string error;
    EXPECT_TRUE(loadSceneContent(shape.reader(), shape.levelPath, content, error)) << error;
    return content;
}

// These serve both as keys into the rendered texts and as the source part of expected errors. The
// object and path files take the level path's folder and stem with another extension, so they hold
// only while set.levelPath keeps its LEVEL/LEVEL stem.
const std::string kThing = "COMMON/THING.3DC";
const std::string kObjects = "LEVEL/LEVEL.3DO";
const std::string kPaths = "LEVEL/LEVEL.3DP";

class ContentLoading : public ::testing::Test {
protected:
    // The editable description of the content. Rendered texts are a separate copy: a change here
    // shows only after texts() is called again, and calling it again also undoes edits made to an
    // earlier copy.
    ContentSetBuilder set;

    // Kavel and Cop become classes 0 and 1 as long as no earlier category has a class, so tests
    // that add FX, WEAPON or OBJECT classes find the first of them at index 2. The single
    // placement is object 0, and Kavel's Player behaviour makes it the player; a test that adds
    // another player placement gets an error.
    void SetUp() override {
        set.addClass("THING", "Kavel").statements = {textAssign("gaf-name", {"kavel/body.gaf"}),
                                                     textAssign("behaviour", {"Player"})};
        set.addClass("THING", "Cop").statements = {textAssign("Speed", {"1"}),
                                                   textBlock("weight", {}, {textAssign("mass", {"5"})})};
        set.addObject("Kavel", 10, 20);
    }

    SceneContent loadOk(const ContentFileTexts& texts) {
        SceneContent out;
        // Starts with text in it so that the check below proves a successful load clears the
        // error, rather than merely leaving an empty string empty.
        std::string error = "stale";
        EXPECT_TRUE(loadSceneContent(contentReaderOver(texts), set.levelPath, out, error)) << error;
        EXPECT_EQ(error, "");
        return out;
    }
    SceneContent loadOk() { return loadOk(set.texts()); }

    // Loads expecting failure; checks the output was left alone and returns the error.
    std::string loadError(const ContentFileTexts& texts, const std::string& levelPath) {
        SceneContent out;
        out.levelName = "previous";
        std::string error;
        EXPECT_FALSE(loadSceneContent(contentReaderOver(texts), levelPath, out, error));
        EXPECT_EQ(out.levelName, "previous");
        // An unknown class can only be noticed once the classes are known, so placement errors
        // come up with classes already built. This check fails if they are handed to the caller
        // before the whole load has succeeded.
        EXPECT_TRUE(out.classes.empty());
        return error;
    }
    std::string loadError(const ContentFileTexts& texts) { return loadError(texts, set.levelPath); }
    std::string loadError() { return loadError(set.texts()); }
};

// Walks one level through each part of the result: class files by category, level data, paths,
// placements and the merged property list of one placement. The three categories used, DIFFICULTY,
// THING and COMMON-DECOR, are enough to tell category order from the order in which the test adds
// classes, since Kavel and Cop were added first.
TEST_F(ContentLoading, LoadsALevel) {
    set.addClass("DIFFICULTY", "Rules");
    set.addClass("COMMON-DECOR", "Lamp");
    set.addPath(4, {{1, 2}, {3, 4}});
    // The lower-case cop must resolve to the class Cop, index 2, while the class-name statement
    // keeps the spelling of the placement. The fourth argument is one string that the loader
    // splits at the space into two behaviours.
    set.addObject("cop", 5.5f, -6, "Patrol Seeker").statements = {
        textBlock("type", {"patrol"}, {textAssign("path-id", {"4"}), textAssign("point-id", {"1"})}),
        textAssign("invisible", {"yes"})};
    const SceneContent content = loadOk();

    // There is one document for each category, also for those whose file declares no class, so the
    // position in this list is the category's position in kClassCategories.
    ASSERT_EQ(content.classDocuments.size(), kClassCategoryCount);
    for (size_t i = 0; i < kClassCategoryCount; ++i) {
        EXPECT_EQ(content.classDocuments[i].source, "COMMON/" + std::string(kClassCategories[i]) + ".3DC");
    }
    // Classes take their indexes in category order, then in file order.
    ASSERT_EQ(content.classes.size(), 4u);
    const char* names[] = {"Rules", "Kavel", "Cop", "Lamp"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(content.classes[i].index, i);
        EXPECT_EQ(content.classes[i].name, names[i]);
    }
    EXPECT_EQ(content.classes[1].body.path, "COMMON/DATA/kavel/body.gaf");
    EXPECT_EQ(content.classes[1].behaviours, std::vector<std::string>{"Player"});

    EXPECT_EQ(content.levelName, "Test level");
    EXPECT_EQ(content.levelId, "1");
    EXPECT_EQ(content.levelPath, "LEVEL/LEVEL.3DG");
    EXPECT_EQ(content.objectDocument.source, kObjects);
    EXPECT_EQ(content.pathDocument.source, kPaths);
    EXPECT_TRUE(content.diagnostics.empty());

    ASSERT_EQ(content.paths.size(), 1u);
    EXPECT_EQ(content.paths[0].id, 4);
    ASSERT_EQ(content.paths[0].points.size(), 2u);
    EXPECT_EQ(content.paths[0].points[1].x, 3.0f);
    EXPECT_EQ(content.paths[0].source.name, "create-path");

    ASSERT_EQ(content.objects.size(), 2u);
    // The player is held as an index into objects. It is 0 because the fixture places Kavel before
    // this test adds the cop, and Kavel inherits Player from its class.
    EXPECT_EQ(content.playerObject, std::optional<uint32_t>(0));
    const ContentObject& cop = content.objects[1];
    EXPECT_EQ(cop.index, 1u);
    EXPECT_EQ(cop.classIndex, 2u);
    EXPECT_FALSE(cop.owner.has_value());
    EXPECT_EQ(cop.position.x, 5.5f);
    EXPECT_EQ(cop.position.y, -6.0f);
    EXPECT_EQ(cop.behaviours, (std::vector<std::string>{"Patrol", "Seeker"}));
    EXPECT_EQ(cop.flags.invisible, std::optional<bool>(true));
    EXPECT_EQ(cop.source.name, "create-object");
    ASSERT_EQ(cop.patrolRefs.size(), 1u);
    EXPECT_EQ(cop.patrolRefs[0].pathId, 4);
    EXPECT_EQ(cop.patrolRefs[0].pointId, 1);
    // The reference names path 4, which the level has, and point 1, the last index of a path with
    // two points.
    EXPECT_TRUE(cop.patrolRefs[0].pathKnown);
    // The class's statements come first, then the placement's.
    const TextNodeList& props = textNodesOrEmpty(cop.properties);
    ASSERT_GE(props.size(), 3u);
    EXPECT_EQ(props[0].name, "Name");
    EXPECT_EQ(propertyValueOr(props, "speed", ""), "1");
    EXPECT_EQ(propertyValueOr(props, "class-name", ""), "cop");
}

// A class file in the level's folder takes the place of the shared file of the same category as a
// whole; the two are not merged. Other categories still come from COMMON, as FX shows.
TEST_F(ContentLoading, LevelFolderClassFileReplacesTheSharedOne) {
    // Kavel has to be declared again here, because the fixture's placement refers to it and the
    // shared THING file is no longer read.
    set.addLevelClass("THING", "Kavel").statements = {textAssign("behaviour", {"Player"})};
    set.addLevelClass("THING", "Local");
    const SceneContent content = loadOk();
    EXPECT_EQ(content.classDocuments[1].source, "LEVEL/THING.3DC");
    EXPECT_EQ(content.classDocuments[2].source, "COMMON/FX.3DC");
    ASSERT_EQ(content.classes.size(), 2u);
    EXPECT_EQ(content.classes[1].name, "Local");
    // The shared file's Cop is gone for this level.
    set.addObject("Cop", 0, 0);
    const ContentFileTexts texts = set.texts();
    EXPECT_EQ(loadError(texts), placeOf(texts, kObjects, "class-name = Cop") + "unknown class: Cop");
}

// With no folder in the level path, the level's own class files are looked up at the top of the
// tree before COMMON. A category without a file there, such as DIFFICULTY, falls back to COMMON by
// itself.
TEST_F(ContentLoading, LevelWithoutFolderLooksAtTheTopFirst) {
    set.levelPath = "TOP.3DG";
    ContentFileTexts texts = set.texts();
    // This Kavel has no behaviour, unlike the shared one. That the load ends without a player
    // object therefore shows that the top file's class was used for the placement.
    texts["THING.3DC"] = renderContentFile({textBlock("object-class", {}, {textAssign("Name", {"Kavel"})})});
    const SceneContent content = loadOk(texts);
    EXPECT_EQ(content.classDocuments[1].source, "THING.3DC");
    EXPECT_EQ(content.classDocuments[0].source, "COMMON/DIFFICULTY.3DC");
    EXPECT_EQ(content.objectDocument.source, "TOP.3DO");
    EXPECT_FALSE(content.playerObject.has_value());
}

// Each group starts from freshly rendered texts, so that one defect at a time is present and the
// error can be compared in full. A missing file is reported by path alone, since there is no line
// to name.
TEST_F(ContentLoading, FileAndPathFailures) {
    ContentFileTexts texts = set.texts();
    texts.erase(kThing);
    EXPECT_EQ(loadError(texts), "COMMON/THING.3DC: content file unavailable");
    texts = set.texts();
    texts.erase(kPaths);
    EXPECT_EQ(loadError(texts), "LEVEL/LEVEL.3DP: content file unavailable");
    texts = set.texts();
    texts.erase(kObjects);
    EXPECT_EQ(loadError(texts), "LEVEL/LEVEL.3DO: content file unavailable");

    texts = set.texts();
    texts["COMMON/FX.3DC"] = "object-class [\n]\n";
    EXPECT_EQ(loadError(texts), "COMMON/FX.3DC: expected content version 1.3");
    texts["COMMON/FX.3DC"] = "1.3 = x\n";
    EXPECT_EQ(loadError(texts), "COMMON/FX.3DC: expected content version 1.3");
    texts["COMMON/FX.3DC"] = "";
    EXPECT_EQ(loadError(texts), "COMMON/FX.3DC: expected content version 1.3");
    texts["COMMON/FX.3DC"] = "1.3\n]\n";
    EXPECT_EQ(loadError(texts), "COMMON/FX.3DC:2: unexpected ]");

    // The files are intact from here on and only the requested level path varies. These errors
    // carry no file and line, because the path is refused before it can name a file to read.
    texts = set.texts();
    EXPECT_EQ(loadError(texts, "LEVEL/LEVEL.3DO"), "expected .3DG level path");
    EXPECT_EQ(loadError(texts, "LEVEL"), "expected .3DG level path");
    EXPECT_EQ(loadError(texts, "../LEVEL.3DG"), "content path escapes data root: ../LEVEL.3DG");
    EXPECT_EQ(loadError(texts, "D:/LEVEL.3DG"), "expected relative content path: D:/LEVEL.3DG");
    EXPECT_EQ(loadError(texts, ""), "expected relative content path: ");
    // A level no save could name: longer than a save keeps, or a name that is only its extension.
    const std::string deep = std::string(kLevelPathMaxBytes, 'L') + "/LEVEL.3DG";
    EXPECT_EQ(loadError(texts, deep), "invalid level path: " + deep);
    // The dot segment is dropped first, which leaves LEVEL/.3DG, and the error quotes that
    // normalized form. The name is refused because nothing stands before the extension.
    EXPECT_EQ(loadError(texts, "LEVEL/./.3DG"), "invalid level path: LEVEL/.3DG");

    // A spelling of the level path that normalizes to the files' path loads, and is kept normalized.
    SceneContent content;
    std::string error;
    // Backslashes become slashes, X and the following .. cancel, and the single dot goes, leaving
    // LEVEL/LEVEL.3dg. The lower-case extension is accepted and kept as written.
    EXPECT_TRUE(loadSceneContent(contentReaderOver(texts), "LEVEL\\X\\..\\.\\LEVEL.3dg", content, error)) << error;
    EXPECT_EQ(content.levelPath, "LEVEL/LEVEL.3dg");
    // The first 12 characters are "LEVEL/LEVEL.", so the expected source equals kObjects: the
    // object file's extension is upper case even when the level's was given in lower case.
    EXPECT_EQ(content.objectDocument.source, kObjects.substr(0, 12) + "3DO");
}

// A string no save could keep fails the load at its place: a value of a class or of a placement,
// and a body file whose folder makes its path longer than its name.
TEST_F(ContentLoading, StringsLongerThanASaveKeepsAreRefused) {
    const std::string longest(kTextMaxStringBytes, 'n');
    set.addClass("THING", "Red-Key").statements = {textAssign("Note", {longest})};
    set.addObject("Red-Key", 30, 40);
    // A string of exactly kTextMaxStringBytes still loads, so the limit is inclusive; the cases
    // below go past it by as little as one byte. The three classes are the fixture's two and
    // Red-Key.
    EXPECT_EQ(loadOk().classes.size(), 3u);

    set.commonClassFiles["THING"].classes.back().statements = {textAssign("Note", {longest + "n"})};
    ContentFileTexts texts = set.texts();
    EXPECT_EQ(loadError(texts), placeOf(texts, kThing, "Note") + "string exceeds 1 MiB limit");

    set.commonClassFiles["THING"].classes.back().statements.clear();
    set.objects.back().statements = {textAssign("Note", {longest + "n"})};
    texts = set.texts();
    EXPECT_EQ(loadError(texts), placeOf(texts, kObjects, "Note") + "string exceeds 1 MiB limit");

    set.objects.back().statements.clear();
    // The value itself is just within the limit and passes as a string. The body path puts
    // "COMMON/DATA/" in front of it, 12 bytes more, and it is this path that is refused, at the
    // gaf-name statement.
    set.commonClassFiles["THING"].classes.back().statements = {textAssign("gaf-name", {longest})};
    texts = set.texts();
    EXPECT_EQ(loadError(texts), placeOf(texts, kThing, "gaf-name = n") + "string exceeds 1 MiB limit");
}

// One malformed FX file for each rule of class and default blocks. Errors about a single statement
// are placed at that statement; a missing or repeated Name is placed at the object-class block,
// because it is the class as a whole that fails.
TEST_F(ContentLoading, ClassErrors) {
    struct Case {
        std::vector<TextNode> classFile; // top-level statements of FX.3DC
        std::string needle;              // the statement the error is placed at
        std::string message;
    };
    const TextNode named = textAssign("Name", {"Fx1"});
    // The needle must be text whose first occurrence in the rendered FX file is the faulty
    // statement. In the derivation case Name is present but stands before derived-from, which does
    // not count: the class must be named after it takes over its base.
    const std::vector<Case> cases = {
        {{textAssign("default-property", {"x"})}, "default-property", "expected default block"},
        {{textBare("object-class")}, "object-class", "expected class block"},
        {{textBlock("object-class", {}, {textAssign("derived-from", {"Nothing"}), named})},
         "derived-from",
         "base class must already exist: Nothing"},
        {{textBlock("object-class", {}, {named, textBare("override-objects")})},
         "override-objects",
         "override directive requires derivation"},
        {{textBlock("object-class", {}, {named, textAssign("derived-from", {"COP"})})},
         "object-class",
         "class requires Name after derivation"},
        {{textBlock("object-class", {}, {textAssign("speed", {"1"})})},
         "object-class",
         "class requires Name after derivation"},
        {{textBlock("object-class", {}, {textAssign("Name", {"KAVEL"})})}, "object-class", "duplicate class: KAVEL"},
        {{textBlock("object-class", {}, {named, textAssign("type", {"weapon"})})},
         "type",
         "TYPE/ADD requires one qualifier and a block"},
        {{textBlock("object-class", {}, {named, textBlock("Add", {"fx", "two"}, {})})},
         "Add",
         "TYPE/ADD requires one qualifier and a block"},
        {{textBlock("default-property", {}, {textBlock("type", {}, {})})},
         "type",
         "TYPE/ADD requires one qualifier and a block"},
        {{textBlock("object-class", {}, {named, textAssign("invisible", {"maybe"})})},
         "invisible",
         "invalid boolean for invisible"},
        {{textBlock("object-class", {}, {named, textAssign("behaviour", {"Seeker"})})},
         "behaviour",
         "SEEKER/TRACKER cannot be specified first"},
        {{textBlock("object-class", {}, {named, textAssign("shadow-index", {"-2"})})},
         "shadow-index",
         "ANM sequence index cannot be negative"},
        {{textBlock("object-class", {}, {textBlock("Name", {}, {})})}, "Name", "expected scalar value for Name"},
    };
    for (const Case& c : cases) {
        ContentFileTexts texts = set.texts();
        // Only FX is replaced. THING is read earlier and still holds the fixture's classes, which
        // is why COP can be derived from and KAVEL is a duplicate; both also show that class names
        // are compared without regard to case.
        texts["COMMON/FX.3DC"] = renderContentFile(c.classFile);
        EXPECT_EQ(loadError(texts), placeOf(texts, "COMMON/FX.3DC", c.needle) + c.message) << c.message;
    }
}

// Follows one base class into classes that override it. Inheritance starts from the base's
// statements, a file's defaults included, then merges the derived class's own statements in order;
// an override directive removes matching statements that came before it and stays in the list
// itself.
TEST_F(ContentLoading, InheritanceAndOverrides) {
    set.commonClassFiles["FX"].header = {textBlock("default-property", {}, {textAssign("fx-default", {"1"})})};
    set.addClass("FX", "Base").statements = {
        textAssign("speed", {"1"}),
        textAssign("armour", {"2"}),
        textBlock("weight", {}, {textAssign("mass", {"5"}), textAssign("drag", {"1"})}),
        textAssign("object", {"a"}),
        textAssign("object", {"b"}),
        textBlock("type", {"weapon"}, {textAssign("ammo", {"x"})})};
    set.addClass("FX", "Derived", "base").statements = {
        textAssign("SPEED", {"9"}), textBlock("Weight", {}, {textAssign("mass", {"7"}), textAssign("lift", {"3"})}),
        textBare("override-objects"), textAssign("extra", {"1"})};
    set.addClass("FX", "Plain", "Base");
    set.addClass("FX", "Attributes", "Base").statements = {textBare("Override-Attributes")};
    const SceneContent content = loadOk();

    // Kavel and Cop hold indexes 0 and 1, so Base is 2, Derived 3, Plain 4 and Attributes 5. The
    // base was written as "base", and derived.base still resolves to 2.
    const ContentClass& base = content.classes[2];
    const ContentClass& derived = content.classes[3];
    ASSERT_EQ(base.name, "Base");
    EXPECT_FALSE(base.base.has_value());
    EXPECT_EQ(derived.base, std::optional<uint32_t>(2));
    EXPECT_NE(base.properties.get(), derived.properties.get());

    // The base keeps its own list; the derived one overrides in place and merges weight by child.
    const TextNodeList& baseProps = textNodesOrEmpty(base.properties);
    EXPECT_EQ(propertyValueOr(baseProps, "speed", ""), "1");
    EXPECT_EQ(propertyValueOr(baseProps, "extra", "none"), "none");
    const TextNodeList& props = textNodesOrEmpty(derived.properties);
    // The derived Name replaces the inherited one in place; the objects are gone.
    std::vector<std::string> order;
    // The order comes from the inherited list fx-default, Name, speed, armour, weight, object,
    // object, type. Name and SPEED are replaced where they stand, both objects go at
    // override-objects, and only the directive and extra are appended. The replaced assignment
    // takes the new spelling SPEED, while the merged block keeps the base's "weight".
    for (const TextNode& node : props) {
        order.push_back(node.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"fx-default", "Name", "SPEED", "armour", "weight", "type",
                                               "override-objects", "extra"}));
    EXPECT_EQ(propertyValueOr(props, "speed", ""), "9");
    const TextNode* weight = findLastNode(props, "weight");
    ASSERT_NE(weight, nullptr);
    // The base gave mass 5 and drag 1, the derived class mass 7 and lift 3. Merging child by child
    // replaces mass, leaves drag and adds lift, where a plain replacement would have lost drag.
    EXPECT_EQ(propertyValueOr(weight->children, "mass", ""), "7");
    EXPECT_EQ(propertyValueOr(weight->children, "drag", ""), "1");
    EXPECT_EQ(propertyValueOr(weight->children, "lift", ""), "3");
    EXPECT_EQ(propertyValueOr(props, "name", ""), "Derived");

    // Override-Attributes removes "type" blocks but leaves "object" statements, the reverse of
    // what override-objects does in Derived. The directive is found in the list under a different
    // case.
    const TextNodeList& attributes = textNodesOrEmpty(content.classes[5].properties);
    EXPECT_EQ(findTypeNode(attributes, "weapon"), nullptr);
    EXPECT_NE(findLastNode(attributes, "override-attributes"), nullptr);
    EXPECT_NE(findLastNode(attributes, "object"), nullptr);
}

// A list as text, leaving out the padding statements: what two merges must agree on.
std::string describeList(const TextNodeList& list) {
    // Each statement becomes name, first qualifier, first value and its children, such as
    // "SPEED=9();" or "type weapon=(ammo=x,);". Further values are left out, so a position shows
    // its first coordinate only. Order and spelling are part of the text and therefore of the
    // comparison.
    std::string text;
    for (const TextNode& node : list) {
        // Asking rfind for a match at offset 0 tests the start of the name. A statement under test
        // must not begin with "pad", or it would drop out of the comparison unnoticed.
        if (node.name.rfind("pad", 0) == 0) {
            continue;
        }
        text += node.name + (node.words.empty() ? "" : " " + node.words[0]) + "=" +
                (node.values.empty() ? "" : node.values[0]) + "(";
        for (const TextNode& child : node.children) {
            text += child.name + "=" + (child.values.empty() ? "" : child.values[0]) + ",";
        }
        text += ");";
    }
    return text;
}

// A merge of a few statements scans its list; a longer one indexes it. Both must merge alike: the
// same statements, padded ahead with enough unrelated ones to make the merge index its list.
TEST(ContentMergeIndex, LongMergesMergeAsShortOnes) {
    std::vector<std::string> results;
    // Without padding every list is scanned; 12 statements make a placement's merge index its
    // list; 40 make every list long enough to be read through the indexes the classes share (a
    // sibling's copy, a grandchild's extension, the placements' own additions kept apart).
    for (const size_t pads : {size_t{0}, size_t{12}, size_t{40}}) {
        std::vector<TextNode> padding;
        for (size_t i = 0; i < pads; ++i) {
            padding.push_back(textAssign("pad" + std::to_string(i), {"1"}));
        }
        ContentSetBuilder set;
        set.addClass("THING", "Base").statements = {
            textAssign("speed", {"1"}), textBlock("weight", {}, {textAssign("mass", {"5"}), textAssign("drag", {"1"})}),
            textAssign("object", {"a"}), textAssign("object", {"b"}),
            textBlock("type", {"weapon"}, {textAssign("ammo", {"x"})})};
        ContentClassSpec& derived = set.addClass("THING", "Derived", "Base");
        derived.statements = padding;
        // A class merge appends repeated "type" blocks instead of refining them: the weapon block
        // with ammo y stands beside the inherited one with ammo x. The two weight blocks both
        // merge into the inherited weight, giving mass 7, drag 4 and lift 3.
        for (TextNode node : {textAssign("SPEED", {"9"}),
                              textBlock("Weight", {}, {textAssign("mass", {"7"}), textAssign("lift", {"3"})}),
                              textBare("override-objects"), textAssign("object", {"c"}), textAssign("extra", {"1"}),
                              textBlock("weight", {}, {textAssign("DRAG", {"4"})}),
                              textBlock("type", {"weapon"}, {textAssign("ammo", {"y"})}),
                              textBlock("type", {"shield"}, {textAssign("level", {"1"})})}) {
            derived.statements.push_back(std::move(node));
        }
        ContentObjectSpec& object = set.addObject("Derived", 1, 2);
        object.statements = padding;
        // A placement, unlike a class, refines: its first weapon block goes into the class's
        // first, its second into the class's second, and the third finds none left. The directive
        // then removes them all, so only the shield block written after it survives, without the
        // class's level 1.
        for (TextNode node : {textBlock("type", {"WEAPON"}, {textAssign("rate", {"2"})}),
                              textBlock("type", {"weapon"}, {textAssign("rate", {"3"})}),
                              textBlock("type", {"weapon"}, {textAssign("rate", {"4"})}),
                              textAssign("object", {"d"}), textBare("override-attributes"),
                              textBlock("type", {"shield"}, {textAssign("level", {"2"})})}) {
            object.statements.push_back(std::move(node));
        }
        // derived and object refer to entries inside the set, so their statements are copied out
        // before more classes and placements are added to the same collections.
        const std::vector<TextNode> derivedStatements = derived.statements;
        set.addClass("THING", "Sibling", "Base").statements = derivedStatements;
        ContentClassSpec& grandchild = set.addClass("THING", "Grandchild", "Derived");
        grandchild.statements = {textAssign("extra", {"2"}), textBlock("type", {"shield"}, {})};
        set.addClass("THING", "Cousin", "Derived").statements = {textBare("override-attributes"),
                                                                 textAssign("object", {"e"})};
        const std::vector<TextNode> placed = object.statements;
        // Grandchild appears twice so that two placements of one class are merged in the same
        // load; what the first adds must not show in the second. They also follow a placement of
        // another class derived from Derived's base.
        for (const char* name : {"Sibling", "Grandchild", "Cousin", "Grandchild", "Derived"}) {
            set.addObject(name, 3, 4).statements = placed;
        }
        // Base is padded ahead of its own statements, so the lists its descendants inherit are
        // already long when their own statements merge into them.
        set.commonClassFiles["THING"].classes[0].statements.insert(
            set.commonClassFiles["THING"].classes[0].statements.begin(), padding.begin(), padding.end());
        SceneContent content;
        std::string error;
        ASSERT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error)) << error;
        // Derived and its placement go on the first line, which is compared with literal text
        // below. The remaining classes and placements follow on lines of their own and are only
        // compared between the padded and unpadded loads.
        std::string result = describeList(textNodesOrEmpty(content.classes[1].properties)) + " | " +
                             describeList(textNodesOrEmpty(content.objects[0].properties));
        for (size_t i = 0; i < content.classes.size(); ++i) {
            result += "\n" + describeList(textNodesOrEmpty(content.classes[i].properties));
        }
        for (size_t i = 1; i < content.objects.size(); ++i) {
            result += "\n" + describeList(textNodesOrEmpty(content.objects[i].properties));
        }
        results.push_back(result);
    }
    // The literal pins what the scanned merge yields; without it, three loads that were wrong in
    // the same way would still agree with one another.
    EXPECT_EQ(results[0].substr(0, results[0].find('\n')),
              // Assignments replace in place (taking the new statement's case); "weight" merges child by
              // child; the placement's weapon blocks refine the class's two and the third is appended,
              // until "override-attributes" removes every "type" before it.
              "Name=Derived();SPEED=9();weight=(mass=7,DRAG=4,lift=3,);type weapon=(ammo=x,);override-objects=();"
              "object=c();extra=1();type weapon=(ammo=y,);type shield=(level=1,); | "
              "Name=Derived();SPEED=9();weight=(mass=7,DRAG=4,lift=3,);override-objects=();object=d();extra=1();"
              "class-name=Derived();position=1();override-attributes=();type shield=(level=2,);");
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// What the rules read of a class or an object, through the readers: its flags, behaviours and
// animations, and its patrol references.
std::string describeReads(const ContentFlags& flags, const std::vector<std::string>& behaviours,
                          const GafSequenceRef& body, const GafSequenceRef& shadow,
                          const std::vector<PatrolRef>& patrols) {
    std::string text;
    // A flag that no statement set prints as "-", apart from an explicit "0", since the two are
    // different results. With invisible set to yes and nothing else the text is "1------". A
    // patrol reference prints as path/point, with a k when the path exists: "1/0k".
    for (const std::optional<bool>& flag : {flags.invisible, flags.isDetail, flags.inGround, flags.overWater,
                                            flags.zShadow, flags.managed, flags.useInertia}) {
        text += flag.has_value() ? (*flag ? "1" : "0") : "-";
    }
    for (const std::string& word : behaviours) {
        text += " " + word;
    }
    text += " | " + body.path + "#" + std::to_string(body.sequence) + " " + shadow.path + "#" +
            std::to_string(shadow.sequence) + " |";
    for (const PatrolRef& patrol : patrols) {
        text += " " + std::to_string(patrol.pathId) + "/" + std::to_string(patrol.pointId) +
                (patrol.pathKnown ? "k" : "");
    }
    return text;
}

// The same read from a whole list by the readers themselves, the patrol blocks (of an object) by
// walking it.
std::string readsOfList(const TextNodeList& list, const SceneContent& content, bool withPatrols) {
    std::vector<PatrolRef> patrols;
    for (const TextNode& node : list) {
        if (withPatrols && nodeNameIs(node, "type") && !node.words.empty() && lowerCopy(node.words[0]) == "patrol") {
            // A block without path-id or point-id leaves the member at PatrolRef's default, and
            // the loaded object must show the same value. Where a child is repeated the last one
            // counts, and the qualifier is matched without regard to case.
            PatrolRef ref;
            if (const TextNode* path = findLastNode(node.children, "path-id")) {
                ref.pathId = readContentInt(*path);
            }
            if (const TextNode* point = findLastNode(node.children, "point-id")) {
                ref.pointId = readContentInt(*point);
            }
            ref.pathKnown = std::any_of(content.paths.begin(), content.paths.end(),
                                        [&ref](const ContentPath& path) { return path.id == ref.pathId; });
            patrols.push_back(ref);
        }
    }
    return describeReads(readContentFlags(list), readBehaviours(list), readGafRef(list, "gaf-name", "gaf-index"),
                         readGafRef(list, "shadow-gaf", "shadow-index"), patrols);
}

// Random classes and placements, merged once with every list short enough to be scanned and once
// behind 40 padding statements that make every list long enough to be read through the indexes
// the lists share (copies of a base's index, extensions along a chain, a placement's additions
// kept apart, removals hiding what came before them): both must give the same lists, and what the
// rules read of each (flags, behaviours, animations, patrol references) must be what the readers
// read of its whole list.
TEST(ContentMergeIndex, RandomMergesMergeAlikeThroughTheIndexes) {
    // The fixed seed gives the same sequence of numbers on each run, so a failing round can be
    // repeated. pick returns an index below count, which must not be zero.
    std::mt19937 random(78);
    const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    const auto statement = [&](bool placement) {
        const std::string names[] = {"a", "B", "c", "object", "random"};
        const std::string qualifiers[] = {"weapon", "Seeker", "shield"};
        // A placement draws from 0 to 10 and a class from 0 to 11. The values past 9 all reach the
        // default case, so an override directive comes up in 2 of 12 draws for a class and 1 of 11
        // for a placement.
        switch (pick(placement ? 11 : 12)) {
        case 0:
        case 1:
            return textAssign(names[pick(std::size(names))], {std::to_string(pick(100))});
        case 2:
            return textBlock(pick(2) == 0 ? "weight" : "Energy", {},
                             {textAssign(names[pick(3)], {std::to_string(pick(100))}),
                              textAssign("m" + std::to_string(pick(3)), {"1"})});
        case 3:
        case 4:
            return textBlock(pick(2) == 0 ? "type" : "ADD", {qualifiers[pick(std::size(qualifiers))]},
                             {textAssign(names[pick(3)], {std::to_string(pick(100))})});
        case 5:
            return textBare(names[pick(std::size(names))], {"w"});
        case 6:
            return textBare("object", {std::to_string(pick(100))});
        case 7:
            return textBlock("type", {qualifiers[pick(std::size(qualifiers))]}, {});
        case 8: {
            // A statement the readers read, in either case.
            const char* flags[] = {"invisible", "Is-Detail", "in-ground", "OVER-WATER",
                                   "z-shadow",  "managed",   "Use-Inertia"};
            const char* bools[] = {"yes", "no", "1", "0"};
            // Each value offered here must be one that loads. Seeker only follows another word,
            // because it is refused in first place, and Player is absent, because a second
            // placement carrying it would be an error.
            const char* behaviours[] = {"Patrol Seeker", "Random", "fixed"};
            const char* gafs[] = {"a/b.gaf", "none", "c.gaf"};
            switch (pick(6)) {
            case 0:
            case 1:
                return textAssign(flags[pick(std::size(flags))], {bools[pick(std::size(bools))]});
            case 2:
                return textAssign(pick(2) == 0 ? "behaviour" : "Behaviour", {behaviours[pick(std::size(behaviours))]});
            case 3:
                return textAssign(pick(2) == 0 ? "gaf-name" : "Shadow-Gaf", {gafs[pick(std::size(gafs))]});
            default:
                return textAssign(pick(2) == 0 ? "GAF-index" : "shadow-index", {std::to_string(pick(4))});
            }
        }
        case 9: {
            // Path ids run from 0 to 2 while the level has only path 1, which gives known, missing
            // and absent references. A missing path is at most a diagnostic. Point ids stay at 0
            // or 1 because path 1 has two points: an index outside it would fail the load and
            // leave nothing to compare.
            std::vector<TextNode> refs;
            if (pick(3) != 0) {
                refs.push_back(textAssign("path-id", {std::to_string(pick(3))}));
            }
            if (pick(2) != 0) {
                refs.push_back(textAssign("Point-Id", {std::to_string(pick(2))}));
            }
            return textBlock("type", {pick(2) == 0 ? "patrol" : "Patrol"}, std::move(refs));
        }
        default: {
            const char* directives[] = {"override-attributes", "Override-Objects", "override-random-objects"};
            return textBare(directives[pick(std::size(directives))]);
        }
        }
    };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        ContentSetBuilder set;
        set.addPath(1, {{0, 0}, {1, 1}});
        // Each base stands before the classes derived from it, since a base class must already
        // exist when it is named. An empty string means no base.
        const char* classes[][2] = {{"Base", ""}, {"Derived", "Base"}, {"Sibling", "Base"},
                                    {"Grandchild", "Derived"}, {"Cousin", "Derived"}};
        for (const auto& [name, base] : classes) {
            ContentClassSpec& cls = set.addClass("THING", name, base);
            const size_t count = pick(8);
            for (size_t i = 0; i < count; ++i) {
                TextNode node = statement(false);
                // An override before any derivation is an error of its own.
                if (*base == '\0' && node.name.find("verride") != std::string::npos) {
                    continue;
                }
                cls.statements.push_back(std::move(node));
            }
        }
        for (int i = 0; i < 6; ++i) {
            ContentObjectSpec& object = set.addObject(classes[pick(std::size(classes))][0], 1, 2);
            const size_t count = pick(8);
            for (size_t s = 0; s < count; ++s) {
                object.statements.push_back(statement(true));
            }
        }
        std::vector<std::string> results;
        for (const size_t pads : {size_t{0}, size_t{40}}) {
            SCOPED_TRACE(pads);
            // Both loads start from a copy of the same random set, so the padding is the only
            // difference between them. It goes into Base, from which the other four classes
            // descend, and so reaches each placement's list too.
            ContentSetBuilder padded = set;
            std::vector<TextNode>& base = padded.commonClassFiles["THING"].classes[0].statements;
            for (size_t i = 0; i < pads; ++i) {
                base.insert(base.begin(), textAssign("pad" + std::to_string(i), {"1"}));
            }
            SceneContent content;
            std::string error;
            ASSERT_TRUE(loadSceneContent(padded.reader(), padded.levelPath, content, error)) << error;
            std::string result;
            for (const ContentClass& cls : content.classes) {
                const TextNodeList& list = textNodesOrEmpty(cls.properties);
                result += describeList(list) + "\n";
                const std::string reads = describeReads(cls.flags, cls.behaviours, cls.body, cls.shadow, {});
                // Compares what the loader stored for the class with what the readers find in its
                // finished list. This catches a value taken from a statement that an override
                // removed or a later one replaced, even when both loads make the same mistake.
                EXPECT_EQ(reads, readsOfList(list, content, false)) << cls.name;
                result += reads + "\n";
            }
            for (const ContentObject& object : content.objects) {
                const TextNodeList& list = textNodesOrEmpty(object.properties);
                if (pads != 0) {
                    EXPECT_GT(list.size(), 32u); // past the length that is scanned
                }
                result += describeList(list) + "\n";
                const std::string reads =
                    describeReads(object.flags, object.behaviours, object.body, object.shadow, object.patrolRefs);
                EXPECT_EQ(reads, readsOfList(list, content, true)) << object.index;
                result += reads + "\n";
            }
            // A diagnostic is cut down to the part starting at ": object ". If that text is
            // missing, find gives npos and min turns it into the line's length, so substr yields
            // an empty string instead of throwing.
            for (const std::string& line : content.diagnostics) {
                // Without the place: the class files' lines move with the padding.
                result += line.substr(std::min(line.find(": object "), line.size())) + "\n";
            }
            results.push_back(result);
        }
        // Stops at the first round that differs, and the trace names it. Later rounds would draw
        // from the same generator and add little but noise.
        ASSERT_EQ(results[1], results[0]);
    }
}

TEST_F(ContentLoading, DefaultsBelongToOneFileAndToWhatFollows) {
    set.commonClassFiles["FX"].header = {textBlock("default-property", {}, {textAssign("a", {"1"})})};
    set.addClass("FX", "First");
    // Second is pushed as a bare name, base and statement list. The FX classes then take indexes 2
    // and 3, and Other, from the later category AMMO, takes 4.
    set.commonClassFiles["FX"].classes.push_back({"Second", "", {}});
    set.addClass("AMMO", "Other");
    ContentFileTexts texts = set.texts();
    // A second default block after First adds to the defaults only for what follows it.
    std::string& fx = texts["COMMON/FX.3DC"];
    // The builder's header stands ahead of the classes, so a default block between two classes has
    // to be inserted into the rendered text. The last object-class in this file is Second's. The
    // new block changes a from 1 to 3 and adds b, while First, already read, keeps a = 1 and has
    // no b.
    const size_t second = fx.rfind("object-class");
    fx.insert(second, "default-property [\n    b = 2\n    a = 3\n]\n");
    const SceneContent content = loadOk(texts);
    const TextNodeList& first = textNodesOrEmpty(content.classes[2].properties);
    const TextNodeList& secondProps = textNodesOrEmpty(content.classes[3].properties);
    const TextNodeList& other = textNodesOrEmpty(content.classes[4].properties);
    EXPECT_EQ(propertyValueOr(first, "a", ""), "1");
    EXPECT_EQ(findLastNode(first, "b"), nullptr);
    EXPECT_EQ(propertyValueOr(secondProps, "a", ""), "3");
    EXPECT_EQ(propertyValueOr(secondProps, "b", ""), "2");
    EXPECT_EQ(findLastNode(other, "a"), nullptr);
}

// A placement's "type" block refines a class block with the same qualifier, and a class block
// takes only one such refinement. The first WEAPON block turns bullet and rate 1 into bullet and
// rate 5; the second finds no unrefined weapon block and is appended with rocket and no rate.
TEST_F(ContentLoading, PlacementsRefineTheirClass) {
    set.addClass("WEAPON", "Gunner").statements = {
        textBlock("type", {"weapon"}, {textAssign("ammo", {"bullet"}), textAssign("rate", {"1"})}),
        textBlock("type", {"item"}, {textAssign("value", {"1"})}), textAssign("object", {"a"})};
    set.addObject("gunner", 0, 0).statements = {textBlock("type", {"WEAPON"}, {textAssign("rate", {"5"})}),
                                                textBlock("Type", {"weapon"}, {textAssign("ammo", {"rocket"})}),
                                                textBare("override-objects"), textAssign("object", {"b"})};
    const SceneContent content = loadOk();
    const TextNodeList& props = textNodesOrEmpty(content.objects[1].properties);
    std::vector<const TextNode*> weapons;
    for (const TextNode& node : props) {
        // Reading words[0] without a check relies on the loader, which refuses a "type" statement
        // that has no qualifier.
        if (nodeNameIs(node, "type") && lowerCopy(node.words[0]) == "weapon") {
            weapons.push_back(&node);
        }
    }
    ASSERT_EQ(weapons.size(), 2u);
    // The first refines the class's block, the second is appended after the class's statements.
    EXPECT_EQ(propertyValueOr(weapons[0]->children, "ammo", ""), "bullet");
    EXPECT_EQ(propertyValueOr(weapons[0]->children, "rate", ""), "5");
    EXPECT_EQ(propertyValueOr(weapons[1]->children, "ammo", ""), "rocket");
    EXPECT_EQ(findLastNode(weapons[1]->children, "rate"), nullptr);
    EXPECT_EQ(propertyValueOr(props, "object", ""), "b");
    // The class's object a was removed by the directive and b was written after it, so exactly one
    // remains. Checking the value alone would also pass if a were still in the list ahead of b.
    int objects = 0;
    for (const TextNode& node : props) {
        objects += nodeNameIs(node, "object") ? 1 : 0;
    }
    EXPECT_EQ(objects, 1);
    // The class itself is unchanged.
    const TextNodeList& cls = textNodesOrEmpty(content.classes[2].properties);
    EXPECT_EQ(propertyValueOr(findTypeNode(cls, "weapon")->children, "rate", ""), "1");
}

TEST_F(ContentLoading, RefinementMarksFollowTheirStatementsAcrossRemovals) {
    // Removing the "object" statements shifts the weapon blocks; the second placement block must
    // still refine the class's second weapon block, not the first one again.
    set.addClass("WEAPON", "Twin").statements = {textAssign("object", {"a"}),
                                                 textBlock("type", {"weapon"}, {textAssign("slot", {"1"})}),
                                                 textBlock("type", {"weapon"}, {textAssign("slot", {"2"})})};
    // In the class's list Name is at 0, the object at 1 and the weapon blocks at 2 and 3. Once the
    // object is removed the blocks stand at 1 and 2. A mark left on position 2 would now cover the
    // second block and free the first, and "second" would end up beside slot 1.
    set.addObject("Twin", 0, 0).statements = {textBlock("type", {"weapon"}, {textAssign("first", {"x"})}),
                                              textBare("override-objects"),
                                              textBlock("type", {"weapon"}, {textAssign("second", {"y"})})};
    const SceneContent content = loadOk();
    std::vector<const TextNode*> weapons;
    for (const TextNode& node : textNodesOrEmpty(content.objects[1].properties)) {
        if (nodeNameIs(node, "type")) {
            weapons.push_back(&node);
        }
    }
    ASSERT_EQ(weapons.size(), 2u);
    EXPECT_EQ(propertyValueOr(weapons[0]->children, "slot", ""), "1");
    EXPECT_EQ(propertyValueOr(weapons[0]->children, "first", ""), "x");
    EXPECT_EQ(propertyValueOr(weapons[1]->children, "slot", ""), "2");
    EXPECT_EQ(propertyValueOr(weapons[1]->children, "second", ""), "y");
}

TEST_F(ContentLoading, PlacementErrors) {
    struct Case {
        std::string className;
        std::vector<TextNode> statements;
        std::string needle;
        std::string message;
    };
    // These are errors of a placement's own statements on top of a sound level. The Player case
    // fails because the fixture's Kavel is already the player, and it is placed at the
    // create-object block. Most of the others are placed at the statement that carries the bad
    // value.
    const std::vector<Case> cases = {
        {"Nobody", {}, "class-name = Nobody", "unknown class: Nobody"},
        {"Cop",
         {textAssign("derived-from", {"Kavel"})},
         "derived-from",
         "class inheritance directive is not valid in a placement"},
        {"Cop", {textBlock("add", {}, {})}, "add", "TYPE/ADD requires one qualifier and a block"},
        {"Cop", {textAssign("position", {"1", "2", "3"})}, "position = 1, 2, 3", "expected two coordinates"},
        {"Cop", {textAssign("behaviour", {"Player"})}, "create-object", "multiple player placements"},
        {"Cop", {textAssign("gaf-index", {"x"})}, "gaf-index", "invalid integer: x"},
    };
    for (const Case& c : cases) {
        // A copy keeps the failing placement of one case out of the next, so the placement under
        // test always follows just Kavel's.
        ContentSetBuilder local = set;
        local.addObject(c.className, 1, 2).statements = c.statements;
        const ContentFileTexts texts = local.texts();
        // The placement under test is the last create-object of the file.
        const std::string& file = texts.at(kObjects);
        const uint64_t line = lineFrom(file, file.rfind("create-object"), c.needle);
        EXPECT_EQ(loadError(texts), kObjects + ":" + std::to_string(line) + ": " + c.message) << c.message;
    }
}

TEST_F(ContentLoading, ObjectFileStatements) {
    // Each missing statement is reported at the file's first statement, the version line.
    for (const char* key : {"level-name", "3dg-filename", "object-count"}) {
        ContentFileTexts texts = set.texts();
        std::string& file = texts[kObjects];
        const size_t at = file.find(key);
        // Removes the statement together with its newline, from the start of the key up to and
        // including the line end, so that no empty remainder is left to be parsed.
        file.erase(at, file.find('\n', at) + 1 - at);
        EXPECT_EQ(loadError(texts), kObjects + ":1: missing " + key);
    }
    ContentSetBuilder local = set;
    // The file holds one placement whatever the stated count says. Zero, a negative number and one
    // too many are each a mismatch, reported at the version line like the missing statements.
    local.objectCount = 0;
    EXPECT_EQ(loadError(local.texts()), kObjects + ":1: OBJECT-COUNT mismatch");
    local.objectCount = -1;
    EXPECT_EQ(loadError(local.texts()), kObjects + ":1: OBJECT-COUNT mismatch");
    local.objectCount = 2;
    EXPECT_EQ(loadError(local.texts()), kObjects + ":1: OBJECT-COUNT mismatch");
    local.objectCount = std::nullopt;
    // The map name is taken relative to the level's folder. LEVEL is one folder deep and the name
    // climbs two, so it leaves the data root. That is an error, while a map name that merely
    // differs is only a diagnostic.
    local.mapFileName = "../../x.3dg";
    EXPECT_EQ(loadError(local.texts()), "content path escapes data root: LEVEL/../../x.3dg");
}

// Neither a missing level id nor a map name other than the selected level stops the load. The id
// stays empty, the level path asked for wins over the authored map name, and each case leaves one
// line in diagnostics.
TEST_F(ContentLoading, Diagnostics) {
    set.levelId = std::nullopt;
    set.mapFileName = "OTHER.3DG";
    const SceneContent content = loadOk();
    EXPECT_EQ(content.levelId, "");
    EXPECT_EQ(content.diagnostics,
              (std::vector<std::string>{"LEVEL/LEVEL.3DO: LEVEL-ID absent; retained as unspecified",
                                        "LEVEL/LEVEL.3DO: authored map is LEVEL/OTHER.3DG; explicitly selected "
                                        "LEVEL/LEVEL.3DG"}));
    // Case differences in the map name are no difference.
    set.levelId = "7";
    set.mapFileName = "level.3dg";
    EXPECT_TRUE(loadOk().diagnostics.empty());
}

TEST_F(ContentLoading, Paths) {
    // Id 0 is valid and ids may leave gaps. Paths keep the order of the file, so path 3 is at
    // index 1 and has to be found by its id, not by its position.
    set.addPath(0, {{1, 1}});
    set.addPath(3, {{0, 0}, {1, 1}, {2, 2}});
    SceneContent content = loadOk();
    ASSERT_EQ(content.paths.size(), 2u);
    EXPECT_EQ(content.paths[1].points.size(), 3u);

    struct Case {
        ContentPathSpec path;
        std::string needle;
        std::string message;
    };
    // The third member of the path forces the written count; nullopt writes the real number of
    // points. Id 3 collides with the path added above. The counts fail whether they are too high,
    // negative or zero beside an existing point.
    const std::vector<Case> cases = {
        {{3, {{0, 0}}, std::nullopt}, "id = 3\n    count = 1", "invalid or duplicate path ID"},
        {{-1, {{0, 0}}, std::nullopt}, "id = -1", "invalid or duplicate path ID"},
        {{5, {{0, 0}}, 2}, "count = 2", "path Count mismatch"},
        {{5, {}, -1}, "count = -1", "path Count mismatch"},
        {{5, {{0, 0}}, 0}, "count = 0", "path Count mismatch"},
    };
    for (const Case& c : cases) {
        ContentSetBuilder local = set;
        local.paths.push_back(c.path);
        const ContentFileTexts texts = local.texts();
        const std::string& file = texts.at(kPaths);
        const uint64_t line = lineFrom(file, file.rfind("create-path"), c.needle);
        EXPECT_EQ(loadError(texts), kPaths + ":" + std::to_string(line) + ": " + c.message) << c.message;
    }

    ContentFileTexts texts = set.texts();
    texts[kPaths] = renderContentFile({textBlock("create-path", {}, {textAssign("count", {"0"})})});
    EXPECT_EQ(loadError(texts), kPaths + ":2: missing id");
    texts[kPaths] = renderContentFile({textBlock("create-path", {}, {textAssign("id", {"1"})})});
    EXPECT_EQ(loadError(texts), kPaths + ":2: missing count");
    texts[kPaths] = renderContentFile({textBlock(
        "create-path", {}, {textAssign("id", {"1"}), textAssign("count", {"1"}), textAssign("point", {"1"})})});
    EXPECT_EQ(loadError(texts), kPaths + ":5: expected two coordinates");
}

TEST_F(ContentLoading, PatrolReferences) {
    set.addPath(2, {{0, 0}, {1, 1}});
    // A class default of path 0 is silent; the same written in the object file is reported.
    set.addClass("OBJECT", "Walker").statements = {textBlock("type", {"patrol"}, {textAssign("path-id", {"0"})})};
    set.addObject("Walker", 0, 0);
    // Path 9 does not exist, so point 50 cannot be checked against a number of points. Both values
    // are kept and the reference is marked as unknown instead of failing the load.
    set.addObject("Cop", 0, 0).statements = {
        textBlock("type", {"Patrol"}, {textAssign("path-id", {"9"}), textAssign("point-id", {"50"})})};
    set.addObject("Cop", 0, 0).statements = {textBlock("type", {"patrol"}, {textAssign("path-id", {"0"})})};
    set.addObject("Cop", 0, 0).statements = {textBlock("type", {"patrol"}, {textAssign("point-id", {"1"})}),
                                             textBlock("type", {"patrol"}, {textAssign("path-id", {"2"})})};
    const ContentFileTexts texts = set.texts();
    const SceneContent content = loadOk(texts);

    ASSERT_EQ(content.objects.size(), 5u);
    ASSERT_EQ(content.objects[1].patrolRefs.size(), 1u);
    EXPECT_EQ(content.objects[1].patrolRefs[0].pathId, 0);
    EXPECT_FALSE(content.objects[1].patrolRefs[0].pathKnown);
    const PatrolRef& missing = content.objects[2].patrolRefs.at(0);
    EXPECT_EQ(missing.pathId, 9);
    EXPECT_EQ(missing.pointId, 50);
    EXPECT_FALSE(missing.pathKnown);
    const std::string& file = texts.at(kObjects);
    const uint64_t line9 = lineOf(file, "path-id = 9");
    const uint64_t line0 = lineOf(file, "path-id = 0");
    // Only objects 2 and 3 are reported. Object 1 has its path 0 from the class, and the first
    // block of object 4 names no path at all, which leaves pathId at -1 without a diagnostic.
    EXPECT_EQ(content.diagnostics,
              (std::vector<std::string>{
                  kObjects + ":" + std::to_string(line9) + ": object 2 references missing patrol path 9",
                  kObjects + ":" + std::to_string(line0) + ": object 3 references missing patrol path 0"}));
    ASSERT_EQ(content.objects[4].patrolRefs.size(), 2u);
    EXPECT_EQ(content.objects[4].patrolRefs[0].pathId, -1);
    EXPECT_EQ(content.objects[4].patrolRefs[0].pointId, 1);
    EXPECT_FALSE(content.objects[4].patrolRefs[0].pathKnown);
    EXPECT_TRUE(content.objects[4].patrolRefs[1].pathKnown);

    ContentSetBuilder local = set;
    // Path 2 has two points, so index 2 is the first one outside it. Since the path exists the
    // index can be checked, and here a bad one is an error rather than a diagnostic.
    local.addObject("Cop", 0, 0).statements = {
        textBlock("type", {"patrol"}, {textAssign("path-id", {"2"}), textAssign("point-id", {"2"})})};
    ContentFileTexts bad = local.texts();
    EXPECT_EQ(loadError(bad), kObjects + ":" + std::to_string(lineOf(bad.at(kObjects), "point-id = 2")) +
                                  ": patrol point index outside path");
    // Only the statements of the last placement change, so the rest of the level stays sound. The
    // negative id is reported at the line of the type block, not at the path-id inside it.
    local.objects.back().statements = {textBlock("type", {"patrol"}, {textAssign("path-id", {"-2"})})};
    bad = local.texts();
    const std::string& badFile = bad.at(kObjects);
    EXPECT_EQ(loadError(bad), kObjects + ":" + std::to_string(lineFrom(badFile, badFile.rfind("type patrol"), "type")) +
                                  ": invalid negative patrol reference");
}

TEST(ContentLoadingShapes, LevelsAtTheFormatsEdgesLoadAsTheirStatementsMerge) {
    {
        SCOPED_TRACE("as many placements as the token limit allows");
        const ContentShape shape = tokenLimitLevelShape();
        const SceneContent content = loadShape(shape);
        ASSERT_EQ(content.objects.size(), (kTextMaxTokens - 34) / 12 + 1);
        EXPECT_EQ(content.playerObject, 0u);
        const ContentObject& last = content.objects.back();
        const TextNodeList& list = textNodesOrEmpty(last.properties);
        EXPECT_EQ(propertyValueOr(list, "CLASS-NAME", ""), content.classes[last.classIndex].name);
        EXPECT_EQ(propertyValueOr(list, "gaf-name", ""), "decor/" + content.classes[last.classIndex].name + ".gaf");
        // The two extra statements are the placement's own class-name and position.
        EXPECT_EQ(list.size(), textNodesOrEmpty(content.classes[last.classIndex].properties).size() + 2);
        EXPECT_EQ(last.flags.isDetail, true);
        // Placements share their class's statements: the same node, not a copy.
        EXPECT_EQ(findLastNode(list, "energy"),
                  findLastNode(textNodesOrEmpty(content.classes[last.classIndex].properties), "energy"));
    }
    {
        SCOPED_TRACE("a chain of 1,500 derived classes");
        const SceneContent content = loadShape(derivedChainShape(1500));
        const ContentClass& last = content.classes.back();
        ASSERT_EQ(last.name, "Chain1499");
        const TextNodeList& list = textNodesOrEmpty(last.properties);
        // Chain0's six statements; 499 assignments and 499 "type" blocks added; the first
        // override removes the weapon block and the 167 blocks before it, the second the one
        // "object" statement; each directive stays, and "object" comes back once after it.
        EXPECT_EQ(list.size(), 6u + 499 + 499 - 1 - 167 + 1 - 1 + 1 + 1);
        // The directive's cut falls between q499 and q502: the weapon block and the blocks added
        // before it are gone, and those added by classes further down the chain remain.
        EXPECT_EQ(findTypeNode(list, "weapon"), nullptr);
        EXPECT_EQ(findTypeNode(list, "q499"), nullptr);
        EXPECT_NE(findTypeNode(list, "q502"), nullptr);
        // The last class is Chain1499, so this one, 1,000 places before it, is Chain499. It still
        // has its weapon block, which shows that a removal further down the chain does not reach
        // back into the lists of its bases.
        EXPECT_NE(findTypeNode(textNodesOrEmpty(content.classes[content.classes.size() - 1001].properties), "weapon"),
                  nullptr);
        EXPECT_EQ(propertyValueOr(list, "p3", ""), "3");
        EXPECT_EQ(propertyValueOr(list, "object", ""), "o1499");
        EXPECT_EQ(propertyValueOr(list, "speed", ""), "1");
        const TextNodeList& placed = textNodesOrEmpty(content.objects.back().properties);
        EXPECT_EQ(propertyValueOr(placed, "speed", ""), "2");
        // The chain removed the inherited weapon block, so the one found here comes from the
        // placement's own statement, which had nothing left to refine and was appended.
        ASSERT_NE(findTypeNode(placed, "weapon"), nullptr);
        EXPECT_EQ(propertyValueOr(findTypeNode(placed, "weapon")->children, "rate", ""), "4");
        // The base's lists are unchanged by what derived classes and placements add.
        EXPECT_EQ(textNodesOrEmpty(content.classes[1].properties).size(), 6u);
        EXPECT_EQ(propertyValueOr(textNodesOrEmpty(content.classes[1].properties), "speed", ""), "1");
    }
    {
        SCOPED_TRACE("one property of 200,000 values placed 330 times");
        const SceneContent content = loadShape(manyValuesShape(200000, 330));
        ASSERT_EQ(content.objects.size(), 330u);
        const TextNode* first = findLastNode(textNodesOrEmpty(content.objects.front().properties), "note");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->values.size(), 200000u);
        // The values repeat the alphabet: 199,999 divided by 26 leaves 7, so the last one is "h".
        EXPECT_EQ(first->values[199999], std::string(1, static_cast<char>('a' + 199999 % 26)));
        // findLastNode returns a pointer to the node, so equal pointers mean that the first and
        // last of the 330 placements share one node. Copies would amount to 66 million strings.
        EXPECT_EQ(findLastNode(textNodesOrEmpty(content.objects.back().properties), "note"), first);
    }
    {
        SCOPED_TRACE("every placement refines every block of its class, the last first");
        const SceneContent content = loadShape(refinedBlocksShape(1020, 8, 5));
        for (const ContentObject& object : content.objects) {
            const TextNodeList& list = textNodesOrEmpty(object.properties);
            // One Name, 1,020 blocks, and the class-name and position of the placement. A
            // refinement that failed to find its block would be appended and make the list longer.
            // The first and last qualifiers show that the blocks keep the class's order although
            // they are refined from the end.
            ASSERT_EQ(list.size(), 1 + 1020 + 2u);
            EXPECT_EQ(list[1].words.front(), "q0000");
            EXPECT_EQ(list[1020].words.front(), "q1019");
        }
    }
}

TEST(ContentLoadingBudget, InputsWhoseLoadingWouldCostAProductOfTheirSizesAreRefused) {
    // A class placed thousands of times. Its placements share its statements, so a long class
    // costs what each placement adds; but every "type patrol" block of the class is a reference
    // that each placed object keeps, so those grow as the product of the two.
    struct Case {
        size_t classStatements;
        size_t placements;
        bool patrols;
        bool loads;
    };
    const Case cases[] = {
        {30000, 20000, true, false},
        {30000, 20000, false, true},
        // What a level placing a class of patrol blocks a few hundred times needs.
        {200, 400, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.classStatements) + " statements, " + std::to_string(c.placements) +
                     " placements" + (c.patrols ? ", patrol blocks" : ""));
        // The first size counts the class's Name and its note as well. Both survive the loop
        // below, so 200 statements give 198 patrol references for each placement, and a
        // placement's list of 202 with its class-name and position.
        ContentSetBuilder set = repeatedClassContent(c.classStatements, 1, c.placements);
        if (c.patrols) {
            for (TextNode& statement : set.commonClassFiles["THING"].classes[0].statements) {
                if (statement.name != "note") {
                    statement = textBlock("type", {"patrol"}, {});
                }
            }
        }
        const ContentFileTexts texts = set.texts();
        SceneContent content;
        std::string error;
        // 30,000 statements placed 20,000 times would be about 600 million patrol references, and
        // that load must fail. The same sizes without patrol blocks must load, as must 200 by 400,
        // which makes about 80,000 references.
        ASSERT_EQ(loadSceneContent(contentReaderOver(texts), set.levelPath, content, error), c.loads) << error;
        if (c.loads) {
            EXPECT_EQ(content.objects.size(), c.placements);
            EXPECT_EQ(textNodesOrEmpty(content.objects.back().properties).size(), c.classStatements + 2);
            EXPECT_EQ(content.objects.back().patrolRefs.size(), c.patrols ? c.classStatements - 2 : 0u);
            continue;
        }
        // Refused at the placement whose list would pass the bound, which grows with the bytes read.
        size_t fileBytes = 0;
        for (const auto& [path, text] : texts) {
            fileBytes += text.size();
        }
        const std::string exceeded = ": content property lists exceed " +
                                     std::to_string(kContentLoadBaseBytes + kContentLoadBytesPerInputByte * fileBytes) +
                                     " bytes";
        const std::string& objects = texts.at(kObjects);
        // Guards the subtraction below: the sizes are unsigned, so an error shorter than the
        // expected ending would wrap around.
        ASSERT_GT(error.size(), exceeded.size());
        EXPECT_EQ(error.substr(error.size() - exceeded.size()), exceeded);
        // The error begins with the object file's path and a colon, so the line number starts one
        // character after the path. stoull stops reading at the next colon.
        const uint64_t line = std::stoull(error.substr(kObjects.size() + 1));
        size_t at = 0;
        for (uint64_t i = 1; i < line; ++i) {
            at = objects.find('\n', at) + 1;
        }
        EXPECT_EQ(objects.compare(at, std::strlen("create-object"), "create-object"), 0) << error;
    }
}

TEST(ContentLoadingBudget, OverrideDirectivesChargeTheStatementsTheyRemove) {
    // A class of 1,000 statements placed 9,000 times (about 800 KB of text), each placement ending
    // in an override directive. One that finds nothing to remove leaves the shared list as it is
    // and costs nothing; one that removes a statement makes the placement build its list again,
    // so the placements' lists grow as the product of the two and the load is refused.
    for (const bool removes : {false, true}) {
        SCOPED_TRACE(removes ? "each directive removes a statement" : "no directive removes anything");
        const ContentShape shape = overridePlacementsShape(1000, 9000, removes);
        SceneContent content;
        std::string error;
        const bool loaded = loadSceneContent(shape.reader(), shape.levelPath, content, error);
        if (removes) {
            EXPECT_FALSE(loaded);
            // The bound is computed from the shape's own size, so it moves with the input. The
            // message is searched for rather than compared whole, which leaves the placement at
            // which the bound is passed open.
            EXPECT_NE(error.find(": content property lists exceed " +
                                 std::to_string(kContentLoadBaseBytes + kContentLoadBytesPerInputByte * shape.fileBytes()) +
                                 " bytes"),
                      std::string::npos)
                << error;
            continue;
        }
        ASSERT_TRUE(loaded) << error;
        ASSERT_EQ(content.objects.size(), 9000u);
        for (const size_t i : {size_t{0}, size_t{1}, size_t{8999}}) {
            const TextNodeList& list = textNodesOrEmpty(content.objects[i].properties);
            // The class's 1,000 statements plus class-name, position and the directive, which
            // stays in the list even though it removed nothing.
            ASSERT_EQ(list.size(), 1000u + 3);
            EXPECT_EQ(list.back().name.rfind("override-", 0), 0u) << list.back().name;
            // Equal addresses show that the placement's list still reads the class's own node.
            // Entry 1 lies within the inherited statements; the placement's additions come after
            // all of those.
            EXPECT_EQ(&list[1], &textNodesOrEmpty(content.classes[0].properties)[1]);
        }
    }
}

TEST(ContentMerge, AssignmentsReplaceInPlaceAndOthersAppend) {
    TextNodeList list;
    mergeProperty(list, textAssign("a", {"1"}));
    mergeProperty(list, textBare("flag"));
    mergeProperty(list, textAssign("A", {"2"}));
    mergeProperty(list, textBare("flag"));
    mergeProperty(list, textBlock("shield", {}, {textAssign("max", {"1"})}));
    mergeProperty(list, textAssign("shield", {"5"}));
    // What remains is A, two flags and shield. The second a replaced the first at index 0 and took
    // its new case, bare statements were appended even when repeated, and the shield assignment
    // replaced the block at index 3 instead of joining it.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].values, std::vector<std::string>{"2"});
    EXPECT_EQ(list[3].kind, TextNode::kAssignment);
    // A merged block over an assignment of its name replaces it.
    mergeProperty(list, textBlock("thrust", {}, {}));
    // Goes back to index 3, ahead of the thrust block that was appended in between. The size of 5
    // shows that replacing an assignment with a block does not add an entry either.
    mergeProperty(list, textBlock("Shield", {}, {textAssign("x", {"1"})}));
    EXPECT_EQ(list[3].kind, TextNode::kBlock);
    EXPECT_EQ(list.size(), 5u);
    // There is nothing here for the directive to remove, and it is still recorded at the end of
    // the list.
    mergeProperty(list, textBare("override-random-objects"));
    EXPECT_EQ(list.back().name, "override-random-objects");
}

} // namespace
} // namespace kavel
