/*
 * Advances gates and lifts by one time step. For each, the world is first scanned for the facts
 * the phase rules need, namely a body holding the right key and a body standing in the way;
 * stepGateState or liftPhaseStep then changes the state, and the result is applied to the actor's
 * visibility, animation and held keys. A lift may also ask for a level change, which is checked
 * against the player's position, money and target level before it becomes pendingTransition. Once
 * that is set, no lift advances any more.
 */
#include "content/level_path.h"
#include "content/property_readers.h"
#include "world/math/whole_numbers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/gameplay/held_codes.h"
#include "world/math/iso_geometry.h"
#include "world/gameplay/lifts_gates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

bool isGivenAndTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

int32_t tileColumn(float x) { return truncatedCellIndex(x / 64.0f, 1.0); }
int32_t tileRow(float y) { return truncatedCellIndex(y / 32.0f, 1.0); }

// Whole tiles between two points, each axis truncated toward zero.
bool withinTiles(ContentPosition a, ContentPosition b, int32_t tiles) {
    // Non-finite positions count as out of range. Otherwise x 130 lies in column 2 and x 320 in
    // column 5, three apart and too far for a limit of 2. Truncation toward zero puts -40 and 40
    // both in column 0.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
        return false;
    }
    const double ax = std::trunc(a.x / 64.0f), bx = std::trunc(b.x / 64.0f);
    const double ay = std::trunc(a.y / 32.0f), by = std::trunc(b.y / 32.0f);
    return std::fabs(ax - bx) <= tiles && std::fabs(ay - by) <= tiles;
}

// Key 0 means that no key is needed, so anybody qualifies. Otherwise either a complete code or a
// held class with that id will do.
bool holdsKey(const ActorState& actor, int32_t keyId) {
    return keyId == 0 || holdsCompleteCode(actor.heldClasses, keyId) || actor.heldClassIds.count(keyId) != 0;
}

// Inside the lift's square as the view shows it: both diagonal distances below the reach.
bool insideLift(ContentPosition body, ContentPosition lift, float reach) {
    // The factors stand in the ratio 2 to 1, like the sides of a 64 by 32 tile: 64 pixels in x and
    // 32 in y both weigh about 35.8. A body 64 pixels to the side is therefore inside only if the
    // reach exceeds 35.8.
    const double a = (static_cast<double>(body.y) - lift.y) * 1.118034;
    const double b = (static_cast<double>(body.x) - lift.x) * 0.559017;
    return std::fabs(a + b) < reach && std::fabs(a - b) < reach;
}

} // namespace

