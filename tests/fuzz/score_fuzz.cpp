// fuzz-link: kavel_persist
// sample-world: .sco
// The score file: any bytes parse or fail cleanly, a failure leaves the table alone, and a parsed
// table writes an image that parses to the same table, names cut to 19 bytes.

#include "persist/score_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::ScoreTable before = kavel::makeDefaultScoreTable(1);
    kavel::ScoreTable table = before;
    std::string error;
    if (!kavel::parseOriginalScoreFile({data, size}, table, error)) {
        if (size == kavel::kScoreFileSize || error != "Invalid original score file size" || table != before) {
            std::abort();
        }
        return 0;
    }
    if (size != kavel::kScoreFileSize || !error.empty()) {
        std::abort();
    }
    const std::vector<uint8_t> image = kavel::formatScoreFile(table);
    kavel::ScoreTable again;
    if (image.size() != kavel::kScoreFileSize || !kavel::parseOriginalScoreFile(image, again, error)) {
        std::abort();
    }
    for (size_t i = 0; i < kavel::kScoreTableRows; ++i) {
        kavel::ScoreEntry expected = table[i];
        if (expected.name.size() > kavel::kScoreFileNameSize) {
            std::abort();
        }
        if (expected.name.size() > kavel::kScoreNameMaxLength) {
            expected.name.resize(kavel::kScoreNameMaxLength);
        }
        if (again[i] != expected) {
            std::abort();
        }
    }
    return 0;
}
