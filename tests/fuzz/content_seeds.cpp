/*
 * Builds the starting inputs of the content target. A seed made by addSet is one byte string: the
 * THING class text, then the level's .3DP and .3DO texts, with a separator byte between them.
 * baseSet gives a small level in which classes, objects and a path refer to each other; several
 * seeds copy it and change a field or two, while others grow a builder from nothing. The lambda
 * held by the Registration object hands the results to the sink.
 */
#include "content/content_loading.h"
#include "fuzz/seeds.h"
#include "writers/content_writer.h"

#include <string>
#include <vector>

namespace {

using namespace kavel;

// The order .3DC, .3DP, .3DO is part of the seed format, and the two 0x1e bytes mark where one
// text ends. An empty text still leaves its separator in place, so the later parts keep their
// position.
void addSet(fuzzseeds::Sink& sink, const char* name, const ContentSetBuilder& set) {
    const ContentFileTexts texts = set.texts();
    std::string joined = texts.at("COMMON/THING.3DC");
    joined += '\x1e';
    joined += texts.at(set.basePath() + ".3DP");
    joined += '\x1e';
    joined += texts.at(set.basePath() + ".3DO");
    sink.add(name, std::vector<uint8_t>(joined.begin(), joined.end()));
}

ContentSetBuilder baseSet() {
    ContentSetBuilder set;
    set.levelPath = "F/L.3DG";
    set.commonClassFiles["THING"].header = {
        textBlock("default-property", {}, {textAssign("gaf-index", {"0"}), textAssign("z-shadow", {"no"})}),
        textAssign("difficulty-level", {"1"}), textAssign("player-shield-max", {"150"}),
        textAssign("mine-random-count-ratio", {"0"})};
    set.addClass("THING", "Kavel").statements = {textAssign("behaviour", {"Player"}),
                                                 textAssign("gaf-name", {"kavel/body.gaf"})};
    set.addClass("THING", "Cop").statements = {
        textAssign("sub-type", {"cop"}), textAssign("behaviour", {"Patrol Seeker Guardian"}),
        textBlock("type", {"seeker"}, {textAssign("Target", {"Kavel"})}),
        textBlock("weight", {}, {textAssign("mass", {"3"})}), textAssign("object", {"a"})};
    set.addClass("THING", "BigCop", "Cop").statements = {textBare("override-objects"),
                                                         textBlock("Weight", {}, {textAssign("mass", {"9"})}),
                                                         textBlock("type", {"patrol"}, {textAssign("path-id", {"0"})})};
    set.addClass("THING", "Gen").statements = {textAssign("sub-type", {"staticgen"}),
                                               textBlock("type", {"generator"}, {textAssign("Product", {"Cop"})})};
    // This is the one path of the set. The cop below names it with path-id 1, while the BigCop
    // class names path-id 0, which is not added here.
    set.addPath(1, {{0, 0}, {10, 10}, {20, 0}});
    set.addObject("Kavel", 1, 2);
    // Written as cop although the class is Cop, just as BigCop writes Weight where Cop has weight,
    // so the seed carries names that differ in case alone.
    set.addObject("cop", 3, 4).statements = {
        textBlock("type", {"patrol"}, {textAssign("path-id", {"1"}), textAssign("point-id", {"2"})})};
    set.addObject("BigCop", 5, 6, "Random Tracker").statements = {
        textBlock("type", {"weapon"}, {textAssign("ammo", {"x"})}), textAssign("invisible", {"1;"})};
    set.addObject("Gen", 7, 8);
    return set;
}

fuzzseeds::Registration reg("content", [](fuzzseeds::Sink& sink) {
    const ContentSetBuilder set = baseSet();
    addSet(sink, "level.bin", set);

    ContentSetBuilder missingPath = set;
    missingPath.levelId.reset();
    // Index 1 is the cop, its first statement the type block and that block's first child the
    // path-id, which goes from 1 to 7 while only path 1 was added. Reordering the objects or the
    // block in baseSet would make this line change something else.
    missingPath.objects[1].statements[0].children[0].values = {"7"};
    addSet(sink, "missing-path.bin", missingPath);

    ContentSetBuilder badCount = set;
    // baseSet places four objects, so a count of 3 disagrees with the list.
    badCount.objectCount = 3;
    addSet(sink, "bad-count.bin", badCount);

    // Added without addSet, so this seed has no separator and ends with the class text.
    const std::string classOnly = set.texts().at("COMMON/THING.3DC");
    sink.add("class-only.bin", std::vector<uint8_t>(classOnly.begin(), classOnly.end()));

    // Long property lists: the object's list holds the class's statements, its name and the
    // object's own.
    constexpr size_t kLongList = 1024;
    // The counts run from 1021 to 1025, because the object adds to the class's statements: 1023 of
    // them and the name already make 1024.
    for (const size_t count : {kLongList - 3, kLongList - 2, kLongList - 1, kLongList, kLongList + 1}) {
        ContentSetBuilder big;
        big.levelPath = "F/L.3DG";
        ContentClassSpec& cls = big.addClass("THING", "Big");
        for (size_t i = 0; i < count; ++i) {
            // Each property gets a name of its own, p0, p1 and so on, so none repeats an earlier
            // one.
            cls.statements.push_back(textAssign("p" + std::to_string(i), {"1"}));
        }
        big.addObject("Big", 1, 1);
        addSet(sink, ("property-list-" + std::to_string(count) + ".bin").c_str(), big);
    }
    // A path without points, an object count of zero over one object, and no classes at all.
    ContentSetBuilder edges = set;
    edges.addPath(2, {});
    edges.objectCount = 0;
    addSet(sink, "empty-path-zero-count.bin", edges);
    ContentSetBuilder bare;
    bare.levelPath = "F/L.3DG";
    addSet(sink, "no-classes.bin", bare);

    // Files of about a megabyte whose placements would copy gigabytes if they copied their class:
    // a megabyte value placed 2,500 times, and a class of a thousand statements placed 8,192 times.
    ContentSetBuilder largeValue = repeatedClassContent(2, 1000000, 2500);
    largeValue.levelPath = "F/L.3DG";
    addSet(sink, "large-value-placed-2500.bin", largeValue);
    // 1022 statements placed 8,192 times would come to 8,372,224 statements if each placement held
    // its own copy.
    ContentSetBuilder longClass = repeatedClassContent(kLongList - 2, 1, 8192);
    longClass.levelPath = "F/L.3DG";
    addSet(sink, "long-class-placed-8192.bin", longClass);
});

} // namespace
