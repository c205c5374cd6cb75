// The runs of CREATE lists and the generators' birth cycle.

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavel {
namespace {

// Runs CREATE lists of actors and projectiles, and the birth cycle of generators, in small worlds,
// and judges them mostly by how many objects of a class exist afterwards. Classes and objects are
// added before loadOrFail, with the player first, so the object under test is usually actor 1.
// Loading already performs a first run of the actors' lists at age 0. After that no full world
// step is taken: tests set ages themselves or advance a single generator, which makes the exact
// tick or millisecond of each birth predictable.
TextNode createBlock(std::vector<TextNode> children) {
    return textBlock("create", {}, std::move(children));
}

// Puff has no CREATE list of its own, so each one counted stems from the list under test.
void addPuff(WorldFixture& f) {
    f.set.addClass("FX", "Puff").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {})};
}

// Counts placed objects as well as born ones, because births are appended to the same object list.
size_t countOf(const WorldFixture& f, const std::string& name) {
    return static_cast<size_t>(
        std::count_if(f.content.objects.begin(), f.content.objects.end(),
                      [&](const ContentObject& o) { return f.content.classes[o.classIndex].name == name; }));
}

TEST(CreateRuns, OrdinaryEntriesRunOnTruncatedTimes) {
    WorldFixture f;
    addPuff(f);
    // The fractions are dropped when the entry is read: 250.7 becomes 250 and 100.9 becomes 100,
    // so births fall due at 250 and then at 350. Had they been kept, the checks at exactly 250 and
    // 350 would find nothing new.
    f.set.addClass("THING", "Chimney").statements = {
        createBlock({textAssign("Name", {"Puff"}), textAssign("Delay", {"250.7"}),
                     textAssign("Repeat-timeout", {"100.9"}), textAssign("Offset", {"4", "-2"})})};
    f.addPlayer();
    f.set.addObject("Chimney", 200, 200);
    f.loadOrFail();
    GameWorld& w = *f.world;
    EXPECT_EQ(countOf(f, "Puff"), 0u); // not due at age 0
    const auto runAt = [&](double age) {
        w.actors[1].ageMs = age;
        w.runCreateCommands(1, {300, 300}, false);
        return countOf(f, "Puff");
    };
    EXPECT_EQ(runAt(249.0), 0u);
    EXPECT_EQ(runAt(250.0), 1u);
    EXPECT_EQ(f.content.objects.back().position.x, 304.0f); // the given position, not the object's
    EXPECT_EQ(f.content.objects.back().position.y, 298.0f);
    EXPECT_EQ(runAt(349.0), 1u);
    EXPECT_EQ(runAt(350.0), 2u);
    // The depth counter must return to 0 after each run, or later runs would start closer to the
    // nesting limit.
    EXPECT_EQ(w.createDepth, 0);
}

TEST(CreateRuns, ProjectileEntriesKeepTheirFractions) {
    WorldFixture f;
    addPuff(f);
    f.addPlayer();
    f.loadOrFail();
    // The projectile stays local and is never added to the world; the run works on the reference
    // it is given and updates the entry's due time there.
    Projectile p;
    ProjectileCreateEntry entry;
    entry.classIndex = f.classIndex("Puff");
    entry.dueMs = 250.7f;
    entry.repeatMs = 100.9f;
    p.createEntries.push_back(entry);
    const auto runAt = [&](float age) {
        p.ageMs = age;
        f.world->runProjectileCreates(p, {100, 100});
        return countOf(f, "Puff");
    };
    // Here the fraction counts: 250.6 is still too early, whereas a truncated time of 250 would
    // already have fired. The next birth is due at 250.7 + 100.9 = 351.6, between the two later
    // checks.
    EXPECT_EQ(runAt(250.6f), 0u);
    EXPECT_EQ(runAt(250.7f), 1u);
    EXPECT_EQ(runAt(351.5f), 1u);
    EXPECT_EQ(runAt(351.7f), 2u);
    EXPECT_FALSE(f.world->actors.back().visible);
}

