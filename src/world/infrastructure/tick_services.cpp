/*
 * Finds the slots of dead bodies that may be reused, switches the automap, and refreshes a single
 * actor's shield, ammunition and navigation state. Slot collection takes two passes over shared
 * world state: one gathers candidates, the next marks every actor index that the player, events,
 * damage, projectiles, held items or linked actors still name. Candidates left unmarked go into
 * recyclableSlots under their class. The candidate and mark buffers are members refilled by each
 * collection, so their contents mean nothing outside it. The other methods act on one actor and
 * return without effect when its index is out of range.
 */
#include "world/game_world.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// An index past the end is skipped, so the callers below can pass indexes that name no actor.
void markIndex(std::vector<uint8_t>& marks, uint64_t actor) {
    if (actor < marks.size()) {
        marks[actor] = 1;
    }
}

void markIndex(std::vector<uint8_t>& marks, const std::optional<uint64_t>& actor) {
    if (actor) {
        markIndex(marks, *actor);
    }
}

} // namespace

// The result is false on every path; what was found is read from recyclableSlots, which is emptied
// first and so never holds slots of an earlier call.
bool GameWorld::collectRecyclableSlots() {
    recyclableSlots.clear();
    // Reuse starts at 1024 actors: with 1023 the map stays empty.
    if (actors.size() < 1024) {
        return false;
    }
    // The dead bodies that may be reused, latest first: a tick without any sweeps nothing else.
    std::vector<uint64_t>& candidates = recycleCandidates;
    candidates.clear();
    // The decrement sits in the test because i is unsigned: a list of 3 visits 2, 1, 0, and an
    // empty list visits nothing.
    for (uint64_t i = transientActors.size(); i-- > 0;) {
        const uint64_t index = transientActors[i];
        if (index >= actors.size()) {
            continue;
        }
        const ActorState& actor = actors[index];
        // This also proves that content exists and has an object at index, which the last loop
        // relies on when it reads classIndex without a test.
        const bool spawned = content != nullptr && index < content->objects.size() &&
                             content->objects[index].source.name.empty();
        // Each clause rules out a body with some remaining role. An index beyond cellOf counts as
        // being in no cell, so it does not disqualify the body.
        const bool qualifies = !actor.alive && actor.generation == 0 && actor.poolHandle == kNoIndex &&
                               actor.itemTimerMs < 0.0f && !actor.isHeld && !actor.recyclable && !actor.hasBehaviour &&
                               !actor.onlyForPlayer && !actor.lift && !actor.gate && actor.generatorEntries.empty() &&
                               !actor.bornOf && spawned && (actor.effectBody || actor.isAmmoBody || actor.launchedPart) &&
                               !(index < cells.cellOf.size() && cells.cellOf[index] != kNoIndex);
        if (qualifies) {
            candidates.push_back(index);
        }
    }
    if (candidates.empty()) {
        return false;
    }

    // A body something still refers to stays as it is.
    std::vector<uint8_t>& marks = recycleMarks;
    // One mark per actor, all cleared; every candidate is below actors.size(), so its mark can be
    // read directly later.
    marks.assign(actors.size(), 0);
    markIndex(marks, player);
    markIndex(marks, levelEnd);
    markIndex(marks, savingZone.currentZone);
    if (pendingTransition) {
        markIndex(marks, pendingTransition->sourceActor);
    }
    if (savingZone.saveRequest) {
        markIndex(marks, savingZone.saveRequest->zone);
    }
    for (uint64_t exit : failedExits) {
        markIndex(marks, exit);
    }
    for (uint64_t victim : killList) {
        markIndex(marks, victim);
    }
    for (const WorldEvent& event : events) {
        markIndex(marks, event.actor);
    }
    for (const std::vector<DamageEvent>* queue : {&damageQueue, &stepDamage}) {
        for (const DamageEvent& damage : *queue) {
            markIndex(marks, damage.target);
            markIndex(marks, damage.attacker);
        }
    }
    for (const Projectile& projectile : projectiles) {
        markIndex(marks, projectile.ownerActor);
        markIndex(marks, projectile.carrier);
        markIndex(marks, projectile.targetActor);
    }
    for (const HeldItem& item : heldItems) {
        markIndex(marks, item.holder);
        markIndex(marks, item.object.index);
    }
    for (uint64_t linked : linkedActors) {
        if (linked >= actors.size()) {
            continue;
        }
        const ActorState& actor = actors[linked];
        // A dead, unheld actor with no item timer keeps nothing in use: if dead actor 1500 was
        // born of 1400, that link does not mark 1400.
        if (!actor.alive && actor.itemTimerMs < 0.0f && !actor.isHeld) {
            continue;
        }
        if (content != nullptr && linked < content->objects.size() && content->objects[linked].owner) {
            markIndex(marks, uint64_t{*content->objects[linked].owner});
        }
        markIndex(marks, actor.bornOf);
        if (actor.explosion.exploding && actor.explosion.owner) {
            markIndex(marks, uint64_t{*actor.explosion.owner});
        }
        if (actor.enemyAI) {
            for (const NativeEnemyRouteState* route : {&actor.enemyAI->pursuit, &actor.enemyAI->wander}) {
                markIndex(marks, route->target);
                for (const NativeEnemyRouteState& saved : route->saved) {
                    markIndex(marks, saved.target);
                }
            }
        }
        if (actor.spiderAI) {
            for (const SpiderRouteSlot* slot : {&actor.spiderAI->patrol, &actor.spiderAI->seek}) {
                markIndex(marks, slot->current.target);
                if (slot->alternate) {
                    markIndex(marks, slot->alternate->target);
                }
            }
        }
    }

    for (uint64_t index : candidates) {
        if (marks[index] == 0) {
            // Candidates keep their order within a class: 1500 then 1400 of one class are listed
            // as 1500, 1400.
            recyclableSlots[static_cast<int32_t>(content->objects[index].classIndex)].push_back(index);
        }
    }
    return false;
}

