#pragma once

// CREATE statements: which ordinary statements the world can run. The list set-up is a GameWorld
// member.

#include "content/content_model.h"

namespace kavel {

// False for an ammunition class; true for a launched explosion part; for a "fixed" class true only
// when it does not move and the statement asks for no launch modifier; false otherwise.
bool isOrdinaryCreateSupported(const ContentClass& created, const TextNode& statement);

} // namespace kavel
