#pragma once

// What every step of the import shares: the progress record and its callback, the cancellation
// exception, and the case-insensitive lookup of a file in a folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace kavel {

enum class ImportPhase : uint32_t {
    Locating = 0,
    CopyingResources = 1,
    CopyingMusic = 2,
    VerifyingAndSaving = 3,
};

struct ImportProgress {
    uint32_t phase = 0; // an ImportPhase
    std::string label;
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t overallDone = 0;
    uint64_t overallTotal = 0;
};

// True lets the work go on, false asks it to stop. May be empty: nothing is reported then.
using ImportProgressCallback = std::function<bool(const ImportProgress&)>;

inline constexpr const char* kImportCancelledMessage = "Import cancelled. Your original disc image was not changed.";

struct ImportCancelled : std::runtime_error {
    ImportCancelled() : std::runtime_error(kImportCancelledMessage) {}
};

// Calls progress with {phase, label, done, total, 0, 0}; throws ImportCancelled when it answers
// false. Does nothing when progress is empty.
void reportProgress(const ImportProgressCallback& progress, ImportPhase phase, const std::string& label, uint64_t done,
                    uint64_t total);

// a-z to A-Z; every other byte stays.
std::string asciiUpper(std::string text);

// The entry of folder (one level) whose name equals name ignoring ASCII case, as the folder spells
// it; empty when there is none. Throws "Ambiguous filename: " + name when two match, and the
// file-system error of the listing when the folder cannot be listed.
std::filesystem::path findEntryIgnoringCase(const std::filesystem::path& folder, const std::string& name);

// Throws std::runtime_error(message) unless condition holds.
void throwUnless(bool condition, const std::string& message);

} // namespace kavel