void GameWorld::toggleAutomap() {
    if (player >= actors.size() || !actors[player].alive) {
        return;
    }
    if (automapOpen) {
        automapOpen = false;
        automapCostMs = 0.0;
    } else {
        // The price of a save already requested is set aside. With 25000 in money and a price of
        // 5000, 20000 is left and the map is refused; 26000 leaves exactly 21000 and opens it.
        const int64_t reserved = savingZone.saveRequest ? savingZone.saveRequest->price : 0;
        if (actors[player].money - reserved < 21000) {
            messages.pushNeedCashForMap(playerName);
            playVoice(std::string(kNeedCashVoice), kNeedCashVoiceTiming.delayMs, kNeedCashVoiceTiming.spacingMs,
                      kNeedCashVoiceTiming.timeoutMs);
        } else {
            automapOpen = true;
            automapCostMs = 0.0;
        }
    }
    // Reached after opening, closing and refusal alike, but not when the player is dead or out of
    // range.
    statusText.clear();
}

void GameWorld::regenerateShield(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    if (!state.shieldRegenOn) {
        return;
    }
    const float step = state.shieldRegenStepSet ? state.shieldRegenStep : 0.0f;
    // A zero step skips the cap as well. Otherwise shield 95 with step 10 and maximum 100 becomes
    // 100, and a shield above the maximum is pulled down to it even by a negative step.
    if (step != 0.0f) {
        // A negative step drains the shield with no floor.
        state.shield = static_cast<float>(
            std::min(static_cast<double>(state.shield) + static_cast<double>(step), static_cast<double>(state.shieldMax)));
    }
}

void GameWorld::resolveCurrentWeaponAmmo(uint64_t actor) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return;
    }
    ActorState& state = actors[actor];
    // With no weapon selected in range there is nothing to resolve.
    if (state.currentWeapon < state.weapons.size()) {
        resolveWeaponAmmo(state.weapons[state.currentWeapon], state, content->objects[actor], *content);
    }
}

void GameWorld::resyncPlacedActor(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    syncActorNavObstacle(actor, std::nullopt, true);
    trackActorExtent(actor);
}

} // namespace kavel