TEST(CreateRuns, NonPositiveRepeatRunsOnceAndOffLevelPointsStayDue) {
    WorldFixture f;
    addPuff(f);
    f.set.addClass("THING", "Once").statements = {
        createBlock({textAssign("Name", {"Puff"}), textAssign("Repeat-timeout", {"-5"})})};
    // At load the point is 50 - 100 = -50, off the level. Such an entry is neither marked done nor
    // moved on by its repeat of 10, so it runs as soon as a valid point is given.
    f.set.addClass("THING", "Edge").statements = {createBlock(
        {textAssign("Name", {"Puff"}), textAssign("Offset", {"-100", "0"}), textAssign("Repeat-timeout", {"10"})})};
    f.addPlayer();
    f.set.addObject("Once", 200, 200);
    f.set.addObject("Edge", 50, 200);
    f.loadOrFail();
    GameWorld& w = *f.world;
    EXPECT_EQ(countOf(f, "Puff"), 1u); // the initial run of "Once"
    // A repeat of zero or less marks the entry done after its first birth, so the three runs below
    // add nothing however much age passes.
    EXPECT_TRUE(w.actors[1].createEntries[0].done);
    for (int i = 0; i < 3; ++i) {
        w.actors[1].ageMs += 100.0;
        w.runCreateCommands(1, {200, 200}, false);
    }
    EXPECT_EQ(countOf(f, "Puff"), 1u);
    // The edge entry was off the level at load and is still due.
    EXPECT_FALSE(w.actors[2].createEntries[0].done);
    EXPECT_EQ(w.actors[2].createEntries[0].dueMs, 0.0f);
    // With x 150 the offset leads to 50, which is inside the level, so the waiting entry gives its
    // one birth.
    w.runCreateCommands(2, {150, 200}, false);
    EXPECT_EQ(countOf(f, "Puff"), 2u);
}

TEST(CreateRuns, NestingStopsAt64WithOneNote) {
    WorldFixture f;
    // The class creates itself, so each birth starts another run before the one that caused it has
    // returned. Only the depth limit ends the chain.
    f.set.addClass("THING", "Seed").statements = {textAssign("behaviour", {"fixed"}),
                                                  createBlock({textAssign("Name", {"Seed"})})};
    f.addPlayer();
    f.set.addObject("Seed", 200, 200);
    f.loadOrFail();
    const GameWorld& w = *f.world;
    EXPECT_EQ(countOf(f, "Seed"), 65u); // the placed seed and one birth from each of 64 nested runs
    // The limit is reached once, at the innermost run, and the outer runs finish normally, which
    // is why there is a single note and the depth is back at 0.
    EXPECT_EQ(std::count(w.diagnostics.begin(), w.diagnostics.end(), "recursive ordinary CREATE limit"), 1);
    EXPECT_EQ(w.createDepth, 0);
}

TEST(CreateRuns, RandomDirectionLaunchDrawsFromTheFirstStream) {
    WorldFixture f;
    f.set.addClass("FX", "Red-Spark").statements = {
        textAssign("behaviour", {"straight"}), textAssign("Launched", {"true"}), textAssign("Use-inertia", {"true"}),
        textBlock("Thrust", {}, {textAssign("Initial", {"3"})})};
    f.set.addClass("THING", "Blast").statements = {
        createBlock({textAssign("Name", {"Red-Spark"}), textAssign("Random-dir", {"true"})})};
    f.addPlayer();
    f.set.addObject("Blast", 200, 200);
    f.loadOrFail();
    const GameWorld& w = *f.world;
    ASSERT_EQ(f.content.objects.size(), 3u);
    // A fresh state has to match the world's first stream, so this also shows that loading draws
    // nothing from it before the launch.
    NativeRandomState stream;
    // Multiplying the 32-bit draw by 24 and keeping the high half maps it onto directions 0 to 23;
    // a draw of 2^31, for instance, gives 12.
    const auto expected = static_cast<int32_t>((uint64_t{stream.draw()} * 24u) >> 32);
    EXPECT_EQ(w.actors[2].direction, expected);
    EXPECT_EQ(w.actors[2].currentSpeed, 3.0f);
    EXPECT_TRUE(w.actors[2].hasVelocity);
    // Equal counters mean the launch took exactly one draw. An extra one would shift every later
    // result taken from this stream.
    EXPECT_EQ(w.nativeRandoms[0].counter, stream.counter);
}

