// The validators against captures of the sample world edited to break one rule at a time.

#include "checkpoint_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kavel::checkpoint_test {
namespace {

// Comparisons with NaN are false, so a range check written as "below the least or above the
// greatest" lets it through. The "not finite" cases feed it in to show that a validator tests for
// finiteness itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Edit = std::function<bool(WorldCheckpoint&)>; // false: the capture lacks what the edit needs

// One fault to plant in a checkpoint. The name is printed when the validator misses the fault, or
// when the edit reports that it could not be made.
struct Case {
    const char* name;
    Edit edit;
};

// Opens the sample world's resource tree before each test and makes checkpoints from it in two
// ways: loaded() captures a level as it stands after loading, hunting() plays a scripted run until
// the wanted state turns up. A test then hands such a capture to expectFailures(), which plants
// one fault per copy.
class CheckpointValidation : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a store
    // that did not open.
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // The ASSERT macros need a function that returns void, so a failed load is recorded with
    // EXPECT and the caller gets an empty checkpoint. Callers that index into the capture rely on
    // the load having worked. The class count of the level is kept in classCount on the way.
    WorldCheckpoint loaded(const std::string& path) {
        LoadedLevel level;
        std::string error;
        EXPECT_TRUE(replay::loadLevel(store, path, level, error)) << error;
        classCount = level.content ? level.content->classes.size() : 0;
        return level.world ? level.world->captureCheckpoint() : WorldCheckpoint{};
    }

    // A capture in the middle of a hunt, once `ready` holds for it.
    WorldCheckpoint hunting(const std::string& path, const std::string& hunter,
                            const std::function<bool(const WorldCheckpoint&)>& ready) {
        // The run is stepped through its script and captured after each step, and the first
        // capture that satisfies `ready` is returned. The starting state, before the first step,
        // is not offered to `ready`.
        std::string error;
        ReplayRun run = huntRun(store, path, hunter, 1800, error);
        EXPECT_TRUE(error.empty()) << error;
        // Testing `error` in the loop condition keeps a run that could not be set up from being
        // stepped.
        for (size_t t = 0; error.empty() && t < run.script.size(); ++t) {
            run.step();
            WorldCheckpoint c = run.world().captureCheckpoint();
            if (ready(c)) {
                return c;
            }
        }
        // This is a non-fatal failure, because the function returns a value; the test is marked
        // failed and goes on with an empty checkpoint.
        ADD_FAILURE() << "the hunt never reached the state the test needs";
        return WorldCheckpoint{};
    }

    // Each edit of a valid checkpoint must fail `valid`.
    void expectFailures(const WorldCheckpoint& base, const std::function<bool(const WorldCheckpoint&)>& valid,
                        std::initializer_list<Case> cases) {
        // If the base were already invalid, each edited copy would be rejected whatever its edit
        // did, and the cases would prove nothing. A fatal failure here leaves this helper but not
        // the test that called it.
        ASSERT_TRUE(valid(base));
        for (const Case& c : cases) {
            // A fresh copy for each case keeps the faults from piling up, so a rejection is down
            // to this case's edit.
            WorldCheckpoint edited = base;
            // An edit that returns false has broken nothing, and a validator that accepted the
            // copy would be right to do so. Stopping here reports that the capture is unsuited
            // instead of blaming the validator.
            ASSERT_TRUE(c.edit(edited)) << c.name << ": the capture lacks what the edit needs";
            EXPECT_FALSE(valid(edited)) << c.name;
        }
    }

    ResourceStore store;
    size_t classCount = 0;
};

// The first cell listing at least two actors.
uint64_t crowdedCell(const WorldCheckpoint& c) {
    // A cell's actors form a linked list: cellHeads gives the first actor index, nextInCell the
    // one after it, and kNoIndex ends the list. A head with a successor therefore means two actors
    // or more, which the cases that swap stamps or close a loop need.
    for (uint64_t cell = 0; cell < c.cellGrid->cellHeads.size(); ++cell) {
        const uint64_t head = c.cellGrid->cellHeads[cell];
        if (head != kNoIndex && c.cellGrid->nextInCell[head] != kNoIndex) {
            return cell;
        }
    }
    return kNoIndex;
}

// Gives an index into `projectiles`, not a projectile id, or kNoIndex when no live projectile is
// without a carrier.
uint64_t firstFlying(const WorldCheckpoint& c) {
    for (uint64_t i = 0; i < c.projectiles.size(); ++i) {
        if (!c.projectiles[i].carrier && c.projectiles[i].live) {
            return i;
        }
    }
    return kNoIndex;
}

// Finds the first enemy whose pursuit route starts at a graph object, so that points[0] exists and
// its `object` can index the graph. The pointer leads into the checkpoint itself and holds until
// `actors` is resized or the checkpoint goes away; it is null when no enemy qualifies.
const NativeEnemyAI* routedEnemy(const WorldCheckpoint& c) {
    for (const ActorState& a : c.actors) {
        if (a.enemyAI && !a.enemyAI->pursuit.points.empty() && a.enemyAI->pursuit.points[0].object != kNavNoObject) {
            return &*a.enemyAI;
        }
    }
    return nullptr;
}

