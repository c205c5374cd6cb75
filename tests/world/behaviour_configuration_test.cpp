/*
 * Checks how the behaviour words and text blocks of a level object become an actor's
 * configuration, and how that configuration decides whether an enemy AI block is created, kept or
 * dropped. Tests on loaded content write classes and objects into the fixture's builder, load
 * them, and then parse an object or build an actor from it. Where behaviour words are replaced by
 * hand, that has to happen after the load and before the parse or build. The EnemyAIBlocks tests
 * start from one common setup with a navigation graph, in which probe points show whether a
 * dropped AI block gave back its reservations.
 */
#include "world/setup/behaviour_configuration.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavel {
namespace {

TextNode subType(std::string word) {
    return textAssign("Sub-type", {std::move(word)});
}

TextNode seekerBlock(std::vector<TextNode> settings) {
    return textBlock("type", {"Seeker"}, std::move(settings));
}

TEST(BehaviourConfiguration, WordsAndBlocks) {
    ActorFixture f;
    f.set.addClass("THING", "Hero").statements = {subType("kavel"), textAssign("behaviour", {"Player"})};
    f.set.addClass("THING", "Drone").statements = {subType("heli")};
    // Matching ignores case: HERO finds the class Hero, and a block keyed TYPE is read like one
    // keyed type.
    f.set.addObject("Drone", 100, 50, "Random Seeker").statements = {
        seekerBlock({textAssign("Target", {"HERO"}), textAssign("Vision-Angle", {"90"})}),
        textBlock("TYPE", {"patrol"}, {textAssign("Path-ID", {"3"}), textAssign("Reverse", {"2"})}),
        textBlock("type", {"random"}, {textAssign("Range", {"40"}), textAssign("Delay", {"1500.5"})})};
    f.set.addObject("Drone", 100, 50, "Fixed Tracker Guardian").statements = {
        textBlock("type", {"tracker"}, {textAssign("Target", {"Nobody"}), textAssign("Sensor-Range", {"300"})}),
        textBlock(
            "type", {"guardian"},
            {textAssign("Location", {"10", "20"}), textAssign("Center", {"-1", "5"}), textAssign("Range", {"64"})})};
    f.set.addObject("Drone", 100, 50, "Straight Seeker Guardian").statements = {
        textBlock("type", {"guardian"}, {textAssign("Location", {"10"})})};
    f.load(99);

    // The loader checks the order of the words; the parser lets a later movement word win.
    f.content.objects[0].behaviours = {"Patrol", "Random", "Seeker"};
    // The blocks are read whichever movement word wins: the mode ends as random, yet path 3 and
    // the reverse flag still come from the patrol block.
    const BehaviourConfig patrol = parseBehaviourConfig(f.object(0), f.content);
    EXPECT_EQ(patrol.mode, kMovementRandom); // the later word wins
    EXPECT_TRUE(patrol.seeker);
    EXPECT_FALSE(patrol.tracker);
    ASSERT_TRUE(patrol.target.has_value());
    EXPECT_EQ(f.content.classes[static_cast<size_t>(*patrol.target)].name, "Hero");
    EXPECT_EQ(patrol.visionAngle, 90.0f);
    // The seeker block writes no Scan-Delay, so this is the default.
    EXPECT_EQ(patrol.scanDelay, 250.0f);
    EXPECT_EQ(patrol.pathId, 3);
    // Reverse is written as 2, so the flag does not depend on the value being exactly 1.
    EXPECT_TRUE(patrol.reverse);
    EXPECT_FALSE(patrol.closed);
    EXPECT_EQ(patrol.randomRange, 40.0f);
    EXPECT_EQ(patrol.randomDelay, 1500.5f);
    // Without a guardian block, location and centre both take the object's own position, (100,
    // 50).
    EXPECT_EQ(patrol.location.x, 100.0f);
    EXPECT_EQ(patrol.centre.y, 50.0f);

    const BehaviourConfig guard = parseBehaviourConfig(f.object(1), f.content);
    EXPECT_EQ(guard.mode, kMovementFixed);
    EXPECT_TRUE(guard.tracker);
    EXPECT_TRUE(guard.guardian);
    // No class is called Nobody. An unresolved target leaves the optional empty, while the rest of
    // the tracker block, such as the sensor range of 300, still counts.
    EXPECT_FALSE(guard.target.has_value());
    EXPECT_EQ(guard.sensorRange, 300.0f);
    EXPECT_EQ(guard.location.x, 10.0f);
    EXPECT_EQ(guard.location.y, 20.0f);
    EXPECT_EQ(guard.centre.x, 100.0f); // a negative value falls back to the object's position
    EXPECT_EQ(guard.guardRange, 64.0f);
    // With no patrol block to name a path, the id stays at -1.
    EXPECT_EQ(guard.pathId, -1);

    const BehaviourConfig single = parseBehaviourConfig(f.object(2), f.content);
    EXPECT_EQ(single.mode, kMovementStraight);
    EXPECT_EQ(single.location.x, 100.0f); // one value is not a position
    EXPECT_EQ(single.location.y, 50.0f);

    // Working on a copy leaves the loaded object as it was. Bogus names no movement, and the
    // patrol and random blocks still attached to the copy do not set a mode by themselves.
    ContentObject bare = f.object(0);
    bare.behaviours = {"Bogus"};
    EXPECT_EQ(parseBehaviourConfig(bare, f.content).mode, kMovementNone);
}

// One written delay goes through two readers. The one for the float configuration refuses a number
// with text after it, so "100;" falls back to 250, while the one for the integer settings keeps
// the leading 100. "abc" holds no number, so both give 250. Zero and below become 1 in the
// configuration but 0 in the settings.
TEST(BehaviourConfiguration, ScanDelayReadersDiffer) {
    struct Case {
        const char* written;
        float config;
        int32_t settings;
    };
    // A negative delay acts as no delay does, and enters as 0 so that its timer stays in range.
    const Case cases[] = {{"0", 1.0f, 0}, {"-5", 1.0f, 0}, {"abc", 250.0f, 250}, {"100;", 250.0f, 100}};
    for (const Case& c : cases) {
        ActorFixture f;
        f.set.addClass("THING", "Cop").statements = {subType("cop")};
        f.set.addObject("Cop", 0, 0, "Fixed Seeker").statements = {
            seekerBlock({textAssign("Scan-Delay", {c.written})})};
        f.load(99);
        const ActorState cop = f.build(0);
        EXPECT_EQ(cop.behaviour.scanDelay, c.config) << c.written;
        EXPECT_TRUE(cop.enemySettings.enabled) << c.written;
        EXPECT_EQ(cop.enemySettings.pursuit.scanDelay, c.settings) << c.written;
    }
}

// Being driven depends on the sub-type, the movement word and a reason to act together. For a
// jeep, Patrol is enough alone, but Fixed, Straight and Random are not; Fixed needs Seeker beside
// it. A cop with Seeker but no movement word is left out. Guardian without a guardian block rules
// out even a patrolling jeep. The spider and thing rows stay undriven although they have both
// Patrol and Seeker.
TEST(BehaviourConfiguration, WhoTheEnemyAIDrives) {
    struct Case {
        const char* typeWord;
        const char* behaviour;
        bool guardianBlock;
        bool driven;
    };
    const Case cases[] = {
        {"cop", "Fixed Seeker", false, true},     {"jeep", "Fixed Seeker", false, true},
        {"jeep", "Patrol", false, true},          {"jeep", "Fixed", false, false},
        {"jeep", "Straight", false, false},       {"jeep", "Random", false, false},
        {"cop", "Seeker", false, false},          {"jeep", "Patrol Guardian", false, false},
        {"jeep", "Patrol Guardian", true, true},  {"walker", "Fixed Tracker", false, true},
        {"tank", "Straight Seeker", false, true}, {"spider", "Patrol Seeker", false, false},
        {"thing", "Patrol Seeker", false, false},
    };
    for (const Case& c : cases) {
        ActorFixture f;
        f.set.addClass("THING", "Body").statements = {subType(c.typeWord)};
        ContentObjectSpec& objectSpec = f.set.addObject("Body", 0, 0);
        if (c.guardianBlock) {
            objectSpec.statements = {textBlock("type", {"guardian"}, {textAssign("Range", {"80"})})};
        }
        f.load(99);
        // Set by hand: the loader would refuse some of these orders.
        std::vector<std::string> words;
        // Splits at single spaces. For "Fixed Seeker" the first pass finds the space at 5 and
        // takes "Fixed"; the next starts at 6, finds no space and takes the rest, because substr
        // cuts an overlong count to the end of the string. The step then wraps start to 0, which
        // does no harm since the condition on end stops the loop first.
        for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = std::string(c.behaviour).find(' ', start);
            words.push_back(std::string(c.behaviour).substr(start, end - start));
        }
        f.content.objects[0].behaviours = words;
        const ActorState actor = f.build(0);
        const std::string label = std::string(c.typeWord) + " " + c.behaviour;
        EXPECT_EQ(actor.enemySettings.enabled, c.driven) << label;
        // A freshly built living actor has an AI block exactly when its settings are enabled. The
        // two can part later, when the actor dies.
        EXPECT_EQ(static_cast<bool>(actor.enemyAI), c.driven) << label;
    }
}

