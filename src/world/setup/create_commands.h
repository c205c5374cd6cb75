#pragma once

// CREATE statements: which ordinary statements the world can run. The list set-up is a GameWorld
// member.

#include "content/content_model.h"

namespace kavel {

// False for an ammunition class; true for a launched explosion part; for a "fixed" class true only
// when it does not move and the statement asks for no launch modifier; false otherwise.
bool isOrdinaryCreateSupported(const ContentClass& created, const TextNode& statement);

struct ActorState;
struct GameWorld;

// Gives the CREATE entries that a save stored without their statement the statement a fresh
// configuration of the object finds for them, where its class matches.
void resumeCreateStatements(GameWorld& world, ActorState& actor, const ContentObject& object);

} // namespace kavel
