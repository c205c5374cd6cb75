/*
 * Checks how "create" statements become timed lists of things to spawn, once for ordinary actors
 * and once for projectiles. Each statement is matched to a class by name, screened for settings
 * that are not supported, and turned into an entry with a due time, a repeat time and an offset.
 * The two kinds share this route but differ in rounding, in trails and in how a list continues at
 * a later age. Both report a refused launch modifier through the world's diagnostics, once per
 * creating class.
 */
#include "world/setup/create_commands.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

TextNode create(std::vector<TextNode> settings) {
    return textBlock("create", {}, std::move(settings));
}

TextNode named(const char* name) {
    return textAssign("Name", {name});
}

// Only three of the wreck's six statements yield an entry. The shell is not supported, "Nobody"
// names no class, and an infinite offset is refused, so the list holds the repeating smoke, the
// spark and the delayed smoke, in that order.
class CreateCommands : public ::testing::Test {
protected:
    ActorFixture f;

    void SetUp() override {
        f.set.addClass("AMMO", "Shell").statements = {textBlock("type", {"ammo"}, {}),
                                                      textAssign("behaviour", {"Fixed"})};
        f.set.addClass("FX", "Smoke").statements = {textAssign("behaviour", {"Fixed"})};
        f.set.addClass("FX", "Runner").statements = {textAssign("behaviour", {"Fixed"}),
                                                     textAssign("Speed-max", {"3"})};
        f.set.addClass("FX", "Drifter").statements = {textAssign("behaviour", {"Random"})};
        f.set.addClass("FX", "Red-Spark").statements = {
            textAssign("behaviour", {"Straight"}), textAssign("Launched", {"yes"}), textAssign("Use-inertia", {"yes"})};
        f.set.addClass("THING", "Wreck").statements = {
            create({named("Shell")}),
            create({named("SMOKE"), textAssign("Delay", {"250.7"}), textAssign("Repeat-timeout", {"100.9"}),
                    textAssign("Offset", {"3", "-4"}), textAssign("Trail-step", {"8"}),
                    textAssign("At-current-position", {"yes"})}),
            create({named("Nobody")}),
            create({named("Smoke"), textAssign("Offset", {"inf", "0"})}),
            create({named("Red-Spark"), textAssign("Random-dir", {"yes"})}),
            create({named("Smoke"), textAssign("Delay", {"40"})})};
        f.set.addObject("Wreck", 0, 0);
        // The second wreck shows that the diagnostic is tied to the class and not to each object.
        f.set.addObject("Wreck", 0, 0);
        f.load(99);
    }

    // Throwing on an unknown name makes a misspelt class fail the test at once. The reference
    // points into the loaded content and would not survive another load.
    const ContentClass& cls(const std::string& name) const {
        for (const ContentClass& c : f.content.classes) {
            if (c.name == name) {
                return c;
            }
        }
        throw std::runtime_error("no class " + name);
    }
};

// Plain effects with a fixed behaviour are supported only without launch settings. A launched
// explosion part such as "Red-Spark" accepts them, and the settings "no" and 0 count as not
// written.
TEST_F(CreateCommands, SupportedStatements) {
    struct Case {
        const char* created;
        std::vector<TextNode> settings;
        bool supported;
    };
    const Case cases[] = {
        {"Shell", {}, false},
        {"Red-Spark",
         {textAssign("Random-dir", {"yes"}), textAssign("Dir", {"3"}), textAssign("Distance", {"9"})},
         true},
        {"Smoke", {}, true},
        {"Smoke", {textAssign("Random-dir", {"yes"})}, false},
        {"Smoke", {textAssign("Set-speed", {"true"})}, false},
        {"Smoke", {textAssign("Dir", {"3"})}, false},
        {"Smoke", {textAssign("Distance", {"5"})}, false},
        {"Smoke", {textAssign("Random-dir", {"no"}), textAssign("Distance", {"0"})}, true},
        {"Runner", {}, false},
        {"Drifter", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOrdinaryCreateSupported(cls(c.created), create(c.settings)), c.supported) << c.created;
    }
}