TEST(BehaviourConfiguration, SettingsOfADrivenEnemy) {
    ActorFixture f;
    f.set.addClass("THING", "Hero").statements = {subType("kavel"), textAssign("behaviour", {"Player"})};
    f.set.addClass("THING", "Walker").statements = {subType("walker")};
    f.set.addObject("Walker", 128, 64, "Random Seeker Guardian").statements = {
        seekerBlock({textAssign("Target", {"Hero"}), textAssign("Sensor-Range", {"101"}),
                     textAssign("Scan-Delay", {"300"}), textAssign("Min-distance", {"20.9"})}),
        textBlock("type", {"random"}, {textAssign("Delay", {"700"}), textAssign("Range", {"90"})}),
        textBlock("type", {"guardian"}, {textAssign("Center", {"64", "32"}), textAssign("Range", {"33.3"})}),
        textAssign("Move-during-path-search", {"yes"}), textAssign("Can-turn-on-place", {"yes"})};
    f.load(99);

    struct Case {
        float rangeRatio;
        float delayRatio;
        int32_t sensorRange;
        int32_t scanDelay;
    };
    // The second pass scales the written values: 101 × 1.5 = 151.5, cut to 151, and 300 × 0.5 =
    // 150.
    for (const Case& c : {Case{1.0f, 1.0f, 101, 300}, Case{1.5f, 0.5f, 151, 150}}) {
        f.world.difficulty.nmyScanRangeRatio = c.rangeRatio;
        f.world.difficulty.nmyScanDelayRatio = c.delayRatio;
        // The actor is built anew in each pass, since the difficulty ratios go into the settings
        // while it is built; the loaded content stays the same.
        const ActorState walker = f.build(0);
        ASSERT_TRUE(walker.isEnemy);
        const NativeEnemySettings& s = walker.enemySettings;
        ASSERT_TRUE(s.enabled);
        EXPECT_EQ(s.sensorRange, c.sensorRange);
        EXPECT_EQ(s.pursuit.scanDelay, c.scanDelay);
        EXPECT_EQ(s.pursuit.routeType, kRouteSeeker);
        EXPECT_EQ(s.pursuit.kind, 25);
        EXPECT_EQ(s.wander.routeType, kRouteRandom);
        EXPECT_EQ(s.wander.scanDelay, 700); // never scaled
        // The written Move-during-path-search reaches the wander state but not the pursuit.
        EXPECT_TRUE(s.wander.moveDuringPathSearch);
        EXPECT_FALSE(s.pursuit.moveDuringPathSearch);
        // Fractions are cut off, not rounded: 20.9 gives 20 here, and the guardian range of 33.3
        // gives 33 below.
        EXPECT_EQ(s.minDistance, 20);
        // No Vision-Angle is written for this object, so a full circle is the default.
        EXPECT_EQ(s.visionAngle, 360);
        EXPECT_EQ(s.randomRange, 90);
        EXPECT_EQ(s.stopDistance, 5);
        EXPECT_TRUE(s.canTurnOnPlace);
        EXPECT_TRUE(s.guardian);
        // The guardian block gives a Center but no Location, so the location is taken from the
        // object's position.
        EXPECT_EQ(s.guardianLocation.u, 128.0f);
        EXPECT_EQ(s.guardianLocation.object, kNavNoObject);
        // The expected u equals the length of the written centre (64, 32): sqrt(4096 + 1024) =
        // 71.554, with v at 0.
        EXPECT_FLOAT_EQ(s.guardianCentre.u, 71.5541763305664f);
        EXPECT_FLOAT_EQ(s.guardianCentre.v, 0.0f);
        EXPECT_EQ(s.guardianRange, 33);
    }
}

