#pragma once

// The count words of a "random" drop statement.

#include <optional>
#include <string_view>

namespace kavel {

// The absolute value of an optionally signed decimal integer within ±2147483647 ("+" dropped once,
// then an optional "-"); none for empty text, a sign alone, any other character or overflow.
std::optional<int> parseMagnitude(std::string_view text);

} // namespace kavel