void GameWorld::advanceGate(size_t actor, float elapsedMs) {
    if (content == nullptr || actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    ActorState& gate = actors[actor];
    if (!gate.alive || !gate.gate) {
        return;
    }
    const GateProperties properties = *gate.gate;
    // A reference into the actor: stepGateState changes it in place, and the flags read after that
    // call are the new ones.
    GateState& state = gate.gateState;
    const ContentPosition at = content->objects[actor].position;
    bool openerFound = false;
    bool blocked = false;
    std::optional<size_t> opener;
    // While the timer still holds exactly the full delay, the scans wait for the animation to
    // finish. The step further down runs either way, then with neither an opener nor a blocker.
    const bool searching = (state.flags & kGateActive) != 0 && std::isfinite(elapsedMs) && elapsedMs >= 0.0f &&
                           (state.timerMs != properties.delay || gate.animationFinished);
    if (searching) {
        const bool open = (state.flags & kGateOpened) != 0;
        // True in the step that would use up the timer: with 10 ms left and 16 ms elapsed, the
        // gate looks round now before it closes.
        const bool closingCheck = open && elapsedMs >= state.timerMs;
        // An open gate looks for a key holder only at that moment. One that is not open looks on
        // each searching step, provided it has a sensor and is not closing.
        const bool search =
            closingCheck || (!open && (state.flags & kGateSensor) != 0 && (state.flags & kGateClosing) == 0);
        if (search) {
            for (size_t i = 0; i < actors.size() && i < content->objects.size(); ++i) {
                const ActorState& body = actors[i];
                // Only the player or an actor with behaviour can open a gate, and not while
                // invisible. The first match in index order is taken, so its key is the one that
                // may be used up.
                if (i == actor || !body.alive || !(i == player || body.hasBehaviour) ||
                    isGivenAndTrue(content->objects[i].flags.invisible) ||
                    !withinTiles(at, content->objects[i].position, 2)) {
                    continue;
                }
                if (holdsKey(body, state.keyId)) {
                    opener = i;
                    openerFound = true;
                    break;
                }
            }
        }
        // Asked only when no key holder keeps the gate open. Here a visible body needs neither key
        // nor behaviour to block, just a distance below the sum of both sizes; squares are
        // compared to spare the root.
        if (closingCheck && !openerFound && (state.flags & kGateStayOpened) == 0) {
            for (size_t i = 0; i < actors.size() && i < content->objects.size(); ++i) {
                const ActorState& body = actors[i];
                if (i == actor || !body.alive || !body.visible) {
                    continue;
                }
                const float reach = body.bodySize + gate.bodySize;
                if (isoDistanceSquared(at, content->objects[i].position) < reach * reach) {
                    blocked = true;
                    break;
                }
            }
        }
    }

    const GateStepResult result =
        stepGateState(properties, state, {elapsedMs, gate.animationFinished, openerFound, blocked});
    // Compared before the assignment below, which would hide the change.
    if (result.solid != gate.visible) {
        markActorDirty(actor);
    }
    gate.visible = result.solid;
    if (result.newAnimation) {
        ++gate.animationSerial;
        gate.animationFinished = false;
    }
    // The key is taken from the very body found in this step, and the message appears only if it
    // was really released and that body is the player.
    if (result.consumedKey != 0 && opener) {
        if (releaseHeldClass(*opener, result.consumedKey) && *opener == player) {
            messages.postActivationMessage(result.consumedKey, (state.flags & kGateNeedsCode) != 0);
        }
    }
}

// Works in stages: wait for the animation, find a key holder, see whether the lift is occupied,
// step the phase, then handle a requested level change. The scans only read, so the step sees one
// consistent picture.
void GameWorld::advanceLift(size_t actor, float elapsedMs) {
    if (pendingTransition || content == nullptr || actor >= actors.size() || actor >= content->objects.size()) {
        return;
    }
    if (!actors[actor].alive || !actors[actor].lift) {
        return;
    }
    const LiftProperties properties = *actors[actor].lift;
    {
        const LiftState& state = actors[actor].liftState;
        if ((state.flags & kLiftActive) == 0 ||
            (state.timerMs == properties.delay && !actors[actor].animationFinished)) {
            return;
        }
    }
    const ContentPosition at = content->objects[actor].position;
    const TextNodeList& objectProperties = textNodesOrEmpty(content->objects[actor].properties);
    const TextNode* block = findTypeNode(objectProperties, "lift");
    const TextNodeList empty;
    // Without a "lift" block the empty list stands in, so the usage count reads as 0.
    const TextNodeList& children = block != nullptr ? block->children : empty;

    std::optional<size_t> opener;
    {
        const LiftState& state = actors[actor].liftState;
        if (state.keyId != 0) {
            int32_t bestRow = 0;
            int32_t bestColumn = 0;
            for (size_t i = 0; i < actors.size() && i < content->objects.size(); ++i) {
                // The flags do not change during the loop, so this ends it in the first round when
                // the lift is neither present nor going up.
                if ((state.flags & (kLiftPresent | kLiftGoingUp)) == 0) {
                    break;
                }
                const ActorState& body = actors[i];
                const ContentPosition p = content->objects[i].position;
                if (!body.alive || !(i == player || body.hasBehaviour) ||
                    isGivenAndTrue(content->objects[i].flags.invisible) || !withinTiles(at, p, 2) ||
                    !holdsKey(body, state.keyId)) {
                    continue;
                }
                // The body in the lowest tile row, then the leftmost, opens it.
                const int32_t row = tileRow(p.y);
                const int32_t column = tileColumn(p.x);
                // With bodies at row 5 column 9, row 5 column 7 and row 6 column 1, the second is
                // chosen. On the same tile the earlier index stays.
                if (!opener || row < bestRow || (row == bestRow && column < bestColumn)) {
                    opener = i;
                    bestRow = row;
                    bestColumn = column;
                }
            }
        }
    }

    const float usage = readPropertyFloat(children, "Usage-Count", 0.0f);
    const int32_t usageCount = truncateToInt32(usage);
    bool occupied = false;
    {
        const ActorState& lift = actors[actor];
        const LiftState& state = lift.liftState;
        // Occupancy is looked up only when the timer runs out in this step and uses remain;
        // otherwise it is passed on as false.
        if ((state.flags & kLiftPresent) != 0 && elapsedMs >= state.timerMs && usageCount > 0) {
            for (size_t i = 0; i < actors.size() && i < content->objects.size(); ++i) {
                const ActorState& body = actors[i];
                if (i == actor || !body.alive || !body.visible || body.effectBody || body.onlyForPlayer) {
                    continue;
                }
                const ContentPosition p = content->objects[i].position;
                if (withinTiles(at, p, 1) && insideLift(p, at, body.bodySize + lift.bodySize)) {
                    occupied = true;
                    break;
                }
            }
        }
    }

    ActorState& lift = actors[actor];
    LiftState& state = lift.liftState;
    const LiftStepResult result = liftPhaseStep(
        properties, state, {elapsedMs, lift.animationFinished, opener.has_value(), occupied, usageCount});
    // Visible is kept as the opposite of passable, so equal values mean that the step has just
    // changed it.
    if (state.passable == lift.visible) {
        markActorDirty(actor);
    }
    lift.visible = !state.passable;
    if (result.phaseChanged) {
        ++lift.animationSerial;
        lift.animationFinished = false;
    }
    if (result.keyToDestroy != 0 && opener) {
        if (releaseHeldClass(*opener, result.keyToDestroy) && *opener == player) {
            messages.postActivationMessage(result.keyToDestroy, (state.flags & kLiftNeedsCode) != 0);
        }
    }
    if (!result.levelChangeRequested) {
        return;
    }
    if (player >= actors.size() || player >= content->objects.size() || !actors[player].alive ||
        failedExits.count(actor) != 0 || isGivenAndTrue(content->objects[player].flags.invisible)) {
        return;
    }
    const ContentPosition p = content->objects[player].position;
    // The sizes are subtracted here, where boarding adds them: the player must stand wholly on the
    // lift. Sizes 40 and 10 leave a reach of 30, so 16 pixels off in y (17.9) passes and 32 (35.8)
    // does not. A player larger than the lift gives a negative reach and is refused.
    const double reach = static_cast<double>(actors[actor].bodySize) - actors[player].bodySize;
    const double a = (static_cast<double>(p.y) - at.y) * 1.118034;
    const double b = (static_cast<double>(p.x) - at.x) * 0.559017;
    if (reach < 0.0 || reach < std::fabs(a + b) || reach < std::fabs(a - b)) {
        return;
    }
    const float fare = readPropertyFloat(objectProperties, "Kill-Count", 0.0f);
    // A negative "Kill-Count" is the fare.
    const int64_t fee = -static_cast<int64_t>(truncateToInt32(fare));
    // A "Kill-Count" of -500 makes a price of 500; a positive one gives a negative fee and the
    // ride is free.
    const int64_t price = fee > 0 ? fee : 0;
    // The price of a waiting save is held back: with 1000 in hand and 300 reserved, a fare of 800
    // is refused.
    const int64_t reserved = savingZone.saveRequest ? savingZone.saveRequest->price : 0;
    if (actors[player].money - reserved < price) {
        statusText = "Insufficient credits for Lift";
        return;
    }
    std::optional<std::string> target = resolveLiftTarget(children, content->levelPath);
    if (!target) {
        return;
    }
    // A level no save could name is no level to go to, as a missing one: the change is refused
    // before it is pending, so that every save meanwhile keeps it.
    if (!isValidTransitionTarget(*target)) {
        failLevelChange(actor, "Invalid level path: " + *target);
        return;
    }
    // No money is taken here; the price travels with the transition.
    pendingTransition = LevelTransition{actor, std::move(*target), price};
}

} // namespace kavel
