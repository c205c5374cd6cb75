#pragma once

// The manifest ".ostra-files-v1" of an import folder: the game files the import wrote with their
// sizes and FNV-1a hashes, and the checks that accept a folder as game data.

#include "import/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavel {

struct BackgroundHasher;

inline constexpr const char* kManifestName = ".ostra-files-v1";
inline constexpr const char* kManifestHeader = "Ostra files v1";
inline constexpr uint64_t kMaxManifestSize = 4096;

// Lists every manifest file of folder with its size and hash, reporting "Verifying " + name for
// each. Files the hasher was given are taken from it (one report each). Throws "Disc has too many
// audio tracks to import (...)" before writing when the record would pass 4096 bytes.
void writeFileManifest(const std::filesystem::path& folder, const ImportProgressCallback& progress,
                       BackgroundHasher* hasher = nullptr);

// True when folder has no manifest, or its manifest is well formed, lists both archives and
// matches the files (sizes, and hashes when verifyHashes).
bool readFileManifest(const std::filesystem::path& folder, bool verifyHashes, const ImportProgressCallback& progress);

// "kv-data.rsc", "Kv-slide.rsc", "Intro.avi" or "music/trackNN.wav".
bool isManifestEntryName(const std::string& name);

// Both archives present (any letter case), opening, and the manifest matching by size.
bool validateArchivePair(const std::filesystem::path& folder);

// The full check of --check-data; never throws.
bool checkImportedFiles(const std::string& folder, std::string& error, const ImportProgressCallback& progress);

} // namespace kavel