// Shares the search with the const overload. The static_cast picks that overload, as without it
// this function would call itself for ever, and casting const away again is allowed because `c`
// came in as non-const.
NativeEnemyAI* routedEnemy(WorldCheckpoint& c) {
    return const_cast<NativeEnemyAI*>(routedEnemy(static_cast<const WorldCheckpoint&>(c)));
}

// The first spider whose steering has been started. The spider cases dereference the result
// unchecked, so their base capture must hold one; the condition given to hunting() sees to that.
SpiderAI* spider(WorldCheckpoint& c) {
    for (ActorState& a : c.actors) {
        if (a.spiderAI && a.spiderAI->steeringInitialised) {
            return &*a.spiderAI;
        }
    }
    return nullptr;
}

// Takes away the optional parts of a valid capture together and expects it still to pass: a
// validator has to test for a part before it reads it, and absence is no fault.
TEST_F(CheckpointValidation, AbsentOptionalStatePasses) {
    WorldCheckpoint c = loaded("UNDERGROUND/T1U1.3DG");
    ASSERT_TRUE(validates(c));
    c.actorPool.reset();
    c.activeSet.reset();
    c.playerTurn.reset();
    c.speedMode.reset();
    c.navGraph.reset();
    // The cell state is switched off by this flag, while the grid and the stamps stay in the
    // capture.
    c.cellStateRecorded = false;
    EXPECT_TRUE(validates(c));
}

TEST_F(CheckpointValidation, TheSpeedModesTurnTimeoutLiesWithinOneToAMillion) {
    WorldCheckpoint c = loaded("UNDERGROUND/T1U1.3DG");
    // Tries both ends of the range and the value just outside each: 1 and 1'000'000 pass, 0 and
    // 1'000'001 fail.
    for (const auto& [timeout, valid] : {std::pair{0, false}, {1, true}, {1'000'000, true}, {1'000'001, false}}) {
        c.speedMode = SpeedModeOverride{45.0f, timeout, 0.0f, false};
        // The validator wants the override's timeout to match the turn's, so the passing values
        // have to be written to both. For 0 and 1'000'001 the clamp gives the turn 1 and
        // 1'000'000, which keeps the turn's own timeout within its range.
        c.playerTurn->turnTimeoutMs = std::clamp(timeout, 1, 1'000'000);
        EXPECT_EQ(validateNavigationCheckpoint(c), valid) << timeout;
    }
}