// Object 0 patrols, so an actor built from it is driven; object 1 is Fixed with neither Seeker nor
// Tracker. The graph must be in place before probe or live is called, as both dereference it.
class EnemyAIBlocks : public ::testing::Test {
protected:
    ActorFixture f;

    void SetUp() override {
        f.set.addClass("THING", "Cop").statements = {subType("cop")};
        f.set.addObject("Cop", 0, 0, "Patrol");
        f.set.addObject("Cop", 0, 0, "Fixed");
        f.load(99);
        f.world.navGraph.emplace();
    }

    // A probe registered in the graph, as a settled route leaves it.
    NativeNavPoint probe(float u) {
        NativeNavPoint point{u, 0.0f, kNavNoObject};
        // The returned point, not the one passed in, carries the graph object that live looks up,
        // so callers have to keep the result.
        return f.world.navGraph->snapPoint(point);
    }

    bool live(const NativeNavPoint& point) const { return f.world.navGraph->objects.at(point.object).live; }
};

TEST_F(EnemyAIBlocks, ReleaseTakesEveryReservationOutOfTheGraph) {
    // releaseEnemyAI takes an index into world.actors, so the built actor has to be stored there
    // first.
    f.world.actors.push_back(f.build(0));
    ASSERT_TRUE(f.world.actors[0].enemyAI);
    // This reference ends with the block: after releaseEnemyAI(0) it must not be used, which is
    // why the checks below go through the actor and the saved points.
    NativeEnemyAI& ai = *f.world.actors[0].enemyAI;
    // Each list gets a point of its own, so the checks can tell which lists the release walked.
    const NativeNavPoint own = probe(1.0f);
    const NativeNavPoint planned = probe(2.0f);
    const NativeNavPoint saved = probe(3.0f);
    const NativeNavPoint wander = probe(4.0f);
    ai.pursuit.reservations = {own};
    ai.pursuit.plannedRoute.emplace();
    ai.pursuit.plannedRoute->reservations = {planned};
    ai.pursuit.saved.emplace_back();
    ai.pursuit.saved.back().reservations = {saved};
    ai.wander.reservations = {wander};

    f.world.releaseEnemyAI(7); // outside the actors: nothing
    f.world.releaseEnemyAI(0);
    EXPECT_FALSE(f.world.actors[0].enemyAI);
    // The planned route's list stands for the state's own while a plan is held.
    EXPECT_TRUE(live(own));
    EXPECT_FALSE(live(planned));
    EXPECT_FALSE(live(saved));
    EXPECT_FALSE(live(wander));
}

