#pragma once

// Helpers of the restore tests: a digest of the checkpoint members that a restore takes over, the
// stand-in's move of a run onto a freshly loaded world of its level, and worlds kept for copies.

#include "checkpoint_fixture.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace kavel::checkpoint_test {

using replay::Hasher;

inline void digestRoute(Hasher& h, const std::vector<NativeNavPoint>& points) {
    h.pod(uint64_t{points.size()});
    for (const NativeNavPoint& p : points) {
        h.pod(p.u);
        h.pod(p.v);
        h.pod(p.object);
    }
}

// The members of a checkpoint that a restore takes over as they are, in a 64-bit digest.
inline uint64_t checkpointDigest(const WorldCheckpoint& c) {
    Hasher h;
    h.pod(c.contentFingerprint);
    h.pod(c.difficultyLevel);
    h.pod(c.bodyGraphicsStepMs);
    h.pod(uint64_t{c.objects.size()});
    for (const ContentObject& o : c.objects) {
        h.pod(o.index);
        h.pod(o.classIndex);
        h.pod(o.owner.value_or(~0u));
        h.pod(o.position);
    }
    for (const ActorState& a : c.actors) {
        h.pod(a.alive);
        h.pod(a.visible);
        h.pod(a.generation);
        h.pod(a.ownerGeneration);
        h.pod(a.poolHandle);
        h.pod(a.kind);
        h.pod(a.energy);
        h.pod(a.shield);
        h.pod(a.money);
        h.pod(a.direction);
        h.pod(a.velocityX);
        h.pod(a.velocityY);
        h.pod(a.thrust);
        h.pod(a.currentSpeed);
        h.pod(a.ageMs);
        h.pod(a.itemTimerMs);
        h.pod(a.fxOnTimerMs);
        h.pod(a.fxOffTimerMs);
        h.pod(a.inActiveSet);
        h.pod(a.activeSlot);
        h.pod(a.isHeld);
        h.pod(a.recyclable);
        h.pod(a.shotsInFlight);
        h.pod(a.driveCommand);
        h.pod(a.steering.bodyRing);
        h.pod(a.steering.bodyDirection);
        h.pod(a.steering.bodyTimerMs);
        h.pod(uint64_t{a.createEntries.size()});
        for (const CreateEntry& e : a.createEntries) {
            h.pod(e.classIndex);
            h.pod(e.dueMs);
            h.pod(e.done);
            h.pod(e.statementIndex);
        }
        h.pod(a.enemyAI != nullptr);
        if (a.enemyAI) {
            digestRoute(h, a.enemyAI->pursuit.points);
            digestRoute(h, a.enemyAI->pursuit.reservations);
            digestRoute(h, a.enemyAI->wander.points);
            h.pod(a.enemyAI->status);
        }
        h.pod(a.spiderAI != nullptr);
        h.pod(a.search.has_value());
        h.pod(uint64_t{a.heldClasses.size()});
    }
    for (const Projectile& p : c.projectiles) {
        h.pod(p.id);
        h.pod(p.live);
        h.pod(p.x);
        h.pod(p.y);
        h.pod(p.ageMs);
        h.pod(p.generation);
        h.pod(p.poolHandle);
        h.pod(p.ownerActor);
        h.pod(p.carrier.value_or(kNoIndex));
        h.pod(p.navObstacleId);
        h.pod(uint64_t{p.createEntries.size()});
    }
    h.pod(uint64_t{c.heldItems.size()});
    for (const HeldItem& item : c.heldItems) {
        h.text(item.levelPath);
        h.text(item.className);
        h.pod(item.holder);
        h.pod(item.actor.poolHandle);
    }
    h.pod(c.playerIndex);
    h.pod(c.pathSearchCursor);
    h.pod(c.playerMotion);
    h.pod(c.clockMs);
    h.pod(c.killCount);
    h.pod(c.shotsFired);
    h.pod(c.pickupsCollected);
    h.pod(c.actorsDestroyed);
    h.pod(c.playerHits);
    h.pod(c.playerMisses);
    h.pod(c.pendingTransition.has_value());
    for (uint64_t lift : c.rejectedLifts) {
        h.pod(lift);
    }
    h.text(c.randomState);
    h.text(c.statusText);
    h.pod(c.savingTerminal.value_or(kNoIndex));
    h.pod(c.savingHoldMs);
    h.pod(c.savingTriggered);
    h.pod(c.surprise.type);
    h.pod(c.surprise.started);
    h.pod(c.surprise.remainingMs);
    h.pod(c.fastKillWindowMs);
    h.pod(c.fastKillCount);
    h.pod(c.enemiesRemaining.value_or(-1));
    h.pod(c.finalObject.value_or(kNoIndex));
    h.pod(c.levelEndCountdownMs);
    h.pod(c.nativeRandom);
    h.pod(c.actorPool.has_value());
    if (c.actorPool) {
        h.pod(c.actorPool->nextGeneration);
        h.pod(c.actorPool->liveCount);
        for (uint64_t slot : c.actorPool->dense) {
            h.pod(slot);
        }
        for (uint32_t generation : c.actorPool->generations) {
            h.pod(generation);
        }
        h.pod(uint64_t{c.actorPool->bodies.size()});
    }
    if (c.activeSet) {
        for (uint64_t id : c.activeSet->active) {
            h.pod(id);
        }
        for (const auto& [id, slot] : c.activeSet->projectileSlots) {
            h.pod(id);
            h.pod(slot);
        }
    }
    h.pod(c.playerTurn.has_value());
    if (c.playerTurn) {
        h.pod(c.playerTurn->ringPosition);
        h.pod(c.playerTurn->direction);
        h.pod(c.playerTurn->turnTimerMs);
        h.pod(c.playerTurn->turnTimeoutMs);
    }
    h.pod(c.lastPlayerPosition);
    h.pod(c.speedMode.has_value());
    if (c.cellGrid) {
        for (const std::vector<uint64_t>* list :
             {&c.cellGrid->cellHeads, &c.cellGrid->nextInCell, &c.cellGrid->cellOf, &c.cellGrid->stampOf}) {
            h.pod(uint64_t{list->size()});
            for (uint64_t v : *list) {
                h.pod(v);
            }
        }
    }
    h.pod(c.navGraph.has_value());
    if (c.navGraph) {
        for (const NativeNavGraphObject& o : c.navGraph->objects) {
            h.pod(o.owner);
            h.pod(o.uMin);
            h.pod(o.vMin);
            h.pod(o.live);
        }
    }
    h.pod(c.cellStateRecorded);
    for (uint64_t head : c.bareAmmoCells.cellHeads) {
        h.pod(head);
    }
    const std::map<uint64_t, AmmoCellLink> links(c.bareAmmoCells.links.begin(), c.bareAmmoCells.links.end());
    for (const auto& [id, link] : links) {
        h.pod(id);
        h.pod(link);
    }
    h.pod(c.nextActorGeneration);
    h.pod(c.nextCellStamp);
    h.pod(c.nextProjectileId);
    return h.state;
}