TEST_F(CheckpointValidation, NavigationRulesEachRejectTheirFault) {
    const WorldCheckpoint base = loaded("UNDERGROUND/T1U1.3DG");
    // The edits lean on the comma operator: `return x = 0, true` makes the change and then reports
    // success. In `!v.empty() && (v[0].tile = 0, true)` an empty list stops the expression before
    // the change, and the false result tells expectFailures() that the capture lacks what is
    // needed.
    expectFailures(base, validateNavigationCheckpoint, {
        // The pool.
        {"next generation", [](WorldCheckpoint& c) { return ++c.nextActorGeneration, true; }},
        {"handle of none with a generation", [](WorldCheckpoint& c) {
             // An actor with no pool slot must have generation 0. If the player's generation were
             // 0 already, clearing the handle would leave a valid pair, hence the condition
             // returned.
             ActorState& a = c.actors[c.playerIndex];
             a.poolHandle = kNoIndex;
             return a.generation != 0;
         }},
        {"one handle twice", [](WorldCheckpoint& c) {
             // Handle and generation are copied together, so the second actor's pair agrees with
             // the slot and the fault is that two actors claim it. Two actors that both have
             // kNoIndex share nothing, which is why that is ruled out.
             c.actors[1].poolHandle = c.actors[0].poolHandle;
             c.actors[1].generation = c.actors[0].generation;
             return c.actors[0].poolHandle != kNoIndex;
         }},
        {"a live slot nothing uses", [](WorldCheckpoint& c) {
             for (HeldItem& item : c.heldItems) {
                 item.actor.poolHandle = kNoIndex;
             }
             // The player lets go of its slot while the pool still counts it as live. The
             // generation goes to 0 with the handle, since a handle of none with a generation is a
             // fault of its own.
             c.actors[c.playerIndex].poolHandle = kNoIndex;
             c.actors[c.playerIndex].generation = 0;
             return true;
         }},
        {"body outside the grid", [](WorldCheckpoint& c) {
             return !c.actorPool->bodies.empty() && (c.actorPool->bodies[0].column = 100000, true);
         }},
        {"body without a tile", [](WorldCheckpoint& c) {
             return !c.actorPool->bodies.empty() && (c.actorPool->bodies[0].tile = 0, true);
         }},
        {"body layer 4", [](WorldCheckpoint& c) {
             return !c.actorPool->bodies.empty() && (c.actorPool->bodies[0].layer = 4, true);
         }},
        {"body id 0", [](WorldCheckpoint& c) {
             return !c.actorPool->bodies.empty() && (c.actorPool->bodies[0].bodyId = 0, true);
         }},
        {"body id twice", [](WorldCheckpoint& c) {
             return c.actorPool->bodies.size() > 1 && (c.actorPool->bodies[1].bodyId = c.actorPool->bodies[0].bodyId, true);
         }},
        {"body with a stale generation", [](WorldCheckpoint& c) {
             // The body still names its slot but is one generation ahead of it, as a reference to
             // another use of the same slot would be.
             return !c.actorPool->bodies.empty() && (++c.actorPool->bodies[0].generation, true);
         }},
        // World scalars.
        {"turn ring 0", [](WorldCheckpoint& c) { return c.playerTurn->ringPosition = 0, true; }},
        {"turn direction 24", [](WorldCheckpoint& c) { return c.playerTurn->direction = 24, true; }},
        {"turn table index", [](WorldCheckpoint& c) { return ++c.playerTurn->tableIndex, true; }},
        {"turn timeout 0", [](WorldCheckpoint& c) { return c.playerTurn->turnTimeoutMs = 0, true; }},
        {"turn counter", [](WorldCheckpoint& c) { return c.playerTurn->turnTimerMs = 100'000'001, true; }},
        {"last position", [](WorldCheckpoint& c) { return c.lastPlayerPosition.x = kNaN, true; }},
        {"speed not finite", [](WorldCheckpoint& c) {
             // The timeout is copied from the turn so that the NaN speed is the one thing wrong; a
             // differing timeout is the next case.
             c.speedMode = SpeedModeOverride{kNaN, c.playerTurn->turnTimeoutMs, 0.0f, false};
             return true;
         }},
        {"speed turn timeout unlike the turn's", [](WorldCheckpoint& c) {
             c.speedMode = SpeedModeOverride{45.0f, c.playerTurn->turnTimeoutMs + 1, 0.0f, false};
             return true;
         }},
        {"scaled speed without its unscaled value", [](WorldCheckpoint& c) {
             // The last field marks the speed as scaled, and then the third must hold the finite
             // unscaled value. With the flag off, as in the cases above, 0 is accepted there.
             c.speedMode = SpeedModeOverride{90.0f, c.playerTurn->turnTimeoutMs, kNaN, true};
             return true;
         }},
        {"active set short of an actor", [](WorldCheckpoint& c) { return c.activeSet->actorSlots.pop_back(), true; }},
        {"active entry beyond the actors", [](WorldCheckpoint& c) {
             // Actor indices run from 0 to size - 1, so the size is the first index that names no
             // actor: with 5 actors, entry 5.
             c.activeSet->active.push_back(c.actors.size());
             return true;
         }},
        {"active entry of an unknown projectile", [](WorldCheckpoint& c) {
             // The bit marks an entry of the active list as a projectile, where a plain number is
             // an actor index.
             c.activeSet->active.push_back(kProjectileEntityBit | 12345);
             return true;
         }},
        {"present actor in another slot", [](WorldCheckpoint& c) {
             // The active list and the slot entries refer to each other. Giving a present actor
             // the list's size as its slot points one past the last entry, so the two no longer
             // agree.
             for (ActiveSlotEntry& slot : c.activeSet->actorSlots) {
                 if (slot.present) {
                     slot.slot = c.activeSet->active.size();
                     return true;
                 }
             }
             return false;
         }},
        {"projectile slot of an unknown projectile", [](WorldCheckpoint& c) {
             c.activeSet->projectileSlots[777] = 0;
             return true;
         }},
        // Cell state and cell grid.
        {"next cell stamp 0", [](WorldCheckpoint& c) { return c.nextCellStamp = 0, true; }},
        {"next projectile id 0", [](WorldCheckpoint& c) { return c.nextProjectileId = 0, true; }},
        {"actor stamp not below the next", [](WorldCheckpoint& c) { return c.nextCellStamp = 1, true; }},
        {"ammo cells of another size", [](WorldCheckpoint& c) {
             // Width, height and heads shrink together, so the ammo cells stay consistent in
             // themselves (0 x 0 cells, 0 heads) and differ from the actor grid in size alone.
             c.bareAmmoCells.width = 0;
             c.bareAmmoCells.height = 0;
             c.bareAmmoCells.cellHeads.clear();
             return true;
         }},
        {"ammo link of no projectile", [](WorldCheckpoint& c) {
             // The link is sound as a list: it is the head of cell 0, says cell 0 and has a stamp
             // above 0. What is wrong is that no projectile has the id 99.
             c.bareAmmoCells.links[99] = AmmoCellLink{kNoIndex, 1, 0};
             c.bareAmmoCells.cellHeads[0] = 99;
             return true;
         }},
        {"stamps not strictly falling", [](WorldCheckpoint& c) {
             // Lists run from the newest stamp to the oldest. Swapping the stamps of the first two
             // actors turns, say, 9 then 4 into 4 then 9 and leaves the links alone.
             const uint64_t cell = crowdedCell(c);
             if (cell == kNoIndex) {
                 return false;
             }
             const uint64_t head = c.cellGrid->cellHeads[cell];
             std::swap(c.cellGrid->stampOf[head], c.cellGrid->stampOf[c.cellGrid->nextInCell[head]]);
             return true;
         }},
        {"an actor twice in a list", [](WorldCheckpoint& c) {
             const uint64_t cell = crowdedCell(c);
             if (cell == kNoIndex) {
                 return false;
             }
             // The second actor now leads back to the first, so the list has no end. A validator
             // that followed it without noticing a repeated actor would hang here instead of
             // failing.
             const uint64_t head = c.cellGrid->cellHeads[cell];
             c.cellGrid->nextInCell[c.cellGrid->nextInCell[head]] = head;
             return true;
         }},
        {"an actor filed in the wrong cell", [](WorldCheckpoint& c) {
             // Moves the player's object but leaves the grid as it was, so the cell worked out
             // from the position is no longer the one that lists the actor. Objects and actors
             // share their indices.
             c.objects[c.playerIndex].position.x += 640.0f;
             return true;
         }},
        {"a dead actor in a cell", [](WorldCheckpoint& c) {
             c.actors[c.playerIndex].alive = false;
             c.actors[c.playerIndex].itemTimerMs = -1.0f;
             return true;
         }},
        {"objects and actors of different counts", [](WorldCheckpoint& c) { return c.objects.pop_back(), true; }},
        // Pending Ammo flags.
        {"pending death with energy", [](WorldCheckpoint& c) {
             // A pending death belongs to an actor whose energy has run out. With no energy left
             // the flag would be legitimate, so the edit counts as a fault when energy remains.
             ActorState& a = c.actors[c.playerIndex];
             a.killPending = true;
             return a.energy > 0.0f;
         }},
        {"pending movement without an anchor", [](WorldCheckpoint& c) {
             for (ActorState& a : c.actors) {
                 if (a.navPoint() == nullptr && a.alive) {
                     a.knockedBack = true;
                     return true;
                 }
             }
             return false;
         }},
        // The graph.
        {"graph box not finite", [](WorldCheckpoint& c) {
             return c.navGraph && !c.navGraph->objects.empty() && (c.navGraph->objects[0].uMax = kNaN, true);
         }},
        {"graph box upside down", [](WorldCheckpoint& c) {
             // Both bounds stay finite, so a finiteness check alone passes this box; the order of
             // the bounds has to be compared.
             return c.navGraph && !c.navGraph->objects.empty() &&
                    (c.navGraph->objects[0].uMin = c.navGraph->objects[0].uMax + 1.0f, true);
         }},
        {"flagged object that is not a point", [](WorldCheckpoint& c) {
             return c.navGraph && !c.navGraph->objects.empty() && (c.navGraph->objects[0].probe = true, true);
         }},
        {"one owner tag twice", [](WorldCheckpoint& c) {
             return c.navGraph && c.navGraph->objects.size() > 1 &&
                    (c.navGraph->objects[1].owner = c.navGraph->objects[0].owner, true);
         }},
        {"tag beyond the actors", [](WorldCheckpoint& c) {
             return c.navGraph && !c.navGraph->objects.empty() && (c.navGraph->objects[0].owner = c.actors.size(), true);
         }},
        {"a live object off an axis", [](WorldCheckpoint& c) {
             if (!c.navGraph) {
                 return false;
             }
             // An axis is a linked list of endpoints that starts at `lowest` and goes on through
             // `upper`. Starting it one endpoint later leaves a live object with an endpoint the
             // walk does not reach.
             NativeNavGraphAxis& axis = c.navGraph->axisU;
             return axis.lowest != kNavNoEndpoint && (axis.lowest = axis.endpoints[axis.lowest].upper, true);
         }},
        {"an axis that loops", [](WorldCheckpoint& c) {
             if (!c.navGraph) {
                 return false;
             }
             // The lowest endpoint becomes its own successor, so a walk along the axis has to be
             // bounded or watch for repeats in order to finish.
             NativeNavGraphAxis& axis = c.navGraph->axisV;
             return axis.lowest != kNavNoEndpoint && (axis.endpoints[axis.lowest].upper = axis.lowest, true);
         }},
        {"an endpoint of a dead object", [](WorldCheckpoint& c) {
             return c.navGraph && !c.navGraph->objects.empty() && (c.navGraph->objects[0].live = false, true);
         }},
    });
}

