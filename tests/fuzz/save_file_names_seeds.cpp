// Names the save folders write, and their near misses.

#include "fuzz/seeds.h"
#include "persist/save/save_folders.h"

#include <string>
#include <vector>

namespace {

// Seeds the name parsers with one name per input, mixing names made by the save folders' own
// functions with hand-written ones that sit at the edges of what parses.
kavel::fuzzseeds::Registration reg("save_file_names", [](kavel::fuzzseeds::Sink& s) {
    // Owner 2147483647 is the largest 32-bit int and 2147483648 one past it; others have owner
    // zero, none, or too many digits for 64 bits.
    std::vector<std::string> names = {kavel::historyFileName(0), kavel::historyFileName(7),
                                      kavel::historyFileName(999), kavel::historyFileName(123456789),
                                      "s07.kvs", "s0007.kvs", "s-01.kvs",
                                      "slot1.kvs.tmp.4242.17", "options.cfg.tmp.2147483647.0",
                                      "options.cfg.tmp.2147483648.0", ".tmp.1.1", "x.tmp.0.1", "x.tmp..1",
                                      ".pending-4242-3", ".pending-0-3", ".pending-99999999999999999999-1",
                                      ".pending-12", "default.kvs", kavel::profileFolderName("Player 1")};
    for (size_t i = 0; i < names.size(); ++i) {
        s.add("name-" + std::to_string(i), std::vector<uint8_t>(names[i].begin(), names[i].end()));
    }
});

} // namespace
