#pragma once

// Questions and edits on the keys and code parts an actor holds.

#include "world/records/held_class_entry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

// True for code 0, and when an entry of that id is a plain key. Otherwise true only when the
// entries of that id share one positive part count, their number equals it and part 1 is among them.
bool holdsCompleteCode(std::span<const HeldClassEntry> entries, int32_t codeId);

// Removes every entry of the id, keeping the order of the others.
void eraseHeldClassEntry(std::vector<HeldClassEntry>& entries, int32_t id);

} // namespace kavel
