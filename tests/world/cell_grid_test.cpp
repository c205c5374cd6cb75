/*
 * Checks the lists that let the world find actors and projectiles by map cell, and the index lists
 * of actors with special roles. Actors are chained through tables indexed by actor number,
 * projectiles through links keyed by id, and both draw their stamps from one running counter. A
 * move is made by changing the position and then calling the update, which relists the entry at
 * the front of its new cell. Several tests build on the state left by their earlier steps, so the
 * order of those steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/infra_fixture.h"

namespace kavel {
namespace {

// Follows the chain from the cell's head until kNoIndex, so the result shows list order, newest
// first. The cell must lie inside the grid, as the head is read without a check.
std::vector<uint64_t> actorsInCell(const ActorCellGrid& grid, uint64_t cell) {
    std::vector<uint64_t> listed;
    for (uint64_t a = grid.cellHeads[cell]; a != kNoIndex; a = grid.nextInCell[a]) {
        listed.push_back(a);
    }
    return listed;
}

// The same walk through the id-keyed links. at() throws for an id without a link, so this is not
// for a list that was broken by hand.
std::vector<uint64_t> projectilesInCell(const BareAmmoCells& cells, uint64_t cell) {
    std::vector<uint64_t> listed;
    for (uint64_t id = cells.cellHeads[cell]; id != kNoIndex; id = cells.links.at(id).next) {
        listed.push_back(id);
    }
    return listed;
}

TEST(CellGrid, CellIndexAt) {
    ActorCellGrid grid;
    grid.width = 3;
    grid.height = 5;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        float y;
        uint64_t cell;
    };
    // Cells are 64 wide and 32 high and are numbered down each column: (191.9, 159.9) is column 2,
    // row 4, so 2 × 5 + 4 = 14. The far edges, 192 and 160, are already outside. Slightly negative
    // values must be refused before they are cut to whole numbers, or -0.5 would land in column 0.
    for (const Case& c : std::vector<Case>{{63.9f, 31.9f, 0},
                                           {64.0f, 0.0f, 5},
                                           {191.9f, 159.9f, 14},
                                           {-0.5f, 10.0f, kNoIndex},
                                           {10.0f, -0.01f, kNoIndex},
                                           {192.0f, 10.0f, kNoIndex},
                                           {10.0f, 160.0f, kNoIndex},
                                           {nan, 10.0f, kNoIndex},
                                           {10.0f, INFINITY, kNoIndex}}) {
        EXPECT_EQ(cellIndexAt(grid, c.x, c.y), c.cell) << c.x << ", " << c.y;
    }
    const ActorCellGrid empty;
    EXPECT_EQ(cellIndexAt(empty, 0.0f, 0.0f), kNoIndex);
}

class Grid : public ::testing::Test {
protected:
    InfraWorld w;

    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Crate");
        set.addClass("ITEM", "Gem").statements = {textBlock("type", {"item"}, {}), textAssign("Saving-zone", {"true"})};
        // All four crates share one point, so they start in cell 0 and their order there depends
        // on listing alone.
        for (int i = 0; i < 4; ++i) {
            set.addObject("Crate", 10, 10);
        }
        ASSERT_NO_FATAL_FAILURE(w.load(set, 4, 4));
    }
};

TEST_F(Grid, RelistingPutsTheActorFirstWithANewStamp) {
    GameWorld& world = w.world;
    // The rebuild lists every actor in index order, each in front of the ones before.
    EXPECT_EQ(actorsInCell(world.cells, 0), (std::vector<uint64_t>{3, 2, 1, 0}));
    EXPECT_EQ(world.cells.stampOf[0], 1u);
    // The four actors took stamps 1 to 4, so 5 is the next one free.
    EXPECT_EQ(world.cellStamp, 5u);

    // Within the same cell: nothing changes and no stamp is used.
    w.position(1) = {20, 20};
    world.updateActorCell(1, false);
    EXPECT_EQ(world.cellStamp, 5u);
    EXPECT_EQ(actorsInCell(world.cells, 0), (std::vector<uint64_t>{3, 2, 1, 0}));

    w.position(1) = {70, 40}; // cell 4 × 1 + 1
    world.updateActorCell(1, false);
    EXPECT_EQ(world.cells.cellOf[1], 5u);
    EXPECT_EQ(world.cells.stampOf[1], 5u);
    EXPECT_EQ(actorsInCell(world.cells, 0), (std::vector<uint64_t>{3, 2, 0}));
    w.position(2) = {70, 40};
    world.updateActorCell(2, false);
    EXPECT_EQ(actorsInCell(world.cells, 5), (std::vector<uint64_t>{2, 1}));
    // The two moves used stamps 5 and 6.
    EXPECT_EQ(world.cells.nextStamp, 7u);

    // A dead actor keeps its cell while its item timer runs; a held one has none.
    world.actors[0].alive = false;
    // Zero still counts as a running timer; only the negative value below ends it.
    world.actors[0].itemTimerMs = 0.0f;
    world.updateActorCell(0, false);
    EXPECT_EQ(world.cells.cellOf[0], 0u);
    world.actors[0].itemTimerMs = -1.0f;
    world.updateActorCell(0, false);
    EXPECT_EQ(world.cells.cellOf[0], kNoIndex);
    EXPECT_EQ(world.cells.stampOf[0], 0u);
    world.actors[3].isHeld = true;
    world.updateActorCell(3, false);
    // Actors 1 and 2 moved to cell 5 and actor 0 was unlisted, so the held actor was the last one
    // here.
    EXPECT_TRUE(actorsInCell(world.cells, 0).empty());
    EXPECT_EQ(world.cells.cellOf[3], kNoIndex);

    // During a tick, an actor that leaves the grid is recorded as present without a cell.
    world.ticking = true;
    world.actors[2].bodySize = 12.0f;
    w.position(2) = {-5, 0};
    world.updateActorCell(2, false);
    EXPECT_EQ(world.presentWithoutCell, (std::vector<uint64_t>{2}));
    // The largest size is raised even though the actor has no cell.
    EXPECT_EQ(world.largestBodySize, 12.0f);

    // A level whose size changed makes the update do nothing until the grid is rebuilt.
    w.level.width = 5;
    w.position(1) = {10, 10};
    world.updateActorCell(1, false);
    // At (10, 10) the actor belongs in cell 0, so the old cell 5 shows that the update was
    // skipped.
    EXPECT_EQ(world.cells.cellOf[1], 5u);
}

// With a width of 0 there are no cells to hold anyone, and updates must cope with that.
TEST_F(Grid, EmptyGridUnlistsEverything) {
    w.level.width = 0;
    w.world.rebuildActorCellGrid();
    for (uint64_t a = 0; a < 4; ++a) {
        w.world.updateActorCell(a, false);
        EXPECT_EQ(w.world.cells.cellOf[a], kNoIndex);
    }
}

TEST_F(Grid, MoveActorWithAGivenStamp) {
    ActorCellGrid& grid = w.world.cells;
    grid.moveActor(9, 3, 40); // grows the tables
    EXPECT_EQ(grid.cellOf.size(), 10u);
    EXPECT_EQ(grid.stampOf[9], 40u);
    // The counter moves past a given stamp, so stamps handed out later stay larger than 40.
    EXPECT_EQ(grid.nextStamp, 41u);
    grid.moveActor(9, 999, std::nullopt); // a cell outside the grid unlists
    EXPECT_EQ(grid.cellOf[9], kNoIndex);
    // Actor 9 was alone in cell 3, so unlisting it leaves the head empty.
    EXPECT_EQ(grid.cellHeads[3], kNoIndex);
}

TEST_F(Grid, ProjectileBuckets) {
    GameWorld& world = w.world;
    std::vector<Projectile> shots(3);
    for (uint64_t i = 0; i < shots.size(); ++i) {
        shots[i].id = i + 1;
        // A projectile needs an anchor to be listed; the unregistered one further down has none
        // and gets no link.
        shots[i].navAnchor = NavAnchor{};
        shots[i].x = 10.0f;
        shots[i].y = 10.0f;
        world.updateProjectileCell(shots[i]);
    }
    EXPECT_EQ(projectilesInCell(world.ammoCells, 0), (std::vector<uint64_t>{3, 2, 1}));
    // The four actors already used stamps 1 to 4 of the shared counter.
    EXPECT_EQ(world.ammoCells.links.at(1).stamp, 5u);

    const uint64_t stamp = world.cellStamp;
    world.updateProjectileCell(shots[1]); // same cell: nothing
    EXPECT_EQ(world.cellStamp, stamp);
    shots[1].x = 100.0f;
    world.updateProjectileCell(shots[1]);
    EXPECT_EQ(projectilesInCell(world.ammoCells, 0), (std::vector<uint64_t>{3, 1}));
    // x = 100 is column 1 and y = 10 is row 0, so the cell is 1 × 4 + 0 = 4.
    EXPECT_EQ(projectilesInCell(world.ammoCells, 4), (std::vector<uint64_t>{2}));

    shots[2].live = false; // a dead projectile leaves at its next update
    world.updateProjectileCell(shots[2]);
    EXPECT_EQ(projectilesInCell(world.ammoCells, 0), (std::vector<uint64_t>{1}));
    EXPECT_EQ(world.ammoCells.links.count(3), 0u);

    Projectile unregistered;
    unregistered.id = 7;
    world.updateProjectileCell(unregistered);
    EXPECT_EQ(world.ammoCells.links.count(7), 0u);

    // A broken list is left alone: the walk meets an id without a link.
    world.ammoCells.links[1].next = 42;
    world.ammoCells.cellHeads[4] = 42;
    unlinkProjectileFromCells(world.ammoCells, 2);
    // Projectile 2 cannot be reached from the head any more, so its link stays rather than being
    // erased from a chain that was not mended.
    EXPECT_EQ(world.ammoCells.links.count(2), 1u);

    // A new actor-grid size is adopted by the projectile grid.
    w.level.width = 6;
    world.rebuildActorCellGrid();
    // A width unlike the actor grid's makes the next update adopt the new size, 6 × 4 = 24 cells.
    // The heads start afresh, so the broken chain is gone and projectile 1 is listed alone.
    world.ammoCells.width = 2;
    world.updateProjectileCell(shots[0]);
    EXPECT_EQ(world.ammoCells.width, 6);
    EXPECT_EQ(world.ammoCells.cellHeads.size(), 24u);
    EXPECT_EQ(projectilesInCell(world.ammoCells, 0), (std::vector<uint64_t>{1}));
}

class Indexes : public ::testing::Test {
protected:
    InfraWorld w;

    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Crate");
        set.addClass("THING", "Terminal").statements = {textAssign("Saving-zone", {"true"})};
        for (int i = 0; i < 6; ++i) {
            set.addObject("Crate", 10, 10);
        }
        // The terminal gets index 6, after the six crates, and is the one object here with a
        // saving zone.
        set.addObject("Terminal", 10, 10);
        ASSERT_NO_FATAL_FAILURE(w.load(set));
    }
};

TEST_F(Indexes, IndexActorAgainstRebuild) {
    GameWorld& world = w.world;
    std::vector<ActorState>& actors = world.actors;
    // Each actor from 0 to 5 gets one role. Actor 5 gets its role through its content object, not
    // its state, so the rebuild has to look at both.
    actors[0].onlyForPlayer = true;
    actors[1].effectBody = true;
    actors[2].vehicleType = true;
    actors[3].bornOf = 0;
    actors[4].explosion.exploding = true;
    w.content.objects[5].owner = 2;
    world.rebuildActorIndexes();
    EXPECT_EQ(world.pickupActors, (std::vector<uint64_t>{0}));
    EXPECT_EQ(world.transientActors, (std::vector<uint64_t>{1}));
    EXPECT_EQ(world.linkedActors, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(world.pathSearchRequested);

    // A spawned plain decoration is listed in both lists, which the rebuild would not do.
    world.savingZoneLists.refresh(w.content, 6);
    ASSERT_TRUE(world.savingZoneLists.valid);
    world.indexActor(6);
    EXPECT_EQ(world.transientActors, (std::vector<uint64_t>{1, 6}));
    EXPECT_EQ(world.linkedActors, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(world.savingZoneLists.valid);
    EXPECT_EQ(world.savingZoneLists.zoneActors, (std::vector<uint64_t>{6}));
    world.rebuildActorIndexes();
    EXPECT_EQ(world.transientActors, (std::vector<uint64_t>{1}));

    // Lists built for fewer actors become invalid.
    world.savingZoneLists.refresh(w.content, 4);
    world.indexActor(6);
    EXPECT_FALSE(world.savingZoneLists.valid);
}

TEST_F(Indexes, AllocateHandle) {
    GameWorld& world = w.world;
    world.actors[1].alwaysActive = true;
    world.actors[1].shotsInFlight = 3;
    world.actors[1].ownerGeneration = 9;
    // Actor 0 is served first, which leaves handle 1 and generation 2 for actor 1. Index 99 is
    // past the last actor and must have no effect. Counts left from an earlier use are cleared,
    // and actor 1 joins the active set because it is always active.
    world.allocateActorHandle(0);
    world.allocateActorHandle(1);
    world.allocateActorHandle(99);
    EXPECT_EQ(world.actors[1].poolHandle, 1u);
    EXPECT_EQ(world.actors[1].generation, 2u);
    EXPECT_EQ(world.actors[1].shotsInFlight, 0);
    EXPECT_EQ(world.actors[1].ownerGeneration, 0u);
    EXPECT_EQ(world.activeSet, (std::vector<uint64_t>{1}));
}

} // namespace
} // namespace kavel
