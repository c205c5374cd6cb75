// Game-data folders in their extracted form: the marker level with files beside it, names that
// differ only in case, links to a folder outside, and folders without the marker.

#include "fuzz/folder_input.h"
#include "fuzz/seeds.h"

#include <string>
#include <vector>

namespace {

using kavel::fuzzfolder::addEntry;

kavel::fuzzseeds::Registration reg("resource_store", [](kavel::fuzzseeds::Sink& s) {
    std::vector<uint8_t> tree;
    addEntry(tree, 1, "Underground", "");
    addEntry(tree, 2, "T1U1.3DG", "map");
    addEntry(tree, 2, "t1u1.3do", "1.3\n");
    addEntry(tree, 1, "DATA", "");
    addEntry(tree, 2, "font.gaf", "GAF");
    addEntry(tree, 3, "link", "");
    addEntry(tree, 0, "readme.txt", "loose");
    s.add("extracted", tree);

    std::vector<uint8_t> ambiguous = tree;
    addEntry(ambiguous, 0, "README.TXT", "other");
    s.add("ambiguous", ambiguous);

    std::vector<uint8_t> linked;
    addEntry(linked, 3, "UNDERGROUND", "");
    addEntry(linked, 1, "COMMON", "");
    addEntry(linked, 2, "thing.3dc", "1.3\n");
    s.add("marker-behind-link", linked);

    std::vector<uint8_t> archives;
    addEntry(archives, 0, "kv-data.rsc", "not an archive");
    s.add("bad-archive", archives);
});

} // namespace
