#pragma once

// Small helpers that several parts of the shell share.

#include <span>
#include <string>
#include <utility>

namespace kavel {

// Every "\" turned into "/" and every ASCII a..z into upper case; other bytes are kept. Level
// paths are compared and stored in this form.
std::string toUpperPath(std::string text);

// The whole text (or the whole text but one final ";") is a finite float, read as strtof reads it
// in the "C" locale, and not below 0.
bool isNonNegativeNumber(const std::string& text);

using DisplayModeSize = std::pair<int, int>; // width, height

// The mode whose width / height (in float) lies closest to target; the earlier one on a tie; the
// end of an empty range.
std::span<const DisplayModeSize>::iterator nearestAspectMode(std::span<const DisplayModeSize> modes, float target);

} // namespace kavel