// The modifiers act by their values: written false, they change nothing and draw nothing.
TEST(CreateRuns, LaunchModifiersSetFalseKeepTheStatementsDirectionAndSpeed) {
    WorldFixture f;
    f.set.addClass("FX", "Red-Spark").statements = {
        textAssign("behaviour", {"straight"}), textAssign("Launched", {"true"}), textAssign("Use-inertia", {"true"}),
        textAssign("Speed-max", {"9"}), textBlock("Thrust", {}, {textAssign("Initial", {"3"})})};
    // Both entries run at load, in order, and give actors 2 and 3. The first keeps Dir 5 and
    // ignores Speed 7, leaving the 3 from Thrust; the second shows the same speed statement taking
    // effect.
    f.set.addClass("THING", "Blast").statements = {
        createBlock({textAssign("Name", {"Red-Spark"}), textAssign("Random-dir", {"false"}), textAssign("Dir", {"5"}),
                     textAssign("Set-speed", {"false"}), textAssign("Speed", {"7"})}),
        createBlock({textAssign("Name", {"Red-Spark"}), textAssign("Dir", {"-1"}), textAssign("Set-speed", {"yes"}),
                     textAssign("Speed", {"7"})})};
    f.addPlayer();
    f.set.addObject("Blast", 200, 200);
    f.loadOrFail();
    const GameWorld& w = *f.world;
    ASSERT_EQ(f.content.objects.size(), 4u);
    EXPECT_EQ(w.actors[2].direction, 5);
    EXPECT_EQ(w.actors[2].currentSpeed, 3.0f);
    // Directions wrap around the 24 steps, so -1 becomes 23.
    EXPECT_EQ(w.actors[3].direction, 23);
    EXPECT_EQ(w.actors[3].currentSpeed, 7.0f);
    // Setting the speed also replaces the class's maximum of 9, not just the current speed.
    EXPECT_EQ(w.actors[3].speedMax, 7.0f);
    EXPECT_EQ(w.nativeRandoms[0].counter, NativeRandomState{}.counter);
}

TEST(CreateRuns, UnsupportedProjectileStatementsAreNotedOncePerClass) {
    WorldFixture f;
    f.set.addClass("FX", "Trail").statements = {textAssign("behaviour", {"straight"})};
    f.set.addClass("AMMO", "Rocket").statements = {textBlock("type", {"ammo"}, {}),
                                                   createBlock({textAssign("Name", {"Trail"})})};
    f.addPlayer();
    f.loadOrFail();
    Projectile p;
    p.classIndex = f.classIndex("Rocket");
    // Each pass stands for another shot of the same class. The world remembers what it has noted,
    // so the second and third add no line.
    for (int shot = 0; shot < 3; ++shot) {
        f.world->configureProjectileCreate(p, false);
    }
    // Comparing the whole list also proves that nothing else was noted.
    EXPECT_EQ(f.world->diagnostics,
              std::vector<std::string>{"projectile CREATE launch modifiers not implemented: Trail"});
}

// The nest is actor 1 and the player stands far off, so that it cannot hold the birth place. With
// the default product size of 0 a newborn crate does not hold it either; a positive size makes it
// do so.
struct NestFixture : WorldFixture {
    explicit NestFixture(const std::string& maxBirths, float productSize = 0.0f) {
        set.addClass("THING", "Crate").statements = {
            textAssign("Bounding-box-size", {formatContentFloat(productSize)})};
        set.addClass("THING", "Nest").statements = {
            textAssign("Bounding-box-size", {"10"}),
            textBlock("type", {"generator"},
                      {textAssign("Product", {"Crate"}), textAssign("Max-births", {maxBirths}),
                       textAssign("Birth-delay", {"100"}), textAssign("Birth-duration", {"50"})})};
        addPlayer(1000, 1000);
        set.addObject("Nest", 300, 300);
        loadOrFail();
    }

    // Only the generator advances, 16 ms a tick. Everything else stands still, so a born product
    // stays where it appeared until a test moves it.
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            world->advanceGenerator(1, 16.0f);
        }
    }
};

