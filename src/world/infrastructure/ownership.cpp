/*
 * Keeps track of who owns which actor or projectile and ends their lives in step with the actor
 * pool. An ownership link is an index plus the owner's generation at linking time; a removed body
 * gets generation 0, so links stamped with its earlier non-zero generation stop matching without
 * being searched for. setActorOwner and initProjectile write the stamps, liveProjectileOwner and
 * isPlayerOwned compare them, and removeActor and releaseProjectile give handles back and lower
 * the owner's shot count. A carried projectile has no pool handle of its own but lives on its
 * carrier's.
 */
#include "world/content_readings/actor_class_rules.h"
#include "world/game_world.h"

namespace kavel {

namespace {

// Bits of the word that actorStateFlags builds; consumePlayerHitFlash tests one of them.
constexpr uint32_t kStateHidden = 0x8;
constexpr uint32_t kStateBaseOnly = 0x20;
constexpr uint32_t kStateKilled = 0x40;
constexpr uint32_t kStateHitFlash = 0x200;
constexpr uint32_t kStateIndestructible = 0x200000;
constexpr uint32_t kStatePlayerSurprise12 = 0x400000;
constexpr uint32_t kStateInvulnerable = 0x800000;
constexpr uint32_t kStateInActiveSet = 0x8000000;

constexpr uint32_t kTraitTwoPieces = 2;
constexpr uint32_t kTraitFinalObject = 32;
constexpr uint32_t kTraitDirectFireOnly = 64;

// Marks a projectile whose owner is gone; it fails the range test against actors, so later lookups
// end at once.
constexpr uint64_t kNoOwner = ~uint64_t{0};

bool isGivenTrue(const std::optional<bool>& flag) { return flag.has_value() && *flag; }

} // namespace

uint32_t GameWorld::actorStateFlags(uint64_t actor) const {
    if (actor >= actors.size()) {
        return 0;
    }
    const ActorState& state = actors[actor];
    const bool objectInvisible =
        content != nullptr && actor < content->objects.size() && isGivenTrue(content->objects[actor].flags.invisible);
    const bool isPlayer = actor == player;
    uint32_t flags = 0;
    if (objectInvisible || state.carriedHidden) {
        flags |= kStateHidden;
    }
    if (state.baseOnly) {
        flags |= kStateBaseOnly;
    }
    if (state.killed) {
        flags |= kStateKilled;
    }
    if (state.hitFlash) {
        flags |= kStateHitFlash;
    }
    if (state.indestructible) {
        flags |= kStateIndestructible;
    }
    if (isPlayer && surprise.isActive(12)) {
        flags |= kStatePlayerSurprise12;
    }
    if (state.fxShown || (isPlayer && (godMode || surprise.isActive(18)))) {
        // fxShown covers any actor, while god mode and surprise 18 count for the player alone.
        flags |= kStateInvulnerable;
    }
    if (state.inActiveSet) {
        flags |= kStateInActiveSet;
    }
    return flags;
}

uint32_t GameWorld::actorDestructionTraits(uint64_t actor) const {
    if (actor >= actors.size()) {
        return 0;
    }
    uint32_t traits = 0;
    if (content != nullptr && actor < content->objects.size()) {
        // The class decides: a placement cannot make an object the level's final one.
        const uint32_t cls = content->objects[actor].classIndex;
        // A class index out of range reads as an empty property list, which leaves both traits at
        // their false default.
        const TextNodeList& properties =
            textNodesOrEmpty(cls < content->classes.size() ? content->classes[cls].properties : nullptr);
        if (readPropertyBool(properties, "Two-pieces", false)) {
            traits |= kTraitTwoPieces;
        }
        if (readPropertyBool(properties, "Final-object", false)) {
            traits |= kTraitFinalObject;
        }
    }
    if (actors[actor].playerDirectFireOnly) {
        traits |= kTraitDirectFireOnly;
    }
    return traits;
}

// While loading, the kind is derived from the placed object on each call; afterwards the number
// stored on the actor is used, and content is no longer consulted.
ActorKind GameWorld::actorKind(uint64_t actor) const {
    if (actor >= actors.size()) {
        return ActorKind::None;
    }
    if (loading) {
        if (content == nullptr || actor >= content->objects.size()) {
            return ActorKind::None;
        }
        return classCategory(content->objects[actor], actor == player);
    }
    return static_cast<ActorKind>(actors[actor].kind);
}

// Index and generation must change together, since the index alone cannot tell an owner from a
// later body in the same place. An owner index out of range is treated like no owner: the link is
// cleared and the stamp set to 0.
void GameWorld::setActorOwner(uint64_t actor, std::optional<uint64_t> owner) {
    if (actor >= actors.size()) {
        return;
    }
    ContentObject* object = content != nullptr && actor < content->objects.size() ? &content->objects[actor] : nullptr;
    if (owner && *owner < actors.size()) {
        addLinkedActor(actor);
        if (object != nullptr) {
            object->owner = static_cast<uint32_t>(*owner);
        }
        actors[actor].ownerGeneration = actors[*owner].generation;
        return;
    }
    if (object != nullptr) {
        object->owner.reset();
    }
    actors[actor].ownerGeneration = 0;
}

// Expects ownerActor, carrier, class and position to be filled in already. With a valid carrier it
// only copies the carrier's generation and passes the ownership on to the carrier, then returns:
// no handle, id or energy is set. Otherwise it takes a handle from the pool and a fresh id.
void GameWorld::initProjectile(Projectile& projectile) {
    projectile.ownerGeneration =
        projectile.ownerActor < actors.size() ? actors[projectile.ownerActor].generation : 0;
    if (projectile.carrier && *projectile.carrier < actors.size()) {
        const uint64_t carrier = *projectile.carrier;
        projectile.generation = actors[carrier].generation;
        setActorOwner(carrier, projectile.ownerActor < actors.size() ? std::optional<uint64_t>(projectile.ownerActor)
                                                                     : std::nullopt);
        return;
    }
    const PoolHandle handle = actorPool.allocateHandle();
    projectile.poolHandle = handle.index;
    projectile.generation = handle.generation;
    projectile.id = nextProjectileId++;

    // These defaults hold when the class is out of range or has no such node.
    projectile.energy = 1.0f;
    projectile.shield = 0.0f;
    bool alwaysActive = false;
    if (content != nullptr && projectile.classIndex < content->classes.size()) {
        const TextNodeList& properties = textNodesOrEmpty(content->classes[projectile.classIndex].properties);
        if (const TextNode* energy = findLastNode(properties, "Energy")) {
            projectile.energy = readPropertyFloat(energy->children, "Initial", 1.0f);
        }
        if (const TextNode* shield = findLastNode(properties, "Shield")) {
            projectile.shield = readPropertyFloat(shield->children, "Initial", 0.0f);
        }
        alwaysActive = isAlwaysActiveClass(properties);
    }
    projectile.inActiveSet = false;
    projectile.activeSlot = 0;
    projectile.energyDepleted = false;
    projectile.killed = false;
    projectile.wasHit = false;

    const NavBox box = navSpaceBox(projectile.x, projectile.y, 0.0f);
    NavAnchor anchor;
    anchor.point = NativeNavPoint{box[0], box[1], kNavNoObject};
    anchor.worldX = projectile.x;
    anchor.worldY = projectile.y;
    projectile.navAnchor = anchor;
    if (alwaysActive) {
        // Comes last, so that waking works on the reset active-set fields and the new anchor
        // rather than overwriting or preceding them.
        wakeProjectile(projectile);
    }
}

// Returns the owner only while its generation still equals the stamp. A projectile stamped 7 by
// actor 3 has no owner once actor 3 carries generation 0 or 9.
std::optional<uint64_t> GameWorld::liveProjectileOwner(const Projectile& projectile) const {
    if (projectile.ownerActor < actors.size() &&
        projectile.ownerGeneration == actors[projectile.ownerActor].generation) {
        return projectile.ownerActor;
    }
    return std::nullopt;
}

// Not a pure query: a stale link met on the way is erased, on the projectile, its carrier's object
// or an actor in the chain. If actor 5 fired the missile, 3 owns 5 and the player owns 3, the
// first step moves from 5 to 3 and the second finds the player.
bool GameWorld::isPlayerOwned(Projectile& projectile) {
    const std::optional<uint64_t> owner = liveProjectileOwner(projectile);
    if (!owner) {
        projectile.ownerActor = kNoOwner;
        if (projectile.carrier && *projectile.carrier < actors.size() && content != nullptr &&
            *projectile.carrier < content->objects.size()) {
            content->objects[*projectile.carrier].owner.reset();
        }
        return false;
    }
    uint64_t actor = *owner;
    if (actor == player) {
        return true;
    }
    if (content == nullptr) {
        return false;
    }
    // A chain without repeats has at most as many links as there are actors, so this bound also
    // ends a circle of owners.
    for (uint64_t step = 0; step < actors.size(); ++step) {
        if (actor >= content->objects.size()) {
            return false;
        }
        ContentObject& object = content->objects[actor];
        if (!object.owner) {
            return false;
        }
        const uint64_t next = *object.owner;
        if (next >= actors.size() || actors[actor].ownerGeneration != actors[next].generation) {
            object.owner.reset();
            return false;
        }
        if (next == player) {
            return true;
        }
        actor = next;
    }
    return false;
}

// Follows the stored indices alone, without comparing generations, and changes nothing. The bound
// allows one step more than isPlayerOwned because the player is tested at the start of a step, not
// on the next link.
bool GameWorld::ownerChainReachesPlayer(std::optional<uint64_t> attacker) const {
    if (!attacker) {
        return false;
    }
    uint64_t actor = *attacker;
    for (uint64_t step = 0; step <= actors.size() && actor < actors.size(); ++step) {
        if (actor == player) {
            return true;
        }
        if (content == nullptr || actor >= content->objects.size() || !content->objects[actor].owner) {
            return false;
        }
        actor = *content->objects[actor].owner;
    }
    return false;
}

// Returns whether the flash is still set afterwards. With suppress false and a count of 1 or less,
// a set flash is cleared, the timer is set to 500 ms and the result is false; with suppress true
// or a count of 2, it stays set and the result is true.
bool GameWorld::consumePlayerHitFlash(bool suppress, int32_t count) {
    if (player >= actors.size() || !actors[player].alive) {
        return false;
    }
    ActorState& state = actors[player];
    if (!suppress && count <= 1 && (actorStateFlags(player) & kStateHitFlash) != 0) {
        state.hitFlash = false;
        state.hitTimerMs = 500.0f;
    }
    return state.hitFlash;
}

void GameWorld::removeActor(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    removeFromActiveSet(actor);
    const auto carried = carriedProjectiles.find(actor);
    if (carried != carriedProjectiles.end() && carried->second < projectiles.size()) {
        // The carried projectile shared this actor's generation, so it ends together with the
        // actor.
        projectiles[carried->second].live = false;
        projectiles[carried->second].generation = 0;
    }
    ActorState& state = actors[actor];
    if (actorKind(actor) == ActorKind::Ammo && content != nullptr && actor < content->objects.size()) {
        const std::optional<uint32_t> owner = content->objects[actor].owner;
        // The stamp is compared first, so that a later body at the owner's index does not lose a
        // shot it never fired.
        if (owner && *owner < actors.size() && state.ownerGeneration == actors[*owner].generation &&
            actors[*owner].shotsInFlight > 0) {
            --actors[*owner].shotsInFlight;
        }
    }
    // Generation 0 means that no handle is held, so a second removal does not release one again.
    if (state.generation != 0) {
        actorPool.releaseHandleRef(state.poolHandle);
    } else {
        state.poolHandle = kNoIndex;
    }
    state.generation = 0;
    state.knockedBack = false;
}

void GameWorld::releaseProjectile(Projectile& projectile) {
    removeProjectileFromActiveSet(projectile);
    const bool carried = projectile.carrier && *projectile.carrier < actors.size();
    // A carried projectile's handle belongs to its carrier and is given back by removeActor, not
    // here.
    if (!carried) {
        const std::optional<uint64_t> owner = liveProjectileOwner(projectile);
        // The id must still be registered, which makes a repeated release count the shot once;
        // this therefore has to precede the erase below.
        if (projectileIds.count(projectile.id) != 0 && owner && actors[*owner].shotsInFlight > 0) {
            --actors[*owner].shotsInFlight;
        }
        if (projectile.generation != 0) {
            actorPool.releaseHandleRef(projectile.poolHandle);
        } else {
            projectile.poolHandle = kNoIndex;
        }
    }
    if (projectile.id != 0) {
        unlinkProjectileFromCells(ammoCells, projectile.id);
        projectileIds.erase(projectile.id);
    }
    projectile.generation = 0;
}

} // namespace kavel
