#pragma once

// The stored layout of every world record, for every format version 1 to 40: one transfer per
// record (see save_archive.h), each defined in a file of its own beside the table of its stored
// rows. Reading an older version fills what that version lacked and converts old layouts.

#include "persist/archive/save_archive.h"
#include "persist/checkpoint/world_checkpoint.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

// The whole checkpoint. Writing checks it as reading does: a world that fails a check cannot be saved.
void transferWorldCheckpoint(SaveArchive& archive, WorldCheckpoint& checkpoint);

// Entry points that turn a Failure into the error text. Encoding writes version 41; decoding reads
// a payload of the given version into a fresh checkpoint and leaves `out` untouched on failure.
bool encodeWorldCheckpoint(const WorldCheckpoint& checkpoint, std::vector<uint8_t>& payload, std::string& error);
bool decodeWorldCheckpoint(std::span<const uint8_t> payload, uint32_t version, WorldCheckpoint& out,
                           std::string& error);

// Records shared with the save container's own layouts.
void transferAnimationCursor(SaveArchive& archive, AnimationCursorState& cursor);
void transferPosition(SaveArchive& archive, ContentPosition& position);

// Objects, definitions, actors and held items.
void transferContentObject(SaveArchive& archive, ContentObject& object);
void transferTextNode(SaveArchive& archive, TextNode& node);
void transferSharedTextNodes(SaveArchive& archive, SharedTextNodes& nodes);
void transferActorState(SaveArchive& archive, ActorState& actor);
void transferBehaviourConfig(SaveArchive& archive, BehaviourConfig& behaviour);
void transferWeaponSlot(SaveArchive& archive, WeaponSlot& slot);
void transferAmmoStocks(SaveArchive& archive, std::vector<AmmoStock>& stocks);
void transferHeldClassEntry(SaveArchive& archive, HeldClassEntry& entry);
void transferCarriedItem(SaveArchive& archive, CarriedItem& item);
void transferHeldItem(SaveArchive& archive, HeldItem& item);
void transferCreateEntry(SaveArchive& archive, CreateEntry& entry);
void transferGeneratorEntry(SaveArchive& archive, GeneratorEntry& entry);
void transferExplosionState(SaveArchive& archive, ExplosionState& explosion);
void transferBodyGraphicsState(SaveArchive& archive, NativeBodyGraphicsState& graphics);

// Projectiles and missile guidance.
void transferProjectile(SaveArchive& archive, Projectile& projectile);
void transferProjectileCreateEntry(SaveArchive& archive, ProjectileCreateEntry& entry);
void transferMissileGuidanceState(SaveArchive& archive, MissileGuidanceState& guidance);
void transferMissileRoute(SaveArchive& archive, MissileRoute& route);
void transferPendingMissileRoute(SaveArchive& archive, PendingMissileRoute& pending);

// Enemy AI and navigation.
void transferNavPoint(SaveArchive& archive, NativeNavPoint& point);
void transferNavAnchor(SaveArchive& archive, NavAnchor& anchor);
void transferNativeRoute(SaveArchive& archive, NativeRoute& route);
void transferSquareBounds(SaveArchive& archive, NavBox& bounds);
void transferNavGraph(SaveArchive& archive, NativeNavGraph& graph);
void transferNavGraphAxis(SaveArchive& archive, NativeNavGraphAxis& axis);
void transferEnemyRouteState(SaveArchive& archive, NativeEnemyRouteState& state);
void transferNativeEnemyAI(SaveArchive& archive, NativeEnemyAI& ai);
void transferSpiderRouteState(SaveArchive& archive, SpiderRouteState& state);
void transferSpiderAI(SaveArchive& archive, SpiderAI& spider);
void transferSteeringState(SaveArchive& archive, NativeSteeringState& steering);
// A path search, stored as its snapshot. Reading restores it; the messages name the fault of a
// grid that is not positive and even, and of a snapshot that does not restore.
void transferNavigationSearch(SaveArchive& archive, NavigationSearch& search,
                              const char* dimensionsMessage = "Invalid navigation dimensions",
                              const char* stateMessage = "Invalid saved navigation search");

// World-level records.
void transferActorCellGrid(SaveArchive& archive, ActorCellGrid& grid);
void transferBareAmmoCells(SaveArchive& archive, BareAmmoCells& cells);
void transferActiveSet(SaveArchive& archive, ActiveSetSnapshot& active);
void transferActorPool(SaveArchive& archive, ActorPoolSnapshot& pool);
void transferPlayerTurn(SaveArchive& archive, PlayerTurnState& turn);
void transferSpeedMode(SaveArchive& archive, SpeedModeOverride& speed);
void transferLevelTransition(SaveArchive& archive, LevelTransition& transition);
void transferVehicleMotion(SaveArchive& archive, VehicleMotion& motion);
void transferNativeRandom(SaveArchive& archive, NativeRandomState& random);

} // namespace kavel