TEST(Generators, PhasesAlternateAndBirthsCount) {
    NestFixture f("2");
    GameWorld& w = *f.world;
    ASSERT_EQ(w.actors[1].generatorEntries.size(), 1u);
    f.run(1); // the first wait (0 on the object) ends: the birth phase holds the body solid
    EXPECT_TRUE(w.actors[1].generatorEntries[0].birthPhase);
    EXPECT_TRUE(w.actors[1].visible);
    f.run(3); // 50 ms: 48 run down
    EXPECT_EQ(countOf(f, "Crate"), 0u);
    // Three ticks have used 48 of the 50 ms. The 2 ms left are less than this tick's 16, so the
    // phase ends here and the crate is born.
    f.run(1);
    ASSERT_EQ(countOf(f, "Crate"), 1u);
    const size_t born = f.content.objects.size() - 1;
    // The link back to the generator is kept in two places, on the actor and on the content
    // object, and both must name actor 1.
    EXPECT_EQ(w.actors[born].bornOf, std::optional<uint64_t>(1));
    EXPECT_EQ(f.content.objects[born].owner, std::optional<uint32_t>(1));
    EXPECT_FALSE(w.actors[1].visible);
    EXPECT_EQ(w.actors[1].generatorEntries[0].birthCount, 1);
    // Forty more ticks would have room for births on ticks 16, 27 and 38, so stopping at two
    // crates is the work of Max-births and not of time.
    f.run(40);
    EXPECT_EQ(countOf(f, "Crate"), 2u); // Max-births 2
}

TEST(Generators, MaxBirthsZeroNeverActsAndNegativeNeverStops) {
    NestFixture none("0");
    none.run(100);
    EXPECT_EQ(countOf(none, "Crate"), 0u);
    NestFixture endless("-1");
    // A phase ends on the tick whose length reaches the time left: births on ticks 5, 16, 27 ... 93.
    endless.run(100);
    // The 50 ms phase takes 4 ticks and the 100 ms wait takes 7, so births come every 11 ticks
    // from tick 5. The ninth falls on tick 93 and a tenth would need tick 104.
    EXPECT_EQ(countOf(endless, "Crate"), 9u);
}

TEST(Generators, AProductOnTheBirthPlaceHoldsTheNextBirth) {
    NestFixture f("-1", 5.0f);
    f.run(5);
    ASSERT_EQ(countOf(f, "Crate"), 1u);
    // An unobstructed nest would give nine more births in this time.
    f.run(100);
    EXPECT_EQ(countOf(f, "Crate"), 1u);
    // The wait cannot end while the place is taken.
    EXPECT_FALSE(f.world->actors[1].generatorEntries[0].birthPhase);
    EXPECT_FALSE(f.world->actors[1].visible);
    // Moved far away, it frees the place.
    f.content.objects.back().position = {900, 300};
    // The place test finds bodies through the cell lists, so a position changed by hand must be
    // followed by this call; otherwise the crate would still be looked up in its old cell.
    f.world->updateActorCell(f.content.objects.size() - 1, true);
    // The wait ran out long ago and was only held back, so one tick opens the birth phase and four
    // more complete it, without another 100 ms.
    f.run(5);
    EXPECT_EQ(countOf(f, "Crate"), 2u);
}

// A product whose weapon names no class is noted once for its class and that weapon, not at every
// birth: 6,000 births leave one line.
TEST(Generators, AMissingWeaponOfTheProductIsNotedOnce) {
    WorldFixture f;
    f.set.addClass("THING", "Gunner").statements = {textAssign("Bounding-box-size", {"0"}),
                                                    textBlock("add", {"weapon"}, {textAssign("Name", {"Ghost-gun"})})};
    f.set.addClass("THING", "Nest").statements = {
        textAssign("Bounding-box-size", {"10"}),
        textBlock("type", {"generator"},
                  {textAssign("Product", {"Gunner"}), textAssign("Max-births", {"-1"}),
                   textAssign("Birth-delay", {"1"}), textAssign("Birth-duration", {"1"})})};
    f.addPlayer(1000, 1000);
    f.set.addObject("Nest", 300, 300);
    f.loadOrFail();
    GameWorld& w = *f.world;
    size_t births = 0;
    // Each phase lasts 1 ms and so ends within one tick, giving a birth about every second tick.
    // The tick bound only keeps the loop finite if births stop.
    for (int tick = 0; tick < 100000 && births < 6000; ++tick) {
        const size_t before = f.content.objects.size();
        w.advanceGenerator(1, 16.0f);
        if (f.content.objects.size() > before) {
            ++births;
            // Taken off the birth place, so that the next birth is never held.
            f.content.objects.back().position = {900, 900};
            w.updateActorCell(f.content.objects.size() - 1, true);
        }
    }
    ASSERT_EQ(births, 6000u);
    EXPECT_EQ(countOf(f, "Gunner"), 6000u);
    EXPECT_EQ(w.diagnostics, std::vector<std::string>{"unresolved weapon: Ghost-gun"});
}

