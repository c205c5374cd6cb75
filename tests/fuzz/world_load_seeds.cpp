#include "fuzz/seeds.h"
#include "writers/content_writer.h"

#include <string>
#include <vector>

namespace {

using namespace kavel;

void addSet(fuzzseeds::Sink& sink, const char* name, const ContentSetBuilder& set) {
    const ContentFileTexts texts = set.texts();
    std::string joined = texts.at("COMMON/THING.3DC");
    joined += '\x1e';
    joined += texts.at(set.basePath() + ".3DP");
    joined += '\x1e';
    joined += texts.at(set.basePath() + ".3DO");
    sink.add(name, std::vector<uint8_t>(joined.begin(), joined.end()));
}

// A level that binds body graphics, runs CREATE lists at load and holds a generator.
ContentSetBuilder baseSet() {
    ContentSetBuilder set;
    set.levelPath = "F/L.3DG";
    set.addClass("THING", "Kavel").statements = {textAssign("behaviour", {"Player"}),
                                                 textAssign("gaf-name", {"kavel/body.gaf"})};
    set.addClass("THING", "Puff").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {}),
                                                textAssign("sub-type", {"thing"}), textAssign("gaf-name", {"fx/p.gaf"}),
                                                textAssign("gaf-index", {"1"})};
    set.addClass("THING", "Chimney").statements = {
        textAssign("sub-type", {"thing"}), textAssign("gaf-name", {"things/chimney.gaf"}),
        textAssign("gaf-index", {"2"}),
        textBlock("create", {}, {textAssign("Name", {"Puff"}), textAssign("Offset", {"4", "-2"})})};
    set.addClass("THING", "Seed").statements = {textAssign("behaviour", {"fixed"}),
                                                textBlock("create", {}, {textAssign("Name", {"Seed"})})};
    set.addClass("THING", "Shell").statements = {textAssign("sub-type", {"ammo"}), textBlock("type", {"ammo"}, {}),
                                                 textAssign("gaf-name", {"ammo/shell.gaf"}),
                                                 textAssign("gaf-index", {"3"})};
    set.addClass("THING", "Gen").statements = {
        textAssign("sub-type", {"staticgen"}), textAssign("Bounding-box-size", {"10"}),
        textBlock("type", {"generator"}, {textAssign("Product", {"Puff"}), textAssign("Birth-delay", {"100"})})};
    set.addObject("Kavel", 100, 120);
    set.addObject("Chimney", 200, 220);
    set.addObject("Shell", 250, 260);
    set.addObject("Gen", 300, 320).statements = {textBlock("type", {"generator"}, {textAssign("Birth-delay", {"5"})})};
    return set;
}

fuzzseeds::Registration reg("world_load", [](fuzzseeds::Sink& sink) {
    const ContentSetBuilder set = baseSet();
    addSet(sink, "level.bin", set);

    ContentSetBuilder chain = set;
    chain.addObject("Seed", 400, 400);
    addSet(sink, "create-chain.bin", chain);

    ContentSetBuilder noPlayer = set;
    noPlayer.objects.erase(noPlayer.objects.begin());
    addSet(sink, "no-player.bin", noPlayer);
});

} // namespace
