// Surprises: activation and the random pick, the per-tick step, the start and end effects, the
// screen shake, the orbit of "No Inertia Control !" and the effect altitudes.

#include "world/interactions/surprises.h"

#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kavel {
namespace {

constexpr int32_t kSurpriseMessageKind = 5;
constexpr int32_t kSurpriseMessageColour = 0xFF2010;
constexpr float kSurpriseMessageX = 188.0f;
constexpr float kSurpriseMessageY = 108.0f;
// The level falls by one per 14 ms, so the cap limits a shake to 2100 ms.
constexpr float kShakeCap = 150.0f;
// Reach to either side of the player's cell, which makes a block of up to 13 by 13 cells.
constexpr int32_t kDestroyAroundCells = 6;
constexpr int32_t kOrbitPoints = 5;
constexpr const char* kOrbitFxClass = "No-Inertia-Control-FX-1";

const TextNodeList& classPropertiesOf(const ContentClass& cls) { return textNodesOrEmpty(cls.properties); }

// Works by pointer distance, so cls must be the element inside content.classes itself; a copy
// would give a meaningless index.
uint32_t classIndexOf(const SceneContent& content, const ContentClass& cls) {
    return static_cast<uint32_t>(&cls - content.classes.data());
}

} // namespace

// Scales the draw to 0..135 and walks down the table, taking off the weights passed. A draw of
// 0x80000000 gives 68; types 2 to 11 use up 66 of it, and the 2 left is below the weight 5 of type
// 12. The comparison is strict, so a weight of 0 can't be picked. The weights must add up to
// kSurpriseWeightTotal, or the odds shift and the last type takes whatever is left over.
int32_t drawSurpriseType(NativeRandomState& stream) {
    const uint32_t p = stream.draw();
    auto r = static_cast<int32_t>((uint64_t{p} * kSurpriseWeightTotal) >> 32);
    for (int32_t type = 2; type <= kSurpriseCount; ++type) {
        const int32_t weight = kSurpriseKinds[static_cast<size_t>(type)].weight;
        if (weight > r) {
            return type;
        }
        r -= weight;
    }
    return kSurpriseCount;
}

// The altitude comes from the class itself and is cut to a whole number; the bobbing values come
// from its "fx" block. Without that block they keep the defaults of the struct.
VerticalOscillation readVerticalOscillation(const ContentClass& cls) {
    const TextNodeList& properties = classPropertiesOf(cls);
    VerticalOscillation result;
    result.altitude = std::trunc(readPropertyFloat(properties, "Altitude", 0.0f));
    if (const TextNode* fx = findTypeNode(properties, "fx")) {
        result.amplitude = readPropertyFloat(fx->children, "vertical-amplitude", 0.0f);
        result.pulsation = readPropertyFloat(fx->children, "vertical-pulsation", 0.0f);
        result.phase = readPropertyFloat(fx->children, "vertical-phase", 0.0f);
        result.onlyWhenVisible = readPropertyBool(fx->children, "only-when-visible", false);
    }
    return result;
}

namespace {

// The stream of surprise draws: the third while the original demo plays, else the second.
NativeRandomState& surpriseStream(GameWorld& world) {
    const bool demo = world.view && (world.view->flags2 & (kViewNarrowMargins | kViewDemoPlayback)) != 0;
    return world.nativeRandoms[demo ? 2 : 1];
}

// The player's altitude: its actor's when set, else its object's "Altitude".
float playerAltitude(const GameWorld& world) {
    if (world.player < world.actors.size() && world.actors[world.player].altitudeSet) {
        return world.actors[world.player].altitude;
    }
    if (world.content != nullptr && world.player < world.content->objects.size()) {
        return readPropertyFloat(textNodesOrEmpty(world.content->objects[world.player].properties), "Altitude", 0.0f);
    }
    return 0.0f;
}

// Sets a new random offset on both axes, each from -reach to +reach, and adds to the level already
// there. With reach 16 the span is 33, and a draw of 0x80000000 gives 16, hence an offset of 0.
// Two numbers leave the stream per kick, which shifts the surprise draws that follow.
void shakeKick(GameWorld& world, int32_t reach, float level) {
    NativeRandomState& stream = surpriseStream(world);
    const uint32_t p1 = stream.draw();
    const uint32_t p2 = stream.draw();
    const auto span = static_cast<uint64_t>(2 * reach + 1);
    SurpriseState& s = world.surprise;
    s.shakeOffset[0] = static_cast<float>(-reach + static_cast<int32_t>((uint64_t{p1} * span) >> 32));
    s.shakeOffset[1] = static_cast<float>(-reach + static_cast<int32_t>((uint64_t{p2} * span) >> 32));
    s.shakeLevel = std::min(kShakeCap, s.shakeLevel + level);
    s.shakeMs = s.shakeLevel * 14.0f;
}

} // namespace

