#pragma once

// Pieces of building an actor from its content object that other rules call on their own.
// GameWorld::instantiateActor itself is declared with the world.

#include "content/content_model.h"
#include "world/records/state_ranges.h"

#include <cstdint>
#include <utility>

namespace kavel {

struct ActorState;
struct GameWorld;

// The roads by which an actor enters the world: a fresh load or spawn, a checkpoint's map actor,
// a held body restored with its checkpoint, and a held body put back on the map.
enum class ContentRoad { Load, Restore, HeldBody, Return };

// What an actor takes from its object and class, set alike on every road: its kind, the Ammo and
// visible-when-firing flags, direct-fire-only and final-object, the invulnerability timeouts,
// always-animate and always-active, the path-kill candidacy, the weapon slopes, the body physics
// and settings, the vehicle, the ordinary enemy AI's settings, the shield regeneration, and the
// CREATE and generator lists when they are not yet configured (else the CREATE entries take their
// statements again). The enemy AI block, the world's lists and the state a body starts with are
// each road's own. A held body keeps the thrust it had; off the load, a CREATE list configured
// here resumes at the body's age.
void deriveFromContent(GameWorld& world, ActorState& actor, const ContentObject& object, bool isPlayer,
                       ContentRoad road);

// The vehicle a spider drives once its AI has run: its turning from the class settings, no turret.
void takeSpiderVehicleShape(ActorState& state);

// A two-piece vehicle standing as its base alone, or one placed so: fixed, pursuing nobody, and no
// longer counted as an enemy. Its other behaviour flags stay as they were.
void standAsBase(ActorState& actor);

// On-time and off-time (ms) of the invulnerability blink of the first "fx" the object adds whose
// class checks the "bonus-invulnerability" event with both times above 0; (0, 0) when none does.
std::pair<float, float> invulnerabilityFxTimeouts(const SceneContent& content, const ContentObject& object);

// v held to 0..1000000, then truncated toward zero; 0 for not-a-number.
int64_t clampToMillion(float v);

// A position held within the world's position range (state_ranges::kPosition), where content
// places a body and wherever a move takes one.
inline ContentPosition positionInRange(ContentPosition p) {
    return {state_ranges::clampPosition(p.x), state_ranges::clampPosition(p.y)};
}

// The placed objects and the path points of content entering the world, held within that range.
void keepPlacementsInRange(SceneContent& content);

} // namespace kavel
