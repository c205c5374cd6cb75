/*
 * Small helpers the import steps share. Failures and cancellation both leave as
 * std::runtime_error, so one handler at the top can catch either and show its text.
 */
#include "import/progress.h"

namespace kavel {

void reportProgress(const ImportProgressCallback& progress, ImportPhase phase, const std::string& label, uint64_t done,
                    uint64_t total) {
    if (!progress) {
        return;
    }
    // The overall fields stay 0 here.
    ImportProgress report;
    report.phase = static_cast<uint32_t>(phase);
    report.label = label;
    report.done = done;
    report.total = total;
    if (!progress(report)) {
        throw ImportCancelled();
    }
}

std::string asciiUpper(std::string text) {
    // Tests the byte range itself, so the locale has no influence.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::filesystem::path findEntryIgnoringCase(const std::filesystem::path& folder, const std::string& name) {
    const std::string wanted = asciiUpper(name);
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (asciiUpper(entry.path().filename().string()) != wanted) {
            continue;
        }
        // The listing runs to its end even after a match, because "Intro.avi" and "INTRO.AVI" can
        // exist side by side on a case-sensitive file system.
        if (!found.empty()) {
            throw std::runtime_error("Ambiguous filename: " + name);
        }
        found = entry.path();
    }
    return found;
}

// The message is built by the caller even when condition holds.
void throwUnless(bool condition, const std::string& message) {
    if (!condition) {
        throw std::runtime_error(message);
    }
}

} // namespace kavel
