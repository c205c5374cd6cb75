#pragma once

// An import is built in a staging folder of the import root, published with one rename, and
// selected through small records replaced whole. Recovery removes what interrupted runs left.

#include "import/disc_image.h"
#include "import/progress.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kavel {

inline constexpr const char* kStagingMarkerName = ".ostra-staging";
inline constexpr const char* kStagingMarkerText = "Ostra staging v1";
inline constexpr const char* kCurrentSelectionName = "current.txt";
// Selection records and the marker are read no further than this.
inline constexpr size_t kMaxRecordBytes = 64;
inline constexpr uint64_t kMaxTemporaryRecordSize = 17;

// What a run must clean up when it fails: the staging folder until it is published, and the
// temporary selection files it created.
struct ImportRun {
    std::filesystem::path staging;
    std::vector<std::filesystem::path> temporaryFiles;
};

// The first line of a small text file, reading at most 64 bytes; false when it cannot be read.
bool readRecordLine(const std::filesystem::path& path, std::string& line);

std::filesystem::path buildStagingFolder(const std::filesystem::path& root, const std::string& fingerprint,
                                         DiscImage& image, const DiscIndex& index, const DiscSource& source,
                                         const ImportProgressCallback& progress, ImportRun& run);

void publishImport(const std::filesystem::path& staging, const std::filesystem::path& target,
                   const ImportProgressCallback& progress, ImportRun& run);

void selectImport(const std::filesystem::path& root, const std::filesystem::path& selectionRecord,
                  const std::string& fingerprint, const ImportProgressCallback& progress,
                  std::vector<std::filesystem::path>& temporaryFiles);

void recoverInterruptedImport(const std::filesystem::path& root, const ImportProgressCallback& progress);

} // namespace kavel