// Announces a surprise and sets its timers; the effect itself waits for advanceSurprise to call
// startSurprise. A request is refused while another surprise is set. That test comes before the
// random pick, so a refused request takes nothing from the stream.
bool GameWorld::activateSurprise(int32_t type) {
    if (type <= 0 || type > kSurpriseCount || surprise.type != 0) {
        return false;
    }
    if (type == 1) {
        type = drawSurpriseType(surpriseStream(*this));
    }
    // A shake from a hit, and the triple-fire spread, outlive any surprise.
    SurpriseState fresh;
    fresh.shakeLevel = surprise.shakeLevel;
    fresh.shakeOffset = surprise.shakeOffset;
    fresh.tripleFireLevel = surprise.tripleFireLevel;
    fresh.shakeMs = fresh.shakeLevel * 14.0f;
    surprise = std::move(fresh);

    const SurpriseKind& kind = kSurpriseKinds[static_cast<size_t>(type)];
    surprise.type = type;
    surprise.startDelayMs = kSurpriseStartDelayMs;
    surprise.remainingMs = kind.durationMs;

    WorldMessage message;
    message.kind = kSurpriseMessageKind;
    message.text = std::string(kind.name);
    message.x = kSurpriseMessageX;
    message.y = kSurpriseMessageY;
    // One-shot kinds last 1 ms in the table, so they count as 3000 here and end up at the 5000
    // minimum. A surprise of 10000 shows its message for 10500.
    const double shown = kind.durationMs >= 2.0f ? static_cast<double>(kind.durationMs) : 3000.0;
    message.durationMs = std::max(5000.0, shown + 500.0);
    message.colour = kSurpriseMessageColour;
    messages.push(std::move(message));
    return true;
}

// Fades the shake first, since that runs without a surprise too, then moves the surprise through
// delay, start, countdown and end, at most one stage change per call. A step that uses up the
// delay returns at once, so the effect starts on the next one.
void GameWorld::advanceSurprise(float dtMs) {
    if (!std::isfinite(dtMs) || dtMs < 0.0f) {
        return;
    }
    const float decay = dtMs / 14.0f;
    surprise.shakeLevel = std::max(0.0f, surprise.shakeLevel - decay);
    surprise.shakeMs = surprise.shakeLevel * 14.0f;
    // The view swings to the other side every tick, a little less each time.
    for (float& c : surprise.shakeOffset) {
        // With a decay of 1 an offset of 10 goes to -9, then 8, then -7; anything within one decay
        // of 0 stops there.
        if (c > decay) {
            c = -(c - decay);
        } else if (c < -decay) {
            c = -c - decay;
        } else {
            c = 0.0f;
        }
    }
    if (surprise.type == 0) {
        return;
    }
    // Spawns one set when 100 ms more of the effect have passed. A long step still spawns a single
    // set, and the following steps catch up because the due time moves on by a fixed 100.
    if (surprise.type == kSurpriseNoInertia && surprise.started && surprise.startDelayMs <= 0.0f &&
        kOrbitEffectMs - surprise.remainingMs >= surprise.nextOrbitSpawnMs) {
        spawnOrbitFx(false);
        surprise.nextOrbitSpawnMs += 100.0f;
    }
    // Losing the player ends the surprise with a full reset; the shake and shot levels kept at a
    // normal end are dropped here.
    if (player >= actors.size() || !actors[player].alive) {
        endSurprise();
        return;
    }
    if (surprise.startDelayMs > 0.0f) {
        surprise.startDelayMs = std::max(0.0f, surprise.startDelayMs - dtMs);
        return;
    }
    // Tested before the countdown below, so a 1 ms surprise still gets its start: one step brings
    // it to 0 and starts it, the next one ends it. endSurprise resets the whole state, hence the
    // values that outlive the surprise are copied out first and put back after.
    if (surprise.remainingMs <= 0.0f) {
        const int32_t circularShots = surprise.circularShots;
        const float tripleFireLevel = surprise.tripleFireLevel;
        const float shakeLevel = surprise.shakeLevel;
        const std::array<float, 2> shakeOffset = surprise.shakeOffset;
        endSurprise();
        surprise.circularShots = circularShots;
        surprise.tripleFireLevel = tripleFireLevel;
        surprise.shakeLevel = shakeLevel;
        surprise.shakeOffset = shakeOffset;
        surprise.shakeMs = shakeLevel * 14.0f;
        return;
    }
    surprise.remainingMs = std::max(0.0f, surprise.remainingMs - dtMs);
    if (!surprise.started) {
        startSurprise();
    }
}

