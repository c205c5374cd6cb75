#pragma once

// The per-file work of the import: copying a file out of the disc image, hashing a written file,
// the free-space check and adding the intro movie to a data folder.

#include "import/disc_image.h"
#include "import/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavel {

inline constexpr uint64_t kMaxGameResourceSize = 256ull * 1024 * 1024;
inline constexpr uint32_t kCopyChunkSectors = 32;
inline constexpr size_t kHashBlockSize = 65536;
inline constexpr uint64_t kFreeSpaceMargin = 1024 * 1024;

// Copies the extent of file into destination (created or truncated), reporting under label (the
// destination's name when empty). A failure leaves the partial destination for the caller.
void copyDiscResource(DiscImage& image, const DiscEntry& file, const std::filesystem::path& destination,
                      const ImportProgressCallback& progress, const std::string& label);

// FNV-1a 64 of the whole file, reporting "Verifying " + name after each block.
uint64_t hashFile(const std::filesystem::path& path, const ImportProgressCallback& progress);

// Returns when the folder's volume has bytes plus a 1 MiB margin available to this user.
void checkFreeSpace(const std::filesystem::path& folder, uint64_t bytes);

// The rule of checkFreeSpace with the available space given.
void checkAvailableSpace(const std::filesystem::path& folder, uint64_t bytes, uint64_t available);

// How checkFreeSpace learns the available bytes; tests replace it. False when the query fails.
using FreeSpaceProbe = bool (*)(const std::filesystem::path& folder, uint64_t& available);
FreeSpaceProbe& freeSpaceProbe();

// Adds Intro.avi to dataFolder from the image when the folder has none and the disc has one. True
// when it wrote the movie.
bool copyIntroMovie(const DiscSource& source, const std::filesystem::path& dataFolder,
                    const ImportProgressCallback& progress);

} // namespace kavel
