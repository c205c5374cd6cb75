/*
 * Writes the score table row by row: thirteen 32-bit numbers (52 bytes), then a 20-byte name
 * field.
 */
#include "writers/score_writer.h"

#include "writers/byte_writer.h"

#include <algorithm>

namespace kavel {

std::vector<uint8_t> writeScoreFile(const std::array<ScoreRowSpec, kScoreRows>& rows) {
    ByteWriter out;
    for (const ScoreRowSpec& row : rows) {
        for (uint32_t number : row.numbers) {
            out.u32(number);
        }
        // Keeps at least one zero after the name: 25 characters are cut to 19.
        const size_t nameBytes = std::min<size_t>(row.name.size(), kScoreNameBytes - 1);
        out.text(std::string_view(row.name).substr(0, nameBytes));
        out.zeros(kScoreNameBytes - nameBytes);
    }
    return std::move(out.bytes);
}

} // namespace kavel