// Applies the effect once, after the delay. Whatever is changed outside the surprise state must be
// saved here or be reversible, because endSurprise undoes it from these values.
void GameWorld::startSurprise() {
    surprise.started = true;
    const int32_t type = surprise.type;
    // The old speed is kept for endSurprise to restore. A speed of 80 becomes 160 with
    // kSurpriseXtc and 20 with kSurpriseThrustLoss. Without an override at this moment nothing is
    // scaled.
    if ((type == kSurpriseXtc || type == kSurpriseThrustLoss) && playerSpeedOverride) {
        PlayerSpeedOverride& o = *playerSpeedOverride;
        o.unscaledSpeed = o.speed;
        o.surpriseScaled = true;
        o.speed *= type == kSurpriseXtc ? 2.0f : 0.25f;
    }
    if (content == nullptr || player >= actors.size() || player >= content->objects.size()) {
        prepareSurpriseFx();
        return;
    }
    ActorState& me = actors[player];
    if (type == kSurpriseXtc) {
        uint32_t clock = 0;
        // Converting a double outside the range of uint32_t is undefined, so such a clock counts
        // as 0.
        if (std::isfinite(clockMs) && clockMs >= 0.0 && clockMs < 4294967296.0) {
            clock = static_cast<uint32_t>(clockMs);
        }
        // The low two bits of the millisecond clock choose the voice, without a draw from the
        // stream: 0 and 1 give the first, 2 and 3 the second. A clock of 1002 leaves 2 and plays
        // the second.
        playVoice((clock & 3u) < 2u ? "V-ARIBA.WAV" : "V-YEEPEE.WAV", 3000, 2000, 0);
        prepareSurpriseFx();
        return;
    }
    if (type == kSurpriseAutoShield) {
        // endSurprise takes the same 10 off again, so the two amounts must stay equal.
        me.shieldRegenStep = (me.shieldRegenStepSet ? me.shieldRegenStep : 0.0f) + 10.0f;
        me.shieldRegenStepSet = true;
        prepareSurpriseFx();
        return;
    }
    prepareSurpriseFx();
    const ContentPosition at = playerPosition();
    switch (type) {
    case kSurpriseTrap:
        for (const char* name : {"Explosion", "Shock-Wave"}) {
            const ContentClass* cls = findClass(*content, name);
            if (cls == nullptr) {
                continue;
            }
            const size_t spawned = spawnObject(classIndexOf(*content, *cls), at);
            // A failed spawn gives an index past the table, and there is then nothing to mark.
            if (spawned < actors.size()) {
                actors[spawned].effectBody = true;
                actors[spawned].visible = false;
                switchBehaviourOff(spawned);
            }
        }
        // Looked up again instead of using `me`, because that reference was taken before the
        // spawns and would not survive a move of the actor table.
        actors[player].energy *= 0.75f;
        actors[player].shield *= 0.75f;
        shakeKick(*this, 16, 100.0f);
        break;
    case kSurpriseWeaponJam:
        surprise.weaponJammed = !me.weapons.empty();
        break;
    case kSurpriseNoInertia:
        // Puts the points on the player until updateSurpriseOrbit first spreads them out.
        surprise.orbitPoints.fill(at);
        surprise.orbitPointsSet = true;
        spawnOrbitFx(true);
        break;
    case kSurpriseDestroyAround:
        destroyAround();
        // The level of 200 is cut to the cap of 150; the wider reach still makes this kick
        // stronger than the trap's.
        shakeKick(*this, 32, 200.0f);
        break;
    case kSurpriseInvisibleDrone: {
        ContentObject& object = content->objects[player];
        // The place and both flags are saved before they are overwritten; at the end the player is
        // put back at this starting point.
        surprise.droneStart = at;
        surprise.savedHidden = object.flags.invisible.value_or(false);
        surprise.savedSolid = me.visible;
        object.flags.invisible = true;
        me.visible = false;
        markActorDirty(player);
        break;
    }
    case kSurpriseAllWeapons:
        for (AmmoStock& stock : me.ammoStocks) {
            // Copied before the count is raised to the maximum, since endSurprise restores the
            // count from this copy.
            surprise.savedAmmo.push_back(stock);
            stock.count = stock.max;
        }
        refreshPlayerWeapon();
        break;
    default:
        break;
    }
}

