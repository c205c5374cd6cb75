#pragma once

// Small lookups on content words and property lists.

#include "content/property_readers.h"

#include <string_view>

namespace kavel {

// Equal lengths and every byte of the text, lower-cased, equal to the key's (given in lower case).
bool equalsLowercase(std::string_view text, std::string_view lowerKey);

// The children of the last statement of the name (ASCII case ignored), or an empty list that lives
// for the whole run.
const TextNodeList& findBlockChildren(const TextNodeList& list, std::string_view name);

} // namespace kavel