TEST_F(CheckpointValidation, ProjectileRulesEachRejectTheirFault) {
    // The sample's shells all ride on ammunition actors: a flying one is filed here as the world
    // files one, with its id, its registration and its link in the projectile cells.
    WorldCheckpoint base = hunting("UNDERGROUND/T1U1.3DG", "Tank", [](const WorldCheckpoint& c) {
        return std::any_of(c.projectiles.begin(), c.projectiles.end(), [](const Projectile& p) { return p.carrier; });
    });
    Projectile flying;
    // Taking the id from the counter and advancing it keeps the id below nextProjectileId, a rule
    // that one of the cases then breaks.
    flying.id = base.nextProjectileId++;
    flying.ownerActor = base.playerIndex;
    flying.x = base.objects[base.playerIndex].position.x;
    flying.y = base.objects[base.playerIndex].position.y;
    flying.navAnchor = NavAnchor{navSpacePoint(flying.x, flying.y), flying.x, flying.y};
    const uint64_t cell = cellIndexAt(*base.cellGrid, flying.x, flying.y);
    // A position off the grid gives kNoIndex, which the lines below would use as an index into the
    // cell heads.
    ASSERT_NE(cell, kNoIndex);
    // The new link must take over the old head before the head is replaced, or the rest of the
    // cell's list is lost. If the head is 7 and the next stamp 12, the link gets next 7 and stamp
    // 12, and the counter goes to 13; the newest stamp in front keeps the list strictly falling.
    base.bareAmmoCells.links[flying.id] = AmmoCellLink{base.bareAmmoCells.cellHeads[cell], base.nextCellStamp++, cell};
    base.bareAmmoCells.cellHeads[cell] = flying.id;
    base.projectiles.push_back(flying);
    // An index, captured by value in the edits, fits every copy of `base`: the edits that add
    // projectiles append them at the end.
    const uint64_t p = firstFlying(base);

    // A carried projectile has no id and no registration; it takes its carrier's generation.
    WorldCheckpoint carried = base;
    Projectile shell;
    shell.carrier = carried.playerIndex;
    shell.ownerActor = carried.playerIndex;
    shell.generation = carried.actors[carried.playerIndex].generation;
    carried.projectiles.push_back(shell);
    // Shows that a properly built carried projectile passes, so the carried cases below are
    // rejected for the field they get wrong and not for being carried.
    EXPECT_TRUE(validateNavigationCheckpoint(carried));

    expectFailures(base, validateNavigationCheckpoint, {
        {"id 0", [p](WorldCheckpoint& c) { return c.projectiles[p].id = 0, true; }},
        {"id not below the next", [p](WorldCheckpoint& c) { return c.nextProjectileId = c.projectiles[p].id, true; }},
        {"id twice", [p](WorldCheckpoint& c) {
             // A plain copy would also claim the original's pool slot and graph obstacle. Those
             // are cleared so that the shared id is left for the validator to find.
             c.projectiles.push_back(c.projectiles[p]);
             c.projectiles.back().poolHandle = kNoIndex;
             c.projectiles.back().generation = 0;
             c.projectiles.back().navObstacleId = kNoIndex;
             return true;
         }},
        {"not registered", [p](WorldCheckpoint& c) { return c.projectiles[p].navAnchor.reset(), true; }},
        {"owner beyond the actors", [p](WorldCheckpoint& c) { return c.projectiles[p].ownerActor = c.actors.size(), true; }},
        {"position not finite", [p](WorldCheckpoint& c) { return c.projectiles[p].x = kNaN, true; }},
        {"filed in another cell", [p](WorldCheckpoint& c) { return c.projectiles[p].y += 320.0f, true; }},
        {"a dead projectile still filed", [p](WorldCheckpoint& c) { return c.projectiles[p].live = false, true; }},
        {"carried with a carrier beyond the actors", [](WorldCheckpoint& c) {
             Projectile other;
             other.carrier = c.actors.size();
             c.projectiles.push_back(other);
             return true;
         }},
        {"carried with an id", [](WorldCheckpoint& c) {
             // Built like the carried shell accepted above, with an id added.
             Projectile other;
             other.carrier = c.playerIndex;
             other.ownerActor = c.playerIndex;
             other.generation = c.actors[c.playerIndex].generation;
             other.id = 5;
             c.projectiles.push_back(other);
             return true;
         }},
        {"obstacle of another projectile", [p](WorldCheckpoint& c) {
             // Object 0 must be a live obstacle and no probe, so that the index and the kind of
             // object are in order and the fault is that it belongs to something else.
             const NativeNavGraphObject& object = c.navGraph->objects.at(0);
             c.projectiles[p].navObstacleId = 0;
             return object.live && !object.probe;
         }},
        {"anchor not finite", [](WorldCheckpoint& c) {
             for (ActorState& a : c.actors) {
                 if (a.navAnchor) {
                     a.navAnchor->worldX = kNaN;
                     return true;
                 }
             }
             return false;
         }},
        {"obstacle beyond the graph", [p](WorldCheckpoint& c) {
             c.projectiles[p].navObstacleId = c.navGraph->objects.size();
             return true;
         }},
    });
}