// Plays on until a shot of the run is in flight; false when none flies before the script ends.
inline bool playUntilShotsFly(ReplayRun& run) {
    const auto flying = [&run] {
        const std::vector<Projectile>& shots = run.world().projectiles;
        return std::any_of(shots.begin(), shots.end(), [](const Projectile& p) { return p.live && !p.guidance; });
    };
    while (!flying() && static_cast<size_t>(run.tickIndex) < run.script.size()) {
        run.step();
    }
    return flying();
}

// Worlds kept for the next copies, with the room for the largest world that a load or a restore
// reserved in them. A world copied afresh holds no more room than its actors take, and a restore
// into it reserves the whole room again, which the sanitizers mark page by page and unmark when
// the world goes; the game restores only into a loaded world, which has the room. Copied into, a
// kept world keeps it.
struct SpareWorlds {
    std::vector<LoadedLevel> kept;

    // A copy of `from`, made in a kept world where there is one.
    LoadedLevel copyOf(const LoadedLevel& from) {
        if (kept.empty()) {
            return LoadedLevel(from);
        }
        LoadedLevel level = std::move(kept.back());
        kept.pop_back();
        level.level = from.level;
        *level.content = *from.content;
        *level.world = *from.world;
        level.world->content = level.content.get();
        return level;
    }

    // Keeps a finished run's world.
    void keep(ReplayRun& run) {
        if (run.current.world != nullptr && run.current.content != nullptr) {
            kept.push_back(std::move(run.current));
        }
    }
};

// Keeps the runs' worlds (a null run is passed over) as it goes out of scope.
struct KeepWorldsOnExit {
    SpareWorlds& spares;
    std::vector<ReplayRun*> runs;

    ~KeepWorldsOnExit() {
        for (ReplayRun* run : runs) {
            if (run != nullptr) {
                spares.keep(*run);
            }
        }
    }
};

inline bool loadFresh(const ResourceStore& store, const std::string& path, LoadedLevel& out) {
    std::string error;
    return replay::loadLevel(store, path, out, error);
}

// The run goes on from a freshly loaded world of its level into which `c` was restored; the
// stand-in keeps its own state (script, timers, the renderer's pending animations).
inline bool moveOntoFreshWorld(ReplayRun& run, const WorldCheckpoint& c, std::string& error) {
    LoadedLevel fresh;
    if (!replay::loadLevel(*run.store, run.world().content->levelPath, fresh, error) ||
        !fresh.world->restoreCheckpoint(c, error)) {
        return false;
    }
    run.current = std::move(fresh);
    return true;
}

} // namespace kavel::checkpoint_test
