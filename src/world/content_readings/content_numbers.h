#pragma once

// Numbers taken from content text for the world's own records: a lenient leading-number parse and
// truncations that never leave the range of their result type.

#include <cstdint>
#include <optional>
#include <string>

namespace kavel {

// The number at the start of the text as the C library reads it in the "C" locale (leading blanks,
// sign, fraction, exponent, hexadecimal, infinity and not-a-number words); empty when no character
// was consumed. The rest of the text is ignored.
std::optional<float> parseLeadingFloat(const std::string& text);

// The same when the number takes the whole text and is finite; empty otherwise.
std::optional<float> parseWholeFloat(const std::string& text);

// v truncated toward zero and held inside the 32-bit range, infinities at its ends; 0 for
// not-a-number. Every float converts to double exactly, so float callers get the same.
int32_t truncateToInt32(double v);

} // namespace kavel