TEST_F(CheckpointValidation, EnemyRouteRulesEachRejectTheirFault) {
    const WorldCheckpoint base =
        hunting("UNDERGROUND/T1U1.3DG", "Tank", [](const WorldCheckpoint& c) { return routedEnemy(c) != nullptr; });
    ASSERT_TRUE(validates(base));
    expectFailures(base, validateMissileNavigation, {
        {"status", [](WorldCheckpoint& c) { return routedEnemy(c)->status = 4, true; }},
        {"patrol index", [](WorldCheckpoint& c) { return routedEnemy(c)->patrol.index = -2, true; }},
        {"leg direction", [](WorldCheckpoint& c) { return routedEnemy(c)->pursuit.legDirection = 25, true; }},
        {"cursor beyond the points", [](WorldCheckpoint& c) {
             // With 3 points the cursor becomes 4. The case does not cover a cursor equal to the
             // number of points.
             NativeEnemyRouteState& s = routedEnemy(c)->pursuit;
             return s.cursor = s.points.size() + 1, true;
         }},
        {"target beyond the actors", [](WorldCheckpoint& c) { return routedEnemy(c)->pursuit.target = c.actors.size(), true; }},
        {"timer", [](WorldCheckpoint& c) { return routedEnemy(c)->pursuit.scanTimer = 100'000'001, true; }},
        {"goal not finite", [](WorldCheckpoint& c) { return routedEnemy(c)->pursuit.goal.x = kNaN, true; }},
        {"point off its probe", [](WorldCheckpoint& c) { return routedEnemy(c)->pursuit.points[0].u += 1.0f, true; }},
        {"point of a probe nobody owns", [](WorldCheckpoint& c) {
             // The route still refers to its probe, but the reservations, the planned route and
             // the saved routes that could account for the probe are emptied.
             NativeEnemyRouteState& s = routedEnemy(c)->pursuit;
             s.reservations.clear();
             s.plannedRoute.reset();
             s.saved.clear();
             return true;
         }},
        {"one probe reserved twice", [](WorldCheckpoint& c) {
             // Puts a probe of the pursuit route among the wander route's reservations as well, so
             // two routes of one enemy claim it.
             NativeEnemyAI& ai = *routedEnemy(c);
             ai.wander.reservations.push_back(ai.pursuit.points[0]);
             return true;
         }},
        {"a point of a graph object that is no probe", [](WorldCheckpoint& c) {
             NativeEnemyRouteState& s = routedEnemy(c)->pursuit;
             c.navGraph->objects[s.points[0].object].probe = false;
             return true;
         }},
    });
}

