#pragma once

// First-start data preparation: turns the data argument (a folder, an ISO, a BIN or a CUE) into
// a folder the resource store opens, importing the game files from a disc image into the import
// root when needed. Later starts only find the selection record and check the import.

#include "import/progress.h"

#include <filesystem>
#include <string>

namespace kavel {

struct DataLocation {
    std::string resourceDir; // empty after a failure
};

// True with location filled and error empty; false with location empty and one sentence in
// error. Never throws. importRoot is the folder "data" beside the executable.
bool prepareData(const std::string& dataArg, const std::string& importRoot, DataLocation& location,
                 std::string& error, const ImportProgressCallback& progress);

// Adds the intro movie to a published import that lacks one, from the image of sourceFolder whose
// fingerprint is fingerprint.
void restoreMissingIntro(const std::filesystem::path& sourceFolder, const std::filesystem::path& importFolder,
                         const std::string& fingerprint, const ImportProgressCallback& progress);

} // namespace kavel