// Marks actors and projectiles in the cells around the player for destruction and removes nothing
// itself, so the cell lists can be walked meanwhile. Cells are 64 by 32 units. A player outside
// the level, or at a position that is not finite, leaves everything untouched.
void GameWorld::destroyAround() {
    if (content == nullptr || level == nullptr) {
        return;
    }
    const ContentPosition at = playerPosition();
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || at.x < 0.0f || at.y < 0.0f ||
        at.x >= static_cast<float>(level->width) * 64.0f || at.y >= static_cast<float>(level->height) * 32.0f) {
        return;
    }
    const int64_t column = static_cast<int64_t>(at.x / 64.0f);
    const int64_t row = static_cast<int64_t>(at.y / 32.0f);
    const auto destroyActorHere = [this](uint64_t a) {
        // The player's own cell is in the block, so the player has to be left out by index.
        if (a == player || a >= actors.size()) {
            return;
        }
        ActorState& victim = actors[a];
        if (victim.indestructible || victim.playerDirectFireOnly) {
            return;
        }
        victim.energy = 0.0f;
        // Marked for destruction; the queued-kill step destroys it.
        victim.killPending = true;
        addToActiveSet(a);
    };
    const auto destroyProjectileHere = [this](uint64_t id) {
        // The cell lists hold projectile ids, not positions in the projectile table. An id that is
        // no longer known, or whose shot is not live, is passed over.
        const auto record = projectileIds.find(id);
        if (record == projectileIds.end() || record->second >= projectiles.size()) {
            return;
        }
        Projectile& p = projectiles[record->second];
        if (!p.live) {
            return;
        }
        if (p.classIndex < content->classes.size()) {
            const TextNodeList& props = classPropertiesOf(content->classes[p.classIndex]);
            if (readPropertyBool(props, "Indestructible", false) ||
                readPropertyBool(props, "Player-direct-fire-only", false)) {
                return;
            }
        }
        p.energy = 0.0f;
        p.energyDepleted = true;
        // A sleeping shot is woken so that it is handled in the active set.
        if (!p.inActiveSet) {
            wakeProjectile(p);
        }
    };
    for (int64_t r = std::max<int64_t>(row - kDestroyAroundCells, 0);
         r <= std::min<int64_t>(row + kDestroyAroundCells, int64_t{cells.height} - 1); ++r) {
        for (int64_t c = std::max<int64_t>(column - kDestroyAroundCells, 0);
             c <= std::min<int64_t>(column + kDestroyAroundCells, int64_t{cells.width} - 1); ++c) {
            // Cells are numbered down the columns: with a height of 100, column 10 and row 5 give
            // 1005.
            const auto cell = static_cast<uint64_t>(c) * static_cast<uint64_t>(cells.height) + static_cast<uint64_t>(r);
            uint64_t b = cell < cells.cellHeads.size() ? cells.cellHeads[cell] : kNoIndex;
            uint64_t id = cell < ammoCells.cellHeads.size() ? ammoCells.cellHeads[cell] : kNoIndex;
            // Both lists run newest first; a projectile goes first only when strictly newer. The next
            // links are read before a visit, which does not relist anything.
            while (b != kNoIndex || id != kNoIndex) {
                const auto link = id != kNoIndex ? ammoCells.links.find(id) : ammoCells.links.end();
                const uint64_t projectileStamp = link != ammoCells.links.end() ? link->second.stamp : 0;
                const uint64_t actorStamp = b != kNoIndex && b < cells.stampOf.size() ? cells.stampOf[b] : 0;
                // Merges the two lists by stamp. Actors stamped 9 and 4 and a projectile stamped 7
                // are visited as 9, 7, 4. A projectile without a link counts as stamp 0 and ends
                // its list.
                if (id != kNoIndex && (b == kNoIndex || projectileStamp > actorStamp)) {
                    const uint64_t next = link != ammoCells.links.end() ? link->second.next : kNoIndex;
                    destroyProjectileHere(id);
                    id = next;
                } else {
                    const uint64_t next = b < cells.nextInCell.size() ? cells.nextInCell[b] : kNoIndex;
                    destroyActorHere(b);
                    b = next;
                }
            }
        }
    }
}

