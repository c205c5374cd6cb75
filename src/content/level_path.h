#pragma once

// The one rule for a level path that a save keeps: the level being played, the levels a save holds,
// the level a held item was taken from, and the level a pending change leads to. Every road that
// makes a path current or a lift's target holds it, so that no game the content allows has a path
// its save would refuse.

#include <cstddef>
#include <string_view>

namespace kavel {

inline constexpr size_t kLevelPathMaxBytes = 1024;

// Relative, at most kLevelPathMaxBytes, without empty, "." or ".." parts, without a backslash, a
// colon or a NUL, naming a ".3DG" file (any case) whose name is not empty.
bool isValidSavedLevelPath(std::string_view path);

// The target of a level change as a save keeps it: an ending ("*" and what follows it) or a level
// path the save keeps.
bool isValidTransitionTarget(std::string_view target);

} // namespace kavel
