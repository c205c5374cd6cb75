#pragma once

// Names of keys as the player sees them in the inventory panel and the options page.

#include <string>

namespace kavel {

// "Unbound" for 0; SDL's name of the scancode, or "Key #" and the number when SDL has none.
std::string keyDisplayName(int scancode);

} // namespace kavel