TEST_F(EnemyAIBlocks, ADisqualifiedActorReleasesItsReservations) {
    ActorState actor = f.build(0);
    const NativeNavPoint reserved = probe(5.0f);
    actor.enemyAI->wander.reservations = {reserved};
    // A movement mode of none is enough to rule the actor out, as the cop with Seeker alone shows
    // in the table above. Its block then has to go, and its reservations must leave the graph with
    // it.
    actor.behaviour.mode = kMovementNone;
    f.world.configureEnemyBehaviour(actor, f.object(1), true);
    EXPECT_FALSE(actor.enemySettings.enabled);
    EXPECT_FALSE(actor.enemyAI);
    EXPECT_FALSE(live(reserved));
}

TEST_F(EnemyAIBlocks, CreationKeepingAndRemoval) {
    ActorState actor = f.build(0);
    // The 4 serves as a mark: a block made afresh would not carry it over.
    actor.enemyAI->randomRetries = 4;
    f.world.configureEnemyBehaviour(actor, f.object(0), true);
    EXPECT_EQ(actor.enemyAI->randomRetries, 4); // an existing block is kept

    // A new block resumes the patrol on restore and drops the movement's own search.
    actor.enemyAI.reset();
    // The index 6 and the reverse flag of the new patrol come from this saved step.
    actor.movementStep = {0.0f, false, true, true, 6};
    actor.searchPath = {{1.0f, 2.0f}};
    actor.searchPathCursor = 1;
    actor.wanderTarget = ContentPosition{3.0f, 4.0f};
    actor.wanderTimerMs = 50.0f;
    f.world.configureEnemyBehaviour(actor, f.object(0), true);
    ASSERT_TRUE(actor.enemyAI);
    EXPECT_TRUE(actor.enemyAI->patrol.initialised);
    EXPECT_EQ(actor.enemyAI->patrol.index, 6);
    EXPECT_TRUE(actor.enemyAI->patrol.reverse);
    EXPECT_EQ(actor.enemyAI->pursuit.legDirection, kNoDirection);
    EXPECT_TRUE(actor.searchPath.empty());
    EXPECT_EQ(actor.searchPathCursor, 0u);
    EXPECT_FALSE(actor.wanderTarget.has_value());
    EXPECT_EQ(actor.wanderTimerMs, 0.0f);

    // An existing block would be kept, so it is cleared before creation is tried again. With false
    // as the last argument, the new block's patrol starts uninitialised.
    actor.enemyAI.reset();
    f.world.configureEnemyBehaviour(actor, f.object(0), false);
    EXPECT_FALSE(actor.enemyAI->patrol.initialised);

    // A dead actor that is not waiting to come back loses its block but keeps its settings.
    const NativeNavPoint reserved = probe(6.0f);
    actor.enemyAI->pursuit.reservations = {reserved};
    actor.alive = false;
    actor.itemTimerMs = -1.0f;
    f.world.configureEnemyBehaviour(actor, f.object(0), true);
    EXPECT_TRUE(actor.enemySettings.enabled);
    EXPECT_FALSE(actor.enemyAI);
    EXPECT_FALSE(live(reserved));
    // A running item timer means the actor may come back, so it gets a block again while still
    // dead.
    actor.itemTimerMs = 500.0f;
    f.world.configureEnemyBehaviour(actor, f.object(0), true);
    EXPECT_TRUE(actor.enemyAI);
}

