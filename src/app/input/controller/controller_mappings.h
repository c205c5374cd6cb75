#pragma once

// The game-controller mapping file a player may name on the command line (SDL's database format).

#include <string>
#include <string_view>

namespace kavel {

// How the game's messages about a mapping file that could not be used begin.
inline constexpr std::string_view kControllerMappingFailed = "Controller mapping failed: ";

// Adds the mappings of the file at path; lines that are not mappings, or are for another platform,
// are skipped. False when the file cannot be opened or read, with error "<path>: <reason>", the
// reason as the system gives it.
bool addControllerMappingsFile(const std::string& path, std::string& error);

} // namespace kavel