// Takes back what startSurprise changed and then clears the state. The clearing must stay last,
// because the undo steps read the type, the saved ammunition and the starting point from it.
void GameWorld::endSurprise() {
    for (size_t i = 0; i < heldItems.size();) {
        // The body is released while the record still exists. After an erase the next item has
        // moved to index i, so i stays as it is.
        if (heldItems[i].temporary && heldItems[i].holder == player) {
            releaseHeldItemBody(heldItems[i]);
            heldItems.erase(heldItems.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    const bool playerValid = content != nullptr && player < actors.size() && player < content->objects.size();
    // A surprise cut off during its delay has changed nothing yet, and undoing it would lower the
    // shield step or move the player to an unset point.
    if (playerValid && surprise.started) {
        ActorState& me = actors[player];
        switch (surprise.type) {
        case kSurpriseAutoShield:
            me.shieldRegenStep = std::max(0.0f, (me.shieldRegenStepSet ? me.shieldRegenStep : 10.0f) - 10.0f);
            me.shieldRegenStepSet = true;
            break;
        case kSurpriseAllWeapons:
            for (AmmoStock& stock : me.ammoStocks) {
                // Matched by name, and a used copy is removed, so two stocks of the same name each
                // get their own count back. A stock gained during the surprise has no copy and
                // keeps its count.
                const auto saved = std::find_if(surprise.savedAmmo.begin(), surprise.savedAmmo.end(),
                                                [&stock](const AmmoStock& s) { return s.name == stock.name; });
                if (saved != surprise.savedAmmo.end()) {
                    stock.count = saved->count;
                    surprise.savedAmmo.erase(saved);
                }
            }
            break;
        case kSurpriseInvisibleDrone: {
            ContentObject& object = content->objects[player];
            const ContentPosition start = surprise.droneStart;
            object.position = start;
            // Navigation axes run along the sum and the difference of y / 32 and x / 64, scaled by
            // 35.777. For x 640 and y 320 both quotients are 10, giving about 715.54 and 0.
            // Position, anchor and cell must agree, so all three are renewed together.
            const NativeNavPoint point{(start.y * 0.03125f + start.x * 0.015625f) * 35.7770881652832f,
                                       (start.y * 0.03125f - start.x * 0.015625f) * 35.7770881652832f, kNavNoObject};
            if (NavAnchor* anchor = me.navPoint()) {
                *anchor = NavAnchor{point, start.x, start.y};
            }
            updateActorCell(player, true);
            object.flags.invisible = surprise.savedHidden;
            // A player destroyed while hidden stays out of contacts.
            me.visible = surprise.savedSolid && me.alive;
            // Stops the player, so motion from the place just left doesn't carry on at the
            // starting point.
            playerMotion.velocityX = 0.0f;
            playerMotion.velocityY = 0.0f;
            playerMotion.speed = 0.0f;
            break;
        }
        default:
            break;
        }
    }
    // Kept outside the block above, because the speed can be scaled even when the player has no
    // valid actor or object.
    if (playerSpeedOverride && playerSpeedOverride->surpriseScaled) {
        playerSpeedOverride->speed = playerSpeedOverride->unscaledSpeed;
        playerSpeedOverride->surpriseScaled = false;
    }
    surprise = SurpriseState{};
    if (playerValid) {
        actors[player].shieldGlow = 0.0f;
    }
}

// Type 0 just ends the current surprise. The checks come before endSurprise, so a refused request
// leaves the running one alone. As that call resets the state, activateSurprise finds no shake or
// triple-fire level to carry over.
bool GameWorld::forceSurprise(int32_t type) {
    if (content == nullptr || type < 0 || type > kSurpriseCount) {
        return false;
    }
    if (type != 0 && (player >= actors.size() || !actors[player].alive)) {
        return false;
    }
    if (surprise.type != 0) {
        endSurprise();
    }
    return type == 0 || activateSurprise(type);
}

void GameWorld::updateSurpriseOrbit() {
    if (!surprise.isActive(kSurpriseNoInertia)) {
        return;
    }
    const ContentPosition at = playerPosition();
    const float elapsed = kOrbitEffectMs - surprise.remainingMs;
    for (int32_t i = 0; i < kOrbitPoints; ++i) {
        // The five points lie 72 degrees apart and turn by 0.0024 radians per ms, a full circle in
        // about 2618 ms.
        const float angle = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / kOrbitPoints + elapsed * 0.0024f;
        const Vec2 offset = projectToView(std::cos(angle) * 24.0f, std::sin(angle) * 24.0f);
        surprise.orbitPoints[static_cast<size_t>(i)] = {at.x + offset.x, at.y + offset.y};
    }
    surprise.orbitPointsSet = true;
}

// Spawns `count` objects for each usable "create" statement of the effect class. The initial set
// appears at the player with the class's own altitude; later sets use the player's altitude, with
// the first five objects on the orbit points and the rest at the player.
void GameWorld::spawnOrbitFx(bool initial) {
    if (content == nullptr) {
        return;
    }
    const ContentClass* fxClass = findClass(*content, kOrbitFxClass);
    if (fxClass == nullptr) {
        return;
    }
    const TextNodeList& properties = classPropertiesOf(*fxClass);
    const TextNode* fx = findTypeNode(properties, "fx");
    if (fx == nullptr) {
        return;
    }
    const float countValue = std::trunc(readPropertyFloat(fx->children, "count", 1.0f));
    // NaN and values below 1 give no objects, and the upper bound keeps the conversion to an
    // integer in range.
    const int64_t count = countValue > 0.0f ? static_cast<int64_t>(std::min(countValue, 1.0e6f)) : 0;
    const float altitude =
        std::trunc(initial ? readPropertyFloat(properties, "Altitude", 0.0f) : playerAltitude(*this));
    for (const TextNode& statement : properties) {
        if (!namesEqualIgnoringCase(statement.name, "create")) {
            continue;
        }
        const TextNode* name = findLastNode(statement.children, "Name");
        if (name == nullptr || name->values.empty()) {
            continue;
        }
        const ContentClass* created = findClass(*content, name->values.front());
        if (created == nullptr) {
            continue;
        }
        const uint32_t createdIndex = classIndexOf(*content, *created);
        for (int64_t i = 0; i < count; ++i) {
            const bool onOrbit = !initial && surprise.orbitPointsSet && i < kOrbitPoints;
            const ContentPosition at = onOrbit ? surprise.orbitPoints[static_cast<size_t>(i)] : playerPosition();
            const size_t spawned = spawnPooledObject(createdIndex, at);
            if (spawned >= actors.size()) {
                // The object table is full: further spawns would fail the same way.
                break;
            }
            actors[spawned].altitude = altitude;
            actors[spawned].altitudeSet = true;
        }
    }
}

// Fixes the altitudes of the effect objects at the start of the surprise: the class's own altitude
// plus the player's, both cut to whole numbers. A player at 12.7 and a class at 8 give 20.
void GameWorld::prepareSurpriseFx() {
    int32_t count = 0;
    std::string prefix;
    switch (surprise.type) {
    case kSurpriseNoInertia:
        count = 1;
        break;
    case kSurpriseTouchAndDestroy:
        count = 3;
        prefix = "Touch-And-Destroy-FX-";
        break;
    case kSurpriseInvulnerability:
        count = 5;
        prefix = "Invulnerability-FX-";
        break;
    default:
        return;
    }
    const float base = std::trunc(playerAltitude(*this));
    for (int32_t i = 1; i <= count && content != nullptr; ++i) {
        // An empty prefix stands for the single orbit class; otherwise numbers from 1 complete the
        // name. A class that isn't found leaves its slot unchanged.
        const std::string name = prefix.empty() ? std::string(kOrbitFxClass) : prefix + std::to_string(i);
        if (const ContentClass* cls = findClass(*content, name)) {
            surprise.fxAltitudes[static_cast<size_t>(i - 1)] = readVerticalOscillation(*cls).altitude + base;
        }
    }
    surprise.fxPrepared = true;
}

} // namespace kavel
