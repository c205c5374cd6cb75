/*
 * Builds content sets in memory and hands each back as a level path plus the text of its files,
 * keyed by resource path. A shape starts as a ContentSetBuilder filled with classes, paths and
 * placements, which contentShapeOf renders once into text. The two token limit shapes then replace
 * the rendered object file with text assembled by hand, because the builder's layout spends more
 * tokens per placement. References returned by the builder's add methods point into vectors, so
 * each is filled in before the next add to the same list.
 */
#include "writers/content_shapes.h"

#include "content/content_loading.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kavel {

namespace {

// Pads on the left with zeros and never cuts: 7 at width 3 gives "007", while 1234 at width 3
// stays "1234", so distinct numbers stay distinct.
std::string padded(size_t number, size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// Tokens of the object file before its placements: the version, four header assignments and the
// player's placement.
constexpr size_t kTokenLimitHeaderTokens = 2 + 4 * 4 + 16;
// Counts a line break as a token: create-object, [, class-name, =, the name, the break, position,
// =, x, the comma, y and ] make twelve. The sum above counts the same way, with four more for the
// player's second break and its behaviour assignment. Changing the text written below means
// recounting both constants.
constexpr size_t kTokensPerDecorPlacement = 12;

} // namespace

// Counts the text only; the paths used as keys add nothing.
size_t ContentShape::fileBytes() const {
    size_t bytes = 0;
    for (const auto& [path, text] : texts) {
        bytes += text.size();
    }
    return bytes;
}

// The reader gets its own byte copy of the texts, so it stays usable after this shape is changed
// or destroyed.
ContentFileReader ContentShape::reader() const {
    return contentReaderOver(texts);
}

// Renders at this moment: later changes to the builder do not reach the shape.
ContentShape contentShapeOf(const ContentSetBuilder& set) {
    return {set.levelPath, set.texts()};
}

ContentShape largeLevelShape() {
    constexpr int kClasses = 200;
    constexpr int kObjects = 5000;
    constexpr int kPaths = 40;
    ContentSetBuilder set;
    set.commonClassFiles["THING"].header = {
        textBlock("default-property", {}, {textAssign("z-shadow", {"no"}), textAssign("gaf-index", {"1"})})};
    for (int i = 0; i < kClasses; ++i) {
        // Cycles through the categories from index 1, leaving the one at index 0 to its default
        // file without classes.
        const std::string category(kClassCategories[1 + static_cast<size_t>(i) % (kClassCategoryCount - 1)]);
        // Class30 derives from Class0 and Class33 from Class3. The base number is again a multiple
        // of three, so chains form: Class180 goes through 150, 120, 90, 60 and 30 down to Class0,
        // seven classes in all.
        const std::string base = (i >= 30 && i % 3 == 0) ? "Class" + std::to_string(i - 30) : std::string();
        ContentClassSpec& cls = set.addClass(category, "Class" + std::to_string(i), base);
        cls.statements = {textAssign("sub-type", {i % 2 == 0 ? "cop" : "thing"}),
                          textAssign("gaf-name", {"foes/c" + std::to_string(i) + ".gaf"}),
                          textAssign("speed", {std::to_string(i % 7)}),
                          textAssign("behaviour", {i % 4 == 0 ? "Patrol Seeker" : "Random"}),
                          textBlock("weight", {}, {textAssign("mass", {"3"}), textAssign("drag", {"0.5"})}),
                          textBlock("type", {"weapon"}, {textAssign("ammo", {"bullet"}), textAssign("rate", {"2"})}),
                          textBlock("type", {"seeker"}, {textAssign("Target", {"Class0"})}),
                          textAssign("invisible", {"no"})};
    }
    for (int p = 0; p < kPaths; ++p) {
        set.addPath(p, {{0, 0}, {100, 50}, {200, 0}, {100, -50}});
    }
    for (int i = 0; i < kObjects; ++i) {
        // Lays the placements out one unit apart in rows of 640, so no two share a position:
        // number 4999 lands at 519, 7. Number 0 is the player.
        ContentObjectSpec& object = set.addObject("Class" + std::to_string(i % kClasses), static_cast<float>(i % 640),
                                                  static_cast<float>(i / 640), i == 0 ? "Player" : "");
        object.statements = {textAssign("energy", {std::to_string(i % 100)})};
        // Both 200 and 40 are multiples of four, so these placements fall on exactly the classes
        // whose behaviour is "Patrol Seeker", and they use only paths 0, 4, 8 and so on up to 36.
        // Placement 44, for example, takes Class44 and path 4.
        if (i % 4 == 0) {
            object.statements.push_back(
                textBlock("type", {"patrol"},
                          {textAssign("path-id", {std::to_string(i % kPaths)}), textAssign("point-id", {"1"})}));
        }
    }
    return contentShapeOf(set);
}

ContentShape tokenLimitLevelShape() {
    ContentSetBuilder set;
    ContentClassSpec& hero = set.addClass("THING", "Hero");
    hero.statements = {textAssign("gaf-name", {"hero/hero.gaf"}), textAssign("gaf-index", {"1"}),
                       textBlock("thrust", {}, {textAssign("Initial", {"2"})})};
    const char* decorNames[] = {"Tree", "Rock", "Bush", "Lamp"};
    for (size_t d = 0; d < std::size(decorNames); ++d) {
        ContentClassSpec& decor = set.addClass("DECOR", decorNames[d]);
        decor.statements = {textAssign("gaf-name", {"decor/" + std::string(decorNames[d]) + ".gaf"}),
                            textAssign("gaf-index", {std::to_string(d + 1)}),
                            textAssign("shadow-gaf", {"decor/shadows.gaf"}),
                            textAssign("shadow-index", {std::to_string(d + 1)}),
                            textAssign("is-detail", {"yes"}),
                            textAssign("in-ground", {d % 2 == 0 ? "yes" : "no"}),
                            textAssign("sub-type", {"decor"}),
                            textAssign("indestructible", {"yes"}),
                            textBlock("energy", {}, {textAssign("Maximum", {"100"})})};
    }
    // The set has no placements yet, so the object file rendered here is only a stand-by that is
    // overwritten at the end; the class and path files are kept.
    ContentShape shape = contentShapeOf(set);

    // The division rounds down, so a remainder too small for a whole placement is left unused.
    const size_t placements = (kTextMaxTokens - kTokenLimitHeaderTokens) / kTokensPerDecorPlacement;
    // Written by hand because renderContentFile breaks the line after the opening bracket, after
    // each statement and after the closing one. That would cost fifteen tokens per placement
    // instead of twelve, and fewer would fit.
    std::string text = std::string(kContentVersion) + "\n";
    text += "level-name = Crowded\nlevel-id = 7\n3dg-filename = LEVEL.3DG\n";
    text += "object-count = " + std::to_string(placements + 1) + "\n";
    text += "create-object [ class-name = Hero\nposition = 64,64\nbehaviour = Player ] ";
    // An estimate that spares repeated growth: 29 bytes up to the name, 4 for the name, 12 for the
    // position key, 5 for x, 1 for the comma, 2 for y and 3 for the end make 56. Longer
    // coordinates merely make the string grow.
    text.reserve(text.size() + placements * 56);
    for (size_t i = 0; i < placements; ++i) {
        text += "create-object [ class-name = ";
        text += decorNames[i % std::size(decorNames)];
        text += "\nposition = ";
        // Rows of 1024, 24 pixels apart both ways: placement 1025 is the second of the second row,
        // at 56,56.
        text += std::to_string(32 + (i % 1024) * 24);
        text += ',';
        text += std::to_string(32 + (i / 1024) * 24);
        text += " ] ";
    }
    text += '\n';
    // The key must be built just as ContentSetBuilder::texts() builds it, so that this replaces
    // the rendered object file instead of adding a second one.
    shape.texts[set.basePath() + std::string(kObjectFileExtension)] = std::move(text);
    return shape;
}

ContentShape tokenLimitOneStatementDecorShape(int columns, int rows) {
    ContentSetBuilder set;
    ContentClassSpec& hero = set.addClass("THING", "Hero");
    hero.statements = {textAssign("gaf-name", {"hero/hero.gaf"}), textAssign("gaf-index", {"1"}),
                       textBlock("thrust", {}, {textAssign("Initial", {"2"})})};
    set.addClass("DECOR", "Pebble").statements = {textAssign("gaf-name", {"decor/pebble.gaf"})};
    ContentShape shape = contentShapeOf(set);

    const size_t placements = (kTextMaxTokens - kTokenLimitHeaderTokens) / kTokensPerDecorPlacement;
    // Rows of placements 24 pixels apart, as many to a row as the map's width holds.
    const size_t perRow = std::max<size_t>(static_cast<size_t>(columns) * 64 / 24, 1);
    // Spreads the rows over the map's height. The 2 covers a last, partly filled row and keeps
    // that row above the bottom edge. With 1000 placements, 26 to a row and 40 map rows, the step
    // is 1280 / (38 + 2) = 32 and the last row lies at 1248. On a map too low for this the step
    // stays at 1, so rows never collapse onto one another.
    const size_t rowStep = std::max<size_t>(static_cast<size_t>(rows) * 32 / (placements / perRow + 2), 1);
    std::string text = std::string(kContentVersion) + "\n";
    text += "level-name = Pebbles\nlevel-id = 8\n3dg-filename = LEVEL.3DG\n";
    text += "object-count = " + std::to_string(placements + 1) + "\n";
    text += "create-object [ class-name = Hero\nposition = 64,64\nbehaviour = Player ] ";
    text.reserve(text.size() + placements * 52);
    for (size_t i = 0; i < placements; ++i) {
        text += "create-object [ class-name = Pebble\nposition = ";
        text += std::to_string(12 + (i % perRow) * 24);
        text += ',';
        text += std::to_string(rowStep + (i / perRow) * rowStep);
        text += " ] ";
    }
    text += '\n';
    shape.texts[set.basePath() + std::string(kObjectFileExtension)] = std::move(text);
    return shape;
}

// Needs a length of at least 2, because Chain1 is placed whatever the length.
ContentShape derivedChainShape(size_t length) {
    ContentSetBuilder set;
    ContentClassSpec& hero = set.addClass("THING", "Hero");
    hero.statements = {textAssign("gaf-name", {"hero/hero.gaf"})};
    ContentClassSpec& root = set.addClass("OBJECT", "Chain0");
    root.statements = {textAssign("gaf-name", {"chain/chain.gaf"}), textAssign("speed", {"1"}),
                       textBlock("type", {"weapon"}, {textAssign("ammo", {"bullet"})}),
                       textAssign("object", {"Rock"}), textBlock("weight", {}, {textAssign("mass", {"3"})})};
    for (size_t i = 1; i < length; ++i) {
        ContentClassSpec& cls = set.addClass("OBJECT", "Chain" + std::to_string(i), "Chain" + std::to_string(i - 1));
        // The directives are tested first and take the place of the statement that link would have
        // added. With length 9, Chain3 holds override-attributes and Chain6 override-objects,
        // while Chain4 still gets a block and Chain5 an object statement.
        if (i == length / 3) {
            cls.statements = {textBare("override-attributes")};
        } else if (i == 2 * length / 3) {
            cls.statements = {textBare("override-objects")};
        } else if (i % 3 == 0) {
            cls.statements = {textAssign("p" + std::to_string(i), {std::to_string(i)})};
        } else if (i % 3 == 1) {
            cls.statements = {textBlock("type", {"q" + std::to_string(i)}, {textAssign("a", {std::to_string(i)})})};
        } else {
            cls.statements = {textAssign("object", {"o" + std::to_string(i)})};
        }
    }
    set.addObject("Hero", 64, 64, "Player");
    // Samples the chain near its root, in the middle and at its end, so the last placement depends
    // on every link. Its statements reuse the speed and weapon names that Chain0 sets.
    for (const size_t member : {size_t{1}, length / 2, length - 1}) {
        ContentObjectSpec& object = set.addObject("Chain" + std::to_string(member), 100, 100);
        object.statements = {textAssign("speed", {"2"}), textBlock("type", {"weapon"}, {textAssign("rate", {"4"})})};
    }
    return contentShapeOf(set);
}

ContentShape manyValuesShape(size_t values, size_t placements) {
    ContentSetBuilder set;
    ContentClassSpec& cls = set.addClass("THING", "Heavy");
    std::vector<std::string> note;
    note.reserve(values);
    for (size_t i = 0; i < values; ++i) {
        // One letter needs no quotes, so a value costs one byte plus its separator. The letters
        // repeat after z, so values are not distinct beyond 26.
        note.emplace_back(1, static_cast<char>('a' + i % 26));
    }
    cls.statements = {textAssign("note", std::move(note)), textAssign("gaf-name", {"heavy/heavy.gaf"})};
    for (size_t i = 0; i < placements; ++i) {
        set.addObject("Heavy", static_cast<float>(i % 640), static_cast<float>(i / 640));
    }
    return contentShapeOf(set);
}

ContentShape refinedBlocksShape(size_t blocks, size_t placements, size_t qualifierBytes) {
    ContentSetBuilder set;
    ContentClassSpec& cls = set.addClass("THING", "Blocky");
    // The leading letter takes one byte and the digits the rest, at least one: 4 bytes give
    // "q007". If the block count needs more digits than that, the qualifiers grow longer but stay
    // distinct.
    const size_t width = std::max<size_t>(qualifierBytes, 2) - 1;
    for (size_t b = 0; b < blocks; ++b) {
        cls.statements.push_back(textBlock("type", {"q" + padded(b, width)}, {}));
    }
    for (size_t i = 0; i < placements; ++i) {
        ContentObjectSpec& object = set.addObject("Blocky", static_cast<float>(i % 640), static_cast<float>(i / 640));
        object.statements.reserve(blocks);
        // Tests before decrementing, so the unsigned counter runs from blocks - 1 down to 0 and
        // zero blocks give no pass.
        for (size_t b = blocks; b-- > 0;) {
            // Upper case on the placement's side: qualifiers match ignoring case.
            object.statements.push_back(textBlock("TYPE", {"Q" + padded(b, width)}, {}));
        }
    }
    return contentShapeOf(set);
}

// Placements whose override directives remove what the class holds, or nothing.

ContentShape overridePlacementsShape(size_t classStatements, size_t placements, bool removes) {
    ContentSetBuilder set = repeatedClassContent(classStatements, 1, placements);
    if (removes) {
        // Replaces the last statement rather than adding one, so the class keeps the same number
        // of statements in both modes. Index 0 is the only class that repeatedClassContent adds.
        set.commonClassFiles["THING"].classes[0].statements.back() = textAssign("object", {"crate"});
    }
    const char* directives[] = {"override-attributes", "override-objects", "override-random-objects"};
    for (size_t i = 0; i < set.objects.size(); ++i) {
        // Goes at the end of each placement. In the mode without removal, placement 0 takes
        // override-attributes, 1 override-objects, 2 override-random-objects, and 3 starts again.
        set.objects[i].statements.push_back(textBare(removes ? "override-objects" : directives[i % 3]));
    }
    return contentShapeOf(set);
}

ContentShape distinctBareStatementsShape(size_t statements) {
    ContentSetBuilder set;
    ContentClassSpec& hero = set.addClass("THING", "Hero");
    hero.statements = {textAssign("gaf-name", {"hero/hero.gaf"})};
    ContentClassSpec& words = set.addClass("DECOR", "Wordy");
    // The extra one is for the gaf-name statement ahead of the bare words.
    words.statements.reserve(statements + 1);
    words.statements.push_back(textAssign("gaf-name", {"decor/wordy.gaf"}));
    for (size_t i = 0; i < statements; ++i) {
        words.statements.push_back(textBare("w" + std::to_string(i)));
    }
    set.addObject("Hero", 64, 64, "Player");
    set.addObject("Wordy", 200, 200);
    return contentShapeOf(set);
}

} // namespace kavel
