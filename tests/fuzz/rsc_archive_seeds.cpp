#include "fuzz/seeds.h"
#include "writers/rsc_writer.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

kavel::fuzzseeds::Registration reg("rsc_archive", [](kavel::fuzzseeds::Sink& s) {
    const std::vector<kavel::RscWriterEntry> entries = {
        {"COMMON\\DATA\\PANEL\\PANEL.GAF", 1, bytesOf("panel bytes")},
        {"underground\\t1u1.3dg", 0x8000, bytesOf("level")},
        {"empty", 0, {}},
        {"UNDERGROUND\\T1U1.3DG", 2, bytesOf("shadowed by the first")},
        {"../data/x.tga", 3, bytesOf("x")},
    };
    s.add("packed.rsc", kavel::writeRscArchive(entries));

    kavel::RscImage moved = kavel::makeRscImage(entries);
    moved.header.dataOffset = 32;
    moved.header.namesOffset = moved.header.dataOffset + moved.header.dataSize + 3;
    moved.header.tableOffset = moved.header.namesOffset + moved.header.namesSize + 1;
    s.add("regions-reversed.rsc", kavel::writeRscArchive(moved));

    const std::vector<kavel::RscWriterEntry> one = {{"A", 0, std::vector<uint8_t>(64, 0x5A)}};
    s.add("one-entry.rsc", kavel::writeRscArchive(one));

    // Names shared by two records, and a record whose name starts inside another name.
    kavel::RscImage shared = kavel::makeRscImage(entries);
    kavel::putRscTableRecord(shared, 2, 2, 0, 0, 5);
    kavel::putRscTableRecord(shared, 3, 0, 0, 3, 4);
    s.add("shared-names.rsc", kavel::writeRscArchive(shared));
});

} // namespace
