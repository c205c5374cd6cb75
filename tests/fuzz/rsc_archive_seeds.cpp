#include "content/rsc_archive.h"
#include "fuzz/seeds.h"
#include "writers/rsc_writer.h"

#include <string>
#include <utility>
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

    // The limits. Counts: no entry at all, and one record more than the table holds.
    kavel::RscImage none = kavel::makeRscImage(one);
    none.header.entryCount = 0;
    s.add("count-zero.rsc", kavel::writeRscArchive(none));
    kavel::RscImage beyond = kavel::makeRscImage(one);
    beyond.header.entryCount = 2;
    s.add("count-beyond-table.rsc", kavel::writeRscArchive(beyond));
    // Entries: one that fills the data region and one a byte longer; one that starts at the end
    // of the region with no bytes and one a byte beyond it; a name that is only its terminator.
    const uint32_t dataSize = 64;
    const std::pair<std::pair<uint32_t, uint32_t>, const char*> spans[] = {
        {{0, dataSize}, "entry-fills-data.rsc"},
        {{0, dataSize + 1}, "entry-one-byte-beyond.rsc"},
        {{dataSize, 0}, "entry-empty-at-end.rsc"},
        {{dataSize + 1, 0}, "entry-starts-beyond.rsc"}};
    for (const auto& [span, name] : spans) {
        kavel::RscImage image = kavel::makeRscImage(one);
        kavel::putRscTableRecord(image, 0, 0, 0, span.first, span.second);
        s.add(name, kavel::writeRscArchive(image));
    }
    kavel::RscImage unnamed = kavel::makeRscImage(one);
    kavel::putRscTableRecord(unnamed, 0, 1, 0, 0, dataSize);
    s.add("name-only-terminator.rsc", kavel::writeRscArchive(unnamed));
    // The header alone: the smallest file that can be an archive.
    std::vector<uint8_t> headerOnly = kavel::writeRscArchive(one);
    headerOnly.resize(kavel::kRscHeaderSize);
    s.add("header-only.rsc", headerOnly);
});

} // namespace
