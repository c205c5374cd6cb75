#pragma once

// Where the benchmark finds game data the game imported before, and the time-stamped folder of
// one run.

#include <filesystem>
#include <string>

namespace kavel {

inline constexpr const char* kNoGameDataMessage =
    "No existing game data found. Run Ostra to import your disc first, or use --data RESOURCE_DIRECTORY.";
inline constexpr int kMaxRunFolderNames = 10000;
// A selection record holds one fingerprint; longer first lines are not fingerprints.
inline constexpr size_t kMaxSelectionLineBytes = 256;

// True when dir lists the data archive, COMMON or UNDERGROUND (any case) and a resource store
// opens on it. Throws std::filesystem::filesystem_error when the listing fails.
bool isGameDataDirectory(const std::filesystem::path& dir);

// dir itself when it holds game data; else, in dir/data and then dir, the import that
// current.txt selects or the folder itself. Throws std::runtime_error(kNoGameDataMessage) when
// nothing is found.
std::string findImportedGameData(const std::filesystem::path& dir);

// A new folder inside output named by the compact UTC time, with "-1", "-2"... when taken.
// Throws std::filesystem::filesystem_error, or std::runtime_error after 10000 names.
std::filesystem::path createBenchmarkResultDirectory(const std::filesystem::path& output);
// The same with a given stamp in place of the clock's.
std::filesystem::path createBenchmarkResultDirectory(const std::filesystem::path& output, const std::string& stamp);

// The system clock in UTC: "20261214-183000" when compact, else "2026-12-14T18:30:00Z".
std::string utcTimestamp(bool compact);

} // namespace kavel
