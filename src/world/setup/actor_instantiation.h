#pragma once

// Pieces of building an actor from its content object that other rules call on their own.
// GameWorld::instantiateActor itself is declared with the world.

#include "content/content_model.h"
#include "world/records/state_ranges.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kavel {

struct ActorState;
struct GameWorld;

// The roads by which an actor enters the world: a fresh load or spawn, a checkpoint's map actor,
// a held body restored with its checkpoint, and a held body put back on the map.
enum class ContentRoad { Load, Restore, HeldBody, Return };

// What an actor takes from its object and class, set alike on every road: the members
// forEachContentDerived names, whatever the body held before. Besides, a body that has none yet
// takes its first thrust, steering and shield step, and its CREATE and generator lists. The enemy
// AI block, the world's lists and the rest of the state a body starts with are each road's own. A
// held body keeps the thrust it had; off the load, a CREATE list configured here resumes at the
// body's age.
void deriveFromContent(GameWorld& world, ActorState& actor, const ContentObject& object, bool isPlayer,
                       ContentRoad road);

// Every member deriveFromContent sets (a CREATE entry's statement where the entry lost it), given
// to `visit` as (name, a's member, b's member) for two actors at once, so that one body is held
// against another's or takes another's. The weapon slots' readings and the CREATE entries'
// statements go slot by slot and entry by entry, as far as both actors have them: how many there
// are is each body's own.
template <class A, class B, class Visit> void forEachContentDerived(A& a, B& b, Visit&& visit) {
#define KAVEL_DERIVED(member) visit(#member, a.member, b.member);
    KAVEL_DERIVED(kind)
    KAVEL_DERIVED(isAmmoBody)
    KAVEL_DERIVED(visibleWhenFiring)
    KAVEL_DERIVED(playerDirectFireOnly)
    KAVEL_DERIVED(finalObject)
    KAVEL_DERIVED(fxOnTimeMs)
    KAVEL_DERIVED(fxOffTimeMs)
    KAVEL_DERIVED(alwaysAnimate)
    KAVEL_DERIVED(alwaysActive)
    KAVEL_DERIVED(pathKillCandidate)
    KAVEL_DERIVED(settings)
    KAVEL_DERIVED(weight)
    KAVEL_DERIVED(elasticity)
    KAVEL_DERIVED(grip)
    KAVEL_DERIVED(useInertia)
    KAVEL_DERIVED(frictionFactor)
    KAVEL_DERIVED(frictionThreshold)
    KAVEL_DERIVED(isItem)
    KAVEL_DERIVED(launchedPart)
    KAVEL_DERIVED(movable)
    KAVEL_DERIVED(motion)
    KAVEL_DERIVED(searchOnlyInView)
    KAVEL_DERIVED(vehicleType)
    KAVEL_DERIVED(vehicle)
    KAVEL_DERIVED(shieldRegenOn)
    KAVEL_DERIVED(enemySettings)
#undef KAVEL_DERIVED
    for (size_t i = 0; i < a.weapons.size() && i < b.weapons.size(); ++i) {
        visit("weapon ammoClassIndex", a.weapons[i].ammoClassIndex, b.weapons[i].ammoClassIndex);
        visit("weapon initialSlope", a.weapons[i].params.initialSlope, b.weapons[i].params.initialSlope);
        visit("weapon slopeStep", a.weapons[i].params.slopeStep, b.weapons[i].params.slopeStep);
        visit("weapon oneByOne", a.weapons[i].params.oneByOne, b.weapons[i].params.oneByOne);
    }
    for (size_t i = 0; i < a.createEntries.size() && i < b.createEntries.size(); ++i) {
        visit("CREATE statementIndex", a.createEntries[i].statementIndex, b.createEntries[i].statementIndex);
    }
}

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
