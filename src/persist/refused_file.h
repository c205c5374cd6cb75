#pragma once

// A user file that the game refused to read is still the user's: before the game first writes
// over it, its bytes are kept beside it as <name>.rejected. One copy is kept; a later refused
// file replaces it.

#include <filesystem>
#include <string>
#include <string_view>

namespace kavel {

inline constexpr std::string_view kRefusedCopySuffix = ".rejected";

// file with ".rejected" added to its name.
std::filesystem::path refusedCopyPath(const std::filesystem::path& file);

// Keeps what lies at file before the game writes over it. True when the write may go ahead:
// nothing lies there (keptAt empty), or its bytes are now whole in refusedCopyPath(file) (keptAt
// names it). False with error when what lies there cannot be kept: it cannot be read, or it is no
// regular file (a folder, a FIFO, a device), which a write must never replace.
bool keepRefusedFile(const std::filesystem::path& file, std::filesystem::path& keptAt, std::string& error);

} // namespace kavel
