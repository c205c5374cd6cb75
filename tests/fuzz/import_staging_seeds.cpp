// Import roots as interrupted imports leave them: staging folders with and without their marker,
// temporary records naming their fingerprint or another, published imports with intro leftovers,
// links where folders and records are looked for, and files that are not the import's.

#include "fuzz/folder_input.h"
#include "fuzz/seeds.h"
#include "import/staging.h"

#include <string>
#include <vector>

namespace {

using kavel::fuzzfolder::addEntry;

kavel::fuzzseeds::Registration reg("import_staging", [](kavel::fuzzseeds::Sink& s) {
    const std::string marker = std::string(kavel::kStagingMarkerText) + "\n";
    std::vector<uint8_t> staging;
    addEntry(staging, 1, ".import-0123abcd-1234", "");
    addEntry(staging, 2, kavel::kStagingMarkerName, marker);
    addEntry(staging, 2, "kv-data.rsc", "RSC");
    addEntry(staging, 1, ".import-ff-9", "");
    addEntry(staging, 2, kavel::kStagingMarkerName, "");
    addEntry(staging, 1, ".import-ee-9", "");
    addEntry(staging, 2, kavel::kStagingMarkerName, "Other text\n");
    addEntry(staging, 2, "mine.txt", "a user's file");
    s.add("staging-folders", staging);

    std::vector<uint8_t> records;
    addEntry(records, 0, ".receipt-00ff-77", "00ff\n");
    addEntry(records, 0, ".selected-00ff-78", "abcd\n");
    addEntry(records, 0, ".selected-1-2", "");
    addEntry(records, 0, ".receipt-12-3", "12 and a line longer than any record line may be, well past sixty-four bytes");
    addEntry(records, 0, kavel::kCurrentSelectionName, "00ff\n");
    s.add("records", records);

    std::vector<uint8_t> published;
    addEntry(published, 1, "0123456789abcdef", "");
    addEntry(published, 2, ".intro-123", "partial");
    addEntry(published, 2, ".intro-x", "not a leftover");
    addEntry(published, 2, "Intro.avi", "RIFF");
    addEntry(published, 3, ".import-aa-1", "");
    addEntry(published, 0, ".receipt-aa-2", "aa\n");
    addEntry(published, 3, "abcdef", "");
    s.add("published-and-links", published);
});

} // namespace
