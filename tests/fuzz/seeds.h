#pragma once

// Seed files of the fuzz targets, written by the format writers. A *_seeds.cpp file registers
// the seeds of one target with a static Registration.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavel::fuzzseeds {

struct Sink {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Seeds too large or slow to mutate: written to <target>-large, which CTest replays and the
    // fuzzing commands leave out.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> largeFiles;
    // Seeds that could not be made: the program reports them and fails, so that a corpus short
    // of them never passes for whole.
    std::vector<std::string> failures;
    // Seeds left out because the third-party test data they start from is missing.
    bool leftOut = false;
    void add(std::string name, std::vector<uint8_t> bytes) { files.emplace_back(std::move(name), std::move(bytes)); }
    void addLarge(std::string name, std::vector<uint8_t> bytes) {
        largeFiles.emplace_back(std::move(name), std::move(bytes));
    }
    void fail(std::string message) { failures.push_back(std::move(message)); }
};

struct Entry {
    const char* target;
    void (*write)(Sink&);
    // Its seeds start from the third-party test data (intro_fuzz_seeds.h), which a clone alone lacks.
    bool thirdPartyData;
};

std::vector<Entry>& registry();

struct Registration {
    Registration(const char* target, void (*write)(Sink&), bool thirdPartyData = false);
};

} // namespace kavel::fuzzseeds