TEST_F(CheckpointValidation, SpiderRulesEachRejectTheirFault) {
    // The edits touch both the steering and the points of the current seek route, so the hunt runs
    // until one spider has the two at once.
    const WorldCheckpoint base = hunting("HITEK/T1H1.3DG", "Spider", [](const WorldCheckpoint& c) {
        for (const ActorState& a : c.actors) {
            if (a.spiderAI && a.spiderAI->steeringInitialised && !a.spiderAI->seek.current.points.empty()) {
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(validates(base));
    WorldCheckpoint resting = base;
    spider(resting)->steering.bodyTimerMs = 0; // the turn timer may start at 0
    EXPECT_TRUE(validateNavigationCheckpoint(resting));
    WorldCheckpoint pushed = base;
    spider(pushed)->steering.bodyTurnDelayMs = -1500; // driven faster than its top speed
    EXPECT_TRUE(validateNavigationCheckpoint(pushed));

    // The turn delay and the turn timer have different lower limits: a delay of -1500 was accepted
    // above and fails only beyond 100'000'000 on either side, while a timer of 0 passes and -1
    // fails.
    expectFailures(base, validateNavigationCheckpoint, {
        {"status", [](WorldCheckpoint& c) { return spider(c)->status = 4, true; }},
        {"patrol index", [](WorldCheckpoint& c) { return spider(c)->patrolIndex = -2, true; }},
        {"ring 0", [](WorldCheckpoint& c) { return spider(c)->steering.turretRing = 0, true; }},
        {"ring 25", [](WorldCheckpoint& c) { return spider(c)->steering.bodyRing = 25, true; }},
        {"table index", [](WorldCheckpoint& c) { return ++spider(c)->steering.tableIndex, true; }},
        {"key command", [](WorldCheckpoint& c) { return spider(c)->steering.keyCommand = 204, true; }},
        {"turn timer below 0", [](WorldCheckpoint& c) { return spider(c)->steering.bodyTimerMs = -1, true; }},
        {"turn delay", [](WorldCheckpoint& c) { return spider(c)->steering.bodyTurnDelayMs = 100'000'001, true; }},
        {"turn delay below", [](WorldCheckpoint& c) { return spider(c)->steering.bodyTurnDelayMs = -100'000'001, true; }},
        {"anchor not finite", [](WorldCheckpoint& c) {
             SpiderAI& s = *spider(c);
             return s.anchor && (s.anchor->point.v = kNaN, true);
         }},
        {"cursor beyond the points", [](WorldCheckpoint& c) {
             SpiderRouteState& s = spider(c)->seek.current;
             return s.cursor = s.points.size() + 1, true;
         }},
        {"target beyond the objects", [](WorldCheckpoint& c) { return spider(c)->seek.current.target = c.objects.size(), true; }},
        {"mode word", [](WorldCheckpoint& c) { return spider(c)->seek.current.arrival = 8, true; }},
        {"timer not finite", [](WorldCheckpoint& c) { return spider(c)->seek.current.scanTimer = kNaN, true; }},
        {"point off its probe", [](WorldCheckpoint& c) {
             SpiderRouteState& s = spider(c)->seek.current;
             for (NativeNavPoint& point : s.points) {
                 if (point.object != kNavNoObject) {
                     point.v += 2.0f;
                     return true;
                 }
             }
             return false;
         }},
    });
}

TEST_F(CheckpointValidation, CellGridAndAmmoCellLimits) {
    // The limit is on the number of cells: 4000 x 2500 makes 10'000'000 and passes, 4000 x 2501
    // makes 10'004'000 and fails. The heads are sized to match, so a wrong count of heads is not
    // what fails.
    for (const auto& [height, valid] : {std::pair{2500, true}, {2501, false}}) {
        ActorCellGrid grid;
        grid.width = 4000;
        grid.height = height;
        grid.cellHeads.assign(static_cast<size_t>(4000) * static_cast<size_t>(height), kNoIndex);
        EXPECT_EQ(validateActorCellGrid(grid, 0), valid) << height;
        BareAmmoCells ammo;
        ammo.width = grid.width;
        ammo.height = grid.height;
        // Moved rather than copied, as there are about ten million entries. The grid has to be
        // validated before this, because it is left without its heads.
        ammo.cellHeads = std::move(grid.cellHeads);
        EXPECT_EQ(validateBareAmmoCells(ammo), valid) << height;
    }
    ActorCellGrid negative;
    negative.width = -1;
    EXPECT_FALSE(validateActorCellGrid(negative, 0));

    // Two projectiles in one cell, the later listed first.
    BareAmmoCells cells;
    // Cell 0 lists projectile 7 with stamp 9, then projectile 3 with stamp 4; cell 1 is empty.
    // Each case below spoils this: a stamp of 10 on projectile 3 gives 9 then 10, for instance,
    // and a link 5 that says cell 1 is reached from no head.
    cells.width = 1;
    cells.height = 2;
    cells.cellHeads = {7, kNoIndex};
    cells.links[7] = AmmoCellLink{3, 9, 0};
    cells.links[3] = AmmoCellLink{kNoIndex, 4, 0};
    ASSERT_TRUE(validateBareAmmoCells(cells));
    const Case cases[] = {
        {"stamps rising", [](WorldCheckpoint& c) { return c.bareAmmoCells.links[3].stamp = 10, true; }},
        {"stamp 0", [](WorldCheckpoint& c) { return c.bareAmmoCells.links[3].stamp = 0, true; }},
        {"filed in another cell", [](WorldCheckpoint& c) { return c.bareAmmoCells.links[3].cell = 1, true; }},
        {"a loop", [](WorldCheckpoint& c) { return c.bareAmmoCells.links[3].next = 7, true; }},
        {"a link of no list", [](WorldCheckpoint& c) { return c.bareAmmoCells.links[5] = AmmoCellLink{kNoIndex, 1, 1}, true; }},
        {"a head without a link", [](WorldCheckpoint& c) { return c.bareAmmoCells.cellHeads[1] = 11, true; }},
        {"heads of another size", [](WorldCheckpoint& c) { return c.bareAmmoCells.cellHeads.push_back(kNoIndex), true; }},
    };
    for (const Case& c : cases) {
        // The edits take a whole checkpoint, so the cells are put into an otherwise empty one. The
        // ammo cells alone are then validated, and the empty rest has no say.
        WorldCheckpoint holder;
        holder.bareAmmoCells = cells;
        c.edit(holder);
        EXPECT_FALSE(validateBareAmmoCells(holder.bareAmmoCells)) << c.name;
    }
}

TEST_F(CheckpointValidation, CreateListsAndSquareBounds) {
    ActorState actor;
    actor.createConfigured = true;
    actor.createEntries.resize(2);
    // Class indices count from 0, so 4 is the last of 5 classes and out of range for 4. Direction
    // 23 is likewise the highest accepted, as the faults below show with 24 and -1.
    actor.createEntries[1].classIndex = 4;
    actor.createEntries[1].direction = 23;
    EXPECT_TRUE(validateCreateState(actor, 5, true));
    EXPECT_FALSE(validateCreateState(actor, 4, true));
    EXPECT_TRUE(validateCreateState(actor, 4, false)); // another level's classes are not ours to count

    // The first fault keeps the entries but says that no CREATE list was configured, a
    // contradiction; the others put one bad value into the first entry.
    const std::function<void(ActorState&)> faults[] = {
        [](ActorState& a) { a.createConfigured = false; },
        [](ActorState& a) { a.createEntries[0].offsetX = kNaN; },
        [](ActorState& a) { a.createEntries[0].dueMs = INFINITY; },
        [](ActorState& a) { a.createEntries[0].direction = 24; },
        [](ActorState& a) { a.createEntries[0].direction = -1; },
        [](ActorState& a) {
            a.createEntries[0].trailSet = true;
            a.createEntries[0].trailY = kNaN;
        },
    };
    // The faults have no names, so a failure prints the position in the list, counted from 0.
    for (size_t i = 0; i < std::size(faults); ++i) {
        ActorState edited = actor;
        faults[i](edited);
        EXPECT_FALSE(validateCreateState(edited, 5, true)) << i;
    }
    // Without entries there is no class to look up, so a level with no classes at all is no
    // obstacle.
    ActorState unconfigured;
    EXPECT_TRUE(validateCreateState(unconfigured, 0, true));

    ActorState square;
    EXPECT_TRUE(validateSquareBounds(square));
    square.navBox = NavBox{0.0f, 0.0f, -1.0f, -2.0f, 1.0f, 2.0f};
    EXPECT_TRUE(validateSquareBounds(square));
    // A box with no extent is allowed, as its upper bounds equal its lower ones. The rejected
    // boxes below have an upper bound under the lower one, on one axis each, or a NaN.
    square.navBox = NavBox{0.0f, 0.0f, -1.0f, -2.0f, -1.0f, -2.0f};
    EXPECT_TRUE(validateSquareBounds(square));
    for (const NavBox& box : {NavBox{0.0f, 0.0f, 1.0f, -2.0f, -1.0f, 2.0f}, NavBox{0.0f, 0.0f, -1.0f, 2.0f, 1.0f, -2.0f},
                              NavBox{kNaN, 0.0f, -1.0f, -2.0f, 1.0f, 2.0f}}) {
        square.navBox = box;
        EXPECT_FALSE(validateSquareBounds(square));
    }
}

// Runs both validators on a copy and compares it with the capture it came from, for a checkpoint
// must come out of validation as it went in. The capture is taken from a hunt with a routed enemy,
// so there are route points to compare.
TEST_F(CheckpointValidation, TheValidatorsChangeNothing) {
    const WorldCheckpoint before =
        hunting("UNDERGROUND/T1U1.3DG", "Tank", [](const WorldCheckpoint& c) { return routedEnemy(c) != nullptr; });
    WorldCheckpoint c = before;
    ASSERT_TRUE(validateNavigationCheckpoint(c));
    ASSERT_TRUE(validateMissileNavigation(c));
    EXPECT_EQ(c.cellGrid->cellHeads, before.cellGrid->cellHeads);
    EXPECT_EQ(c.cellGrid->nextInCell, before.cellGrid->nextInCell);
    EXPECT_EQ(c.cellGrid->stampOf, before.cellGrid->stampOf);
    EXPECT_EQ(c.bareAmmoCells.cellHeads, before.bareAmmoCells.cellHeads);
    EXPECT_EQ(c.bareAmmoCells.links.size(), before.bareAmmoCells.links.size());
    EXPECT_EQ(c.actorPool->dense, before.actorPool->dense);
    EXPECT_EQ(c.actorPool->generations, before.actorPool->generations);
    EXPECT_EQ(c.activeSet->active, before.activeSet->active);
    for (const NativeNavGraphAxis* axis : {&c.navGraph->axisU, &c.navGraph->axisV}) {
        // Pairs each axis of the copy with the same axis of the original by comparing addresses.
        const NativeNavGraphAxis& old = axis == &c.navGraph->axisU ? before.navGraph->axisU : before.navGraph->axisV;
        EXPECT_EQ(axis->keyIndex, old.keyIndex);
        EXPECT_EQ(axis->keyIndexStale, old.keyIndexStale);
        EXPECT_EQ(axis->lowest, old.lowest);
        // Fatal, because the loop below indexes the copy's endpoints by the original's count.
        ASSERT_EQ(axis->endpoints.size(), old.endpoints.size());
        for (size_t e = 0; e < old.endpoints.size(); ++e) {
            EXPECT_EQ(axis->endpoints[e].key, old.endpoints[e].key);
            EXPECT_EQ(axis->endpoints[e].upper, old.endpoints[e].upper);
        }
    }
    // Both overloads use the same search, so they find the same enemy in the copy and in the
    // original as long as the routes were left alone. The hunt ended on a capture that has such an
    // enemy.
    const NativeEnemyAI& ai = *routedEnemy(c);
    const NativeEnemyAI& oldAI = *routedEnemy(before);
    ASSERT_EQ(ai.pursuit.points.size(), oldAI.pursuit.points.size());
    for (size_t i = 0; i < ai.pursuit.points.size(); ++i) {
        EXPECT_EQ(ai.pursuit.points[i].object, oldAI.pursuit.points[i].object);
    }
}

} // namespace
} // namespace kavel::checkpoint_test