TEST_F(CreateCommands, OrdinaryListsAndTheirDiagnostic) {
    // Both actors are built before the diagnostics are compared, so a message repeated for the
    // second one would show up.
    const ActorState first = f.build(0);
    const ActorState second = f.build(1);
    // Reported once for the creating class, however many objects it has.
    EXPECT_EQ(f.world.diagnostics, std::vector<std::string>{"ordinary CREATE launch modifiers not implemented: Wreck"});

    for (const ActorState* actor : {&first, &second}) {
        EXPECT_TRUE(actor->createConfigured);
        // Refused statements leave no empty places, so the position in this list is not the
        // position in the class text.
        ASSERT_EQ(actor->createEntries.size(), 3u);
    }
    const CreateEntry& smoke = first.createEntries[0];
    // The statement says "SMOKE" and the class is "Smoke": names are matched without regard to
    // case.
    EXPECT_EQ(smoke.classIndex, cls("Smoke").index);
    // Ordinary entries keep whole milliseconds, cut and not rounded: 250.7 becomes 250, and 100.9
    // becomes 100. Projectile entries keep the fraction.
    EXPECT_EQ(smoke.dueMs, 250.0f);
    EXPECT_EQ(smoke.repeatMs, 100.0f);
    EXPECT_EQ(smoke.offsetX, 3.0f);
    EXPECT_EQ(smoke.offsetY, -4.0f);
    EXPECT_EQ(smoke.trailStep, 8.0f);
    EXPECT_TRUE(smoke.atCurrentPosition);
    EXPECT_FALSE(smoke.done);
    EXPECT_EQ(first.createEntries[1].classIndex, cls("Red-Spark").index);
    EXPECT_EQ(first.createEntries[2].dueMs, 40.0f);
}

// Resuming at a given age must not replay what has already happened. A repeating entry is moved
// on, an entry that fires once is marked done, and one still ahead keeps its time.
TEST_F(CreateCommands, ResumedListsSkipWhatIsPast) {
    struct Case {
        double ageMs;
        float smokeDue;
        bool smokeDone;
        bool onceDone;
    };
    // At age 1000 the smoke is due at 1000 + 100 = 1100, counted from the age and not from its old
    // rhythm, which would give 1050. An entry due exactly at the age is past, so 250 gives 350. At
    // age 30 neither the smoke at 250 nor the single one at 40 has come up.
    const Case cases[] = {{1000.0, 1100.0f, false, true}, {250.0, 350.0f, false, true}, {30.0, 250.0f, false, false}};
    for (const Case& c : cases) {
        ActorState actor;
        actor.ageMs = c.ageMs;
        f.world.configureOrdinaryCreate(actor, f.object(0), true);
        ASSERT_EQ(actor.createEntries.size(), 3u);
        EXPECT_EQ(actor.createEntries[0].dueMs, c.smokeDue) << c.ageMs;
        EXPECT_EQ(actor.createEntries[0].done, c.smokeDone) << c.ageMs;
        EXPECT_EQ(actor.createEntries[2].done, c.onceDone) << c.ageMs;
    }
    // Without resume the age plays no part.
    ActorState old;
    old.ageMs = 5000.0;
    f.world.configureOrdinaryCreate(old, f.object(0), false);
    EXPECT_EQ(old.createEntries[0].dueMs, 250.0f);
    EXPECT_FALSE(old.createEntries[2].done);
}

// The rocket's spark is refused, which leaves two smoke entries: one repeating with an offset and
// a trail, and one that fires once and whose delay is negative.
class ProjectileCreates : public ::testing::Test {
protected:
    ActorFixture f;

    void SetUp() override {
        f.set.addClass("FX", "Smoke").statements = {textAssign("behaviour", {"Fixed"})};
        f.set.addClass("FX", "Spark").statements = {textAssign("behaviour", {"Straight"})};
        f.set.addClass("AMMO", "Rocket").statements = {
            textBlock("type", {"ammo"}, {}),
            create({named("Smoke"), textAssign("Delay", {"250.7"}), textAssign("Repeat-timeout", {"100.9"}),
                    textAssign("Offset", {"2", "3"}), textAssign("Trail-step", {"5"}),
                    textAssign("At-current-position", {"yes"})}),
            create({named("Spark")}), create({named("Smoke"), textAssign("Delay", {"-5"})})};
        f.set.addObject("Smoke", 0, 0);
        f.load(99);
        // The class count serves as a "not found" index, since no class can have it.
        rocket = f.content.classes.size();
        for (const ContentClass& c : f.content.classes) {
            if (c.name == "Rocket") {
                rocket = c.index;
            }
        }
    }

