#pragma once

// Proofs that a checkpoint's derived structures (cell grids, pool, active set, navigation graph and
// the reservations the AI holds in it) are consistent with its actors, objects and projectiles.
// They only read the checkpoint and answer yes or no; the callers attach the message.

#include "persist/checkpoint/world_checkpoint.h"

#include <cstdint>

namespace kavel {

// What a failed check refuses, for its message: the Spider navigation structures (pool, cells,
// active set, graph, spiders), the player's turn state, an enemy's routes or a missile's route.
enum class CheckpointFault { None, Position, Navigation, PlayerTurn, EnemyRoute, MissileRoute };

// The messages of a fault for the restore and for the save's validation.
const char* restoreFaultMessage(CheckpointFault fault);
const char* saveFaultMessage(CheckpointFault fault);

// The actor pool, world scalars, cell state, cell grid, pending Ammo flags, graph, projectile
// obstacles, anchors and spider AIs with their route states.
bool validateNavigationCheckpoint(const WorldCheckpoint& checkpoint);
CheckpointFault findNavigationFault(const WorldCheckpoint& checkpoint);
// The enemy AIs and their routes and the missiles' routes, against the spiders' reservations.
bool validateMissileNavigation(const WorldCheckpoint& checkpoint);
CheckpointFault findMissileNavigationFault(const WorldCheckpoint& checkpoint);
bool validateActorCellGrid(const ActorCellGrid& grid, uint64_t actorCount);
bool validateBareAmmoCells(const BareAmmoCells& cells);
// One actor's CREATE list; class indexes are checked only for an actor of this same level.
bool validateCreateState(const ActorState& actor, uint64_t classCount, bool sameLevel);
// One actor's obstacle square.
bool validateSquareBounds(const ActorState& actor);
bool validateSpiderAI(const SpiderAI& spider, uint64_t objectCount);

} // namespace kavel