TEST(BehaviourConfiguration, BlockReaders) {
    TextNode block =
        textBlock("type", {"x"},
                  {textAssign("A", {"12.5"}), textAssign("B", {"7;"}), textAssign("C", {"inf"}),
                   textAssign("P", {"3abc", "4"}), textAssign("Q", {"1", "nan"}), textAssign("A", {"-2"})});
    // Keys match without regard to case, and of two entries with the same key the later wins, so A
    // gives -2 and not 12.5. Trailing text, infinity, a missing key and a null block each give the
    // fallback.
    EXPECT_EQ(readBlockFloat(&block, "a", 9.0f), -2.0f);
    EXPECT_EQ(readBlockFloat(&block, "B", 9.0f), 9.0f);
    EXPECT_EQ(readBlockFloat(&block, "C", 9.0f), 9.0f);
    EXPECT_EQ(readBlockFloat(&block, "D", 9.0f), 9.0f);
    EXPECT_EQ(readBlockFloat(nullptr, "A", 9.0f), 9.0f);
    const ContentPosition fallback{1.0f, 1.0f};
    // Positions are read more loosely than single floats: "3abc" counts as 3, where "7;" above was
    // refused. A value that is not finite still falls back.
    EXPECT_EQ(readBlockPosition(&block, "P", fallback).x, 3.0f);
    EXPECT_EQ(readBlockPosition(&block, "P", fallback).y, 4.0f);
    EXPECT_EQ(readBlockPosition(&block, "Q", fallback).y, 1.0f);
    EXPECT_TRUE(equalsIgnoreCase("Patrol", "pATROL"));
    EXPECT_FALSE(equalsIgnoreCase("Patrol", "Patrols"));
}

} // namespace
} // namespace kavel