    // The position has fractions on purpose, so that the cut made for the trail's start can be
    // seen.
    Projectile shot(float ageMs) const {
        Projectile p;
        p.classIndex = static_cast<uint32_t>(rocket);
        p.x = 10.5f;
        p.y = 20.7f;
        p.ageMs = ageMs;
        return p;
    }

    size_t rocket = 0;
};

TEST_F(ProjectileCreates, EntriesKeepTheirFractionsAndReportOncePerClass) {
    Projectile p = shot(0.0f);
    f.world.configureProjectileCreate(p, false);
    // Configuring again replaces the list, so there are still two entries afterwards and not four.
    f.world.configureProjectileCreate(p, false);
    // Said on every shot, the note would fill the diagnostics; it is kept once per class.
    EXPECT_EQ(f.world.diagnostics,
              std::vector<std::string>(1, "projectile CREATE launch modifiers not implemented: Spark"));
    ASSERT_EQ(p.createEntries.size(), 2u);
    const ProjectileCreateEntry& smoke = p.createEntries[0];
    EXPECT_EQ(smoke.dueMs, 250.7f);
    EXPECT_EQ(smoke.repeatMs, 100.9f);
    EXPECT_TRUE(smoke.trailSet);
    // The trail starts at the projectile's position plus the offset, cut to whole numbers: 10.5 +
    // 2 gives 12, and 20.7 + 3 gives 23.
    EXPECT_EQ(smoke.trailX, 12.0f);
    EXPECT_EQ(smoke.trailY, 23.0f);
    // A delay of -5 is raised to 0.
    EXPECT_EQ(p.createEntries[1].dueMs, 0.0f);

    // An older projectile moves its entries past its age, and a trail starts only at age 0.
    Projectile old = shot(300.0f);
    f.world.configureProjectileCreate(old, false);
    // The entry due at 250.7 is past at age 300, so it moves to 300 + 100.9 = 400.9. The other has
    // no repeat time and is marked done instead.
    EXPECT_FLOAT_EQ(old.createEntries[0].dueMs, 400.9f);
    EXPECT_FALSE(old.createEntries[0].trailSet);
    EXPECT_TRUE(old.createEntries[1].done);
}

// A shot that was carried before it was fired continues the timers of its carrier. An entry is
// taken over only if it fits one of the projectile's own; the others start afresh.
TEST_F(ProjectileCreates, AFiredShotTakesOverItsCarriersTimers) {
    ActorState carrier;
    CreateEntry other;
    other.classIndex = 0;
    other.repeatMs = 100.0f; // does not match the projectile's 100.9
    CreateEntry held;
    // This entry fits the projectile's second smoke, which has no offset and no repeat time. Its
    // due time of 77 and its done mark are values that configuring alone would not give.
    held.classIndex = f.object(0).classIndex;
    held.offsetX = 0.0f;
    held.dueMs = 77.0f;
    held.done = true;
    carrier.createEntries = {other, held};
    // The world stores a copy, so the effect on the carrier has to be read from the world's list
    // and not from the local variable.
    f.world.actors.push_back(carrier);

    Projectile p = shot(0.0f);
    p.carrier = 0;
    f.world.configureProjectileCreate(p, true);
    ASSERT_EQ(p.createEntries.size(), 2u);
    // The first entry found no partner and keeps the time from its own statement.
    EXPECT_EQ(p.createEntries[0].dueMs, 250.7f);
    EXPECT_EQ(p.createEntries[1].dueMs, 77.0f);
    EXPECT_TRUE(p.createEntries[1].done);
    // The carrier's whole list is cleared, including the entry that fitted nothing; otherwise
    // carrier and shot would both run the same timers.
    EXPECT_TRUE(f.world.actors[0].createEntries.empty());

    // Restoring (no adoption) leaves a carrier alone.
    f.world.actors[0].createEntries = {held};
    f.world.configureProjectileCreate(p, false);
    EXPECT_EQ(f.world.actors[0].createEntries.size(), 1u);
    // The due time is back to the class's own 0, which shows that the 77 held by the carrier was
    // not used.
    EXPECT_EQ(p.createEntries[1].dueMs, 0.0f);
}

} // namespace
} // namespace kavel
