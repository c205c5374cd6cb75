/*
 * Registers five files for the score target: two taken whole from writers, then three made by
 * editing the second one's bytes in turn, so the order of the edits matters.
 */
#include "fuzz/seeds.h"
#include "persist/score_table.h"
#include "writers/score_writer.h"

#include <algorithm>

namespace {

kavel::fuzzseeds::Registration reg("score", [](kavel::fuzzseeds::Sink& s) {
    s.add("generated.sco", kavel::formatScoreFile(kavel::makeDefaultScoreTable(kavel::kDefaultScoreSeed)));

    std::array<kavel::ScoreRowSpec, kavel::kScoreRows> rows{};
    // Row 3 gets the name "ddd" and numbers of 0x03030303; row 0's name stays empty.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].numbers.fill(static_cast<uint32_t>(0x01010101u * i));
        rows[i].name = std::string(i, static_cast<char>('a' + i));
    }
    rows[0].numbers.fill(0xFFFFFFFF);
    std::vector<uint8_t> bytes = kavel::writeScoreFile(rows);
    s.add("written.sco", bytes);

    // A name field without NUL: read as 20 bytes, written back as 19.
    std::fill_n(bytes.begin() + 52, kavel::kScoreNameBytes, uint8_t{'N'});
    s.add("name_without_nul.sco", bytes);

    bytes.pop_back();
    s.add("short.sco", bytes);
    bytes.resize(kavel::kScoreFileSize + 1, 0);
    s.add("long.sco", bytes);
});

} // namespace
