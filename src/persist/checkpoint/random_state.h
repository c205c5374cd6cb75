#pragma once

// The text form of the world's Mersenne Twister kept in a checkpoint: its 624 latest state words
// as unsigned decimal numbers, single spaces between them, whatever the global locale. A reader's
// engine stands at the end of that state, so its next draw is the one the writer's engine would make.

#include <random>
#include <string>
#include <string_view>

namespace kavel {

// Does not advance the engine.
std::string writeRandomState(const std::mt19937& engine);
// False, with the engine untouched, unless the text is exactly 624 such numbers below 2^32.
bool readRandomState(std::string_view text, std::mt19937& engine);

} // namespace kavel