// The birth place test walks lists of its own that leave out only the generators waiting unseen.
// A dead body waiting to come back and an invisible body are not visible either, yet each holds the
// place when it keeps its box: the answer is the one of a walk over the whole grid.
TEST(Generators, TheBirthPlaceSeesEveryBodyAWalkOverTheGridSees) {
    for (const bool deadKeeps : {false, true}) {
        for (const bool invisibleKeeps : {false, true}) {
            SCOPED_TRACE(std::string("dead body ") + (deadKeeps ? "keeps" : "drops") + " its box, invisible body " +
                         (invisibleKeeps ? "keeps" : "drops") + " its box");
            WorldFixture f;
            const auto body = [](bool keeps) {
                std::vector<TextNode> statements = {textAssign("Bounding-box-size", {"10"})};
                if (keeps) {
                    statements.push_back(textAssign("Keep-bb-when-invisible", {"yes"}));
                }
                return statements;
            };
            f.set.addClass("THING", "Kept").statements = body(true);
            f.set.addClass("THING", "Dropped").statements = body(false);
            for (const char* name : {"Nest", "Idle-Nest"}) {
                // The two nests differ only in Max-births. With 0 the idle one never enters a
                // birth phase and so stays unseen.
                f.set.addClass("THING", name).statements = {
                    textAssign("Bounding-box-size", {"10"}),
                    textBlock("type", {"generator"},
                              {textAssign("Product", {"Kept"}),
                               textAssign("Max-births", {std::string(name) == "Nest" ? "-1" : "0"}),
                               textAssign("Birth-delay", {"100"}), textAssign("Birth-duration", {"50"})})};
            }
            f.addPlayer(1000, 1000);
            f.set.addObject("Nest", 300, 300);                            // 1
            f.set.addObject(deadKeeps ? "Kept" : "Dropped", 300, 300);      // 2
            f.set.addObject(invisibleKeeps ? "Kept" : "Dropped", 302, 300); // 3
            f.set.addObject("Idle-Nest", 300, 302);                       // 4: waits unseen
            f.loadOrFail();
            GameWorld& w = *f.world;
            // Destroyed, its presence timer running until it comes back; still filed in its cell.
            w.actors[2].alive = false;
            // The states are set by hand instead of through a kill, so both bodies stay filed in
            // their cells and only the rules about keeping a box decide the outcome.
            w.actors[2].visible = false;
            w.actors[2].itemTimerMs = 1000.0f;
            f.content.objects[3].flags.invisible = true;
            w.actors[3].visible = invisibleKeeps;
            // One tick settles the idle nest into its unseen wait. It stands 2 pixels from the
            // tested nest, so if it were counted the place would be blocked even when both bodies
            // drop their boxes.
            w.advanceGenerator(4, 16.0f);
            ASSERT_FALSE(w.actors[4].visible);
            // The separate lists must be rebuilt after the changes above, or the test would run on
            // the visibility from load time.
            w.rebuildBirthCandidates();

            // A copy of the world gets the full cell lists in place of the reduced ones, so the
            // same function walks every body and serves as the reference.
            GameWorld whole = w;
            whole.birthCandidates = {true, w.cells.cellHeads, w.cells.nextInCell, w.cells.cellOf};
            const bool blocked = w.isBirthPlaceBlocked(1);
            EXPECT_EQ(blocked, whole.isBirthPlaceBlocked(1));
            // Agreement alone could hide an error shared by both walks, so the answer is also
            // checked outright: one body keeping its box is enough to block.
            EXPECT_EQ(blocked, deadKeeps || invisibleKeeps);
        }
    }
}

TEST(Generators, TouchingShapesDoNotOverlap) {
    ObstacleShape a;
    a.kind = kObstacleShapeCentredSquare;
    a.size = 4.0f;
    a.moveTo(64.0f, 32.0f);
    ObstacleShape b = a;
    b.moveTo(64.0f, 32.0f);
    EXPECT_EQ(a.maxU, b.maxU);
    // A square whose left edge sits on the first one's right edge.
    b.minU = a.maxU;
    b.maxU = a.maxU + 8.0f;
    // The first comparison holds, so the second decides: a.maxU equals b.minU, and a strict
    // comparison is false on equality. With >= the squares would count as overlapping.
    EXPECT_FALSE(a.minU < b.maxU && a.maxU > b.minU);
}

} // namespace
} // namespace kavel
