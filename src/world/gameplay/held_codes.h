#pragma once

// Questions and edits on the keys and code parts an actor holds.

#include "world/records/held_class_entry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

// True for code 0, and when an entry of that id is a plain key met before any two parts that
// disagree. Otherwise the code parts of that id decide, as in `holdsCompleteCodeParts`.
bool holdsCompleteCode(std::span<const HeldClassEntry> entries, int32_t codeId);

// The code parts of that id alone, plain keys aside: complete when they share one positive part
// count c, part 1 is among them, and either they number c or every part 1..c is among them. A part
// taken twice (the same code placed in two levels) never makes a held code incomplete.
bool holdsCompleteCodeParts(std::span<const HeldClassEntry> entries, int32_t codeId);

// Removes every entry of the id, keeping the order of the others.
void eraseHeldClassEntry(std::vector<HeldClassEntry>& entries, int32_t id);

} // namespace kavel
