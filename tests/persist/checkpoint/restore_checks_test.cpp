// The checks of the restore: each rejects its fault with its message and leaves the world as it
// was; the edge cases of the whole-checkpoint checks; the saving status texts.

#include "restore_fixture.h"

#include "writers/content_writer.h"
#include "persist/checkpoint/restore_working.h"
#include "persist/saved_level.h"
#include "world/records/state_ranges.h"
#include "world/tick/milestone_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kavel::checkpoint_test {
namespace {

// Ordered comparisons with NaN are false, so a range check that asks only whether a value is too
// low or too high lets it through. The rows use it where a number must be rejected for not being a
// number at all.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The captures the rows edit.
enum class Base {
    Start,    // UNDERGROUND/T1U1 as loaded
    Carrying, // the milestone after its pickups: held items and held classes with their sources
    Hunt,     // the tank's hunt with shots in flight
    Spider,   // the spider's hunt on HITEK/T1H1
};

using Edit = std::function<bool(WorldCheckpoint&)>; // false: the capture lacks what the edit needs

// One fault and the answer it must get. The message is compared as a whole string, so rewording a
// message in the restore breaks its rows here. The edit is applied to a copy of the base's
// capture, never to the capture the other rows start from.
struct Row {
    const char* message;
    Base base;
    Edit edit;
};

// Gives the index the object itself records, taking the first match in capture order, or kNoIndex
// when the level has no object of that class. An object whose class index lies outside the
// content's table is passed over instead of being looked up.
uint64_t firstOfClass(const WorldCheckpoint& c, const SceneContent& content, const char* name) {
    for (const ContentObject& o : c.objects) {
        if (o.classIndex < content.classes.size() && content.classes[o.classIndex].name == name) {
            return o.index;
        }
    }
    return kNoIndex;
}

// A chain of `statements` statements, each the only child of the one above.
TextNode nestedStatements(int statements) {
    // The innermost statement counts as one, so the loop adds statements - 1 blocks around it: 3
    // gives Nest holding Nest holding Deepest. A count of 1 or less gives the leaf alone.
    TextNode node = textAssign("Deepest", {"1"});
    for (int k = 1; k < statements; ++k) {
        node = textBlock("Nest", {}, {node});
    }
    return node;
}

// The fixture shared by the tests below: runOf plays a level to a known point, a test edits the
// capture taken there, and expectRejected shows that restoring it fails without a trace. Tests
// that expect success call restoreCheckpoint themselves.
class RestoreChecks : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test goes on with a
    // store that did not open.
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // A run of the base, played to its capture point; the capture is taken from its world.
    ReplayRun runOf(Base base) {
        std::string error;
        ReplayRun run;
        // Stays 0 for Start, whose capture is taken from the level as loaded, before any step.
        int ticks = 0;
        switch (base) {
        case Base::Start:
            // The level is loaded straight into run.current here, so the run has to be given its
            // store by hand. The other cases pass the store to the function that makes the run.
            run.store = &store;
            EXPECT_TRUE(replay::loadLevel(store, "UNDERGROUND/T1U1.3DG", run.current, error)) << error;
            break;
        case Base::Carrying:
            run = replay::milestone::makeRun(store, error);
            ticks = 600;
            break;
        case Base::Hunt:
            run = huntRun(store, "UNDERGROUND/T1U1.3DG", "Tank", 1800, error);
            ticks = 1300;
            break;
        case Base::Spider:
            run = huntRun(store, "HITEK/T1H1.3DG", "Spider", 1800, error);
            ticks = 1300;
            break;
        }
        // EXPECT and not ASSERT, since this function returns a value and a fatal assertion can
        // only be used in a void one. A run that failed to load is therefore still stepped and
        // returned.
        EXPECT_TRUE(error.empty()) << error;
        for (int t = 0; t < ticks; ++t) {
            run.step();
        }
        // The projectile rows need a live, unguided shot in the capture, and a fixed number of
        // ticks may end between two shots. This base is therefore played beyond its 1300 ticks.
        if (base == Base::Hunt) {
            EXPECT_TRUE(playUntilShotsFly(run));
        }
        return run;
    }

    // Restores the edited capture into the run's world: it must fail with `message` and leave the
    // world as it was.
    void expectRejected(ReplayRun& run, const WorldCheckpoint& edited, const std::string& message) {
        // Usable again and again on one run: the comparison values are taken from the world as it
        // stands on entry, and a passing call leaves that world as it found it. The order matters,
        // since both values must be read before the restore is tried.
        GameWorld& w = run.world();
        const uint64_t before = checkpointDigest(w.captureCheckpoint());
        const uint64_t hash = replay::worldHash(w);
        const std::vector<std::string> diagnostics = w.diagnostics;
        // Starts with a text that no row expects, so a restore that fails without setting its
        // message is caught by the comparison below.
        std::string error = "stale";
        EXPECT_FALSE(w.restoreCheckpoint(edited, error));
        EXPECT_EQ(error, message);
        // The world is captured a second time after the failed restore. Equal digests mean that
        // nothing a checkpoint records was changed before the fault was found, and the world hash
        // is compared as well.
        EXPECT_EQ(checkpointDigest(w.captureCheckpoint()), before) << message;
        EXPECT_EQ(replay::worldHash(w), hash) << message;
        // The world must still point at the content object that the run owns, not at one put in
        // its place while the restore was being prepared.
        EXPECT_EQ(w.content, run.current.content.get());
    }

    // Runs keep a pointer to this store. As a member of the fixture it outlives the runs, which
    // are local to the test bodies.
    ResourceStore store;
};

// The helpers below build edits, the table pairs them with messages, and the loop at the end
// applies each to a copy of its base's capture. Rows of one base share one world, which works
// because a rejected restore must leave it unchanged.
TEST_F(RestoreChecks, EveryCheckRejectsItsFaultAndLeavesTheWorldAsItWas) {
    // Returns a reference into the capture passed in, so a change lands in that row's copy. It
    // relies on playerIndex being in range, as it is in a capture that has not been edited yet.
    const auto player = [](WorldCheckpoint& c) -> ActorState& { return c.actors[c.playerIndex]; };
    // The first live shot without guidance, or null when there is none. Finished and guided shots
    // are passed over.
    const auto flying = [](WorldCheckpoint& c) -> Projectile* {
        for (Projectile& p : c.projectiles) {
            if (p.live && !p.guidance) {
                return &p;
            }
        }
        return nullptr;
    };
    // The returned edit looks the shot up anew in whichever capture it is given, because a pointer
    // found in one copy means nothing in another. It holds its two functions by value, so it can
    // outlive this call inside the table.
    const auto onProjectile = [flying](std::function<void(Projectile&)> change) {
        return [flying, change](WorldCheckpoint& c) {
            Projectile* p = flying(c);
            if (p != nullptr) {
                change(*p);
            }
            return p != nullptr;
        };
    };
    // Reports success without a test, since the base captures all have a player, unlike shots and
    // held items, which may be missing.
    const auto onPlayer = [player](std::function<void(ActorState&)> change) {
        return [player, change](WorldCheckpoint& c) {
            change(player(c));
            return true;
        };
    };
    // The change gets the whole capture along with the item, and it is applied to the front item
    // only. An empty list makes the edit report false, which fails the row.
    const auto heldItem = [](std::function<void(WorldCheckpoint&, HeldItem&)> change) {
        return [change](WorldCheckpoint& c) {
            if (c.heldItems.empty()) {
                return false;
            }
            change(c, c.heldItems.front());
            return true;
        };
    };
    // The first actor of the capture that `pick` accepts.
    const auto onActor = [](std::function<bool(const ActorState&)> pick, std::function<void(ActorState&)> change) {
        // Only the first accepted actor is changed, which is enough because one bad actor must
        // sink the whole checkpoint.
        return [pick, change](WorldCheckpoint& c) {
            for (ActorState& a : c.actors) {
                if (pick(a)) {
                    change(a);
                    return true;
                }
            }
            return false;
        };
    };
    const auto isLift = [](const ActorState& a) { return a.lift.has_value(); };
    // Appends `statement` to the stored list of every object whose actor `pick` accepts, and
    // changes those actors.
    using Pick = std::function<bool(const WorldCheckpoint&, uint64_t)>;
    // Changes two places at once: the object's stored list, which then seems to permit the value,
    // and the actor's number itself. Actor i and object i belong together, so one index serves
    // both. A restore that took its ceilings from the saved list would accept these rows.
    const auto withStatement = [](Pick pick, TextNode statement, std::function<void(ActorState&)> change) {
        return [pick, statement, change](WorldCheckpoint& c) {
            bool any = false;
            for (uint64_t i = 0; i < c.actors.size(); ++i) {
                if (pick(c, i)) {
                    // The list may be shared with other holders, the base capture among them, so
                    // this copy gets a list of its own before a statement is added. Otherwise the
                    // statement could turn up in later rows.
                    unshareTextNodes(c.objects[i].properties).push_back(statement);
                    change(c.actors[i]);
                    any = true;
                }
            }
            return any;
        };
    };
    const Pick isPlayer = [](const WorldCheckpoint& c, uint64_t i) { return i == c.playerIndex; };
    const Pick everyActor = [](const WorldCheckpoint&, uint64_t) { return true; };
    // Dead enemies are left out, so that the row's fault lies in a body that is still in play.
    const Pick isEnemy = [](const WorldCheckpoint& c, uint64_t i) { return c.actors[i].isEnemy && c.actors[i].alive; };

    // An edit here often makes its change and reports success in one expression:
    // (c.fastKillWindowMs = 500.5) > 0 stores 500.5 and is true. When adding a row, pick a
    // comparison that the new value satisfies, or the row fails as if the capture lacked
    // something.
    const std::vector<Row> rows = {
        {"checkpoint content does not match this level", Base::Start,
         [](WorldCheckpoint& c) { return (c.contentFingerprint ^= 1) != 0; }},
        {"invalid combat bonus state", Base::Start, [](WorldCheckpoint& c) { return (c.fastKillWindowMs = 500.5) > 0; }},
        {"invalid combat bonus state", Base::Start, [](WorldCheckpoint& c) { return (c.enemiesRemaining = 1'000'001).has_value(); }},
        {"invalid Spider navigation checkpoint", Base::Start,
         [](WorldCheckpoint& c) { return c.actorPool && (c.actorPool->dense.push_back(0), true); }},
        {"foreign held item aliases a local pool body", Base::Carrying,
         [](WorldCheckpoint& c) {
             // Searches for a carried item whose body is still the one in this level's pool: its
             // index lies within the actors and both handles agree. Handles of kNoIndex are
             // excluded, because two bodies without a handle would also compare equal.
             for (HeldItem& item : c.heldItems) {
                 if (item.object.index < c.actors.size() && item.actor.poolHandle != kNoIndex &&
                     item.actor.poolHandle == c.actors[item.object.index].poolHandle) {
                     // Only the level name changes. The item now claims to come from elsewhere
                     // while its handle still names a body of this level, and that contradiction
                     // is the fault.
                     item.levelPath = "UNDERGROUND/T2U1.3DG";
                     return true;
                 }
             }
             return false;
         }},
        {"invalid enemy route checkpoint", Base::Hunt,
         onActor([](const ActorState& a) { return a.enemyAI != nullptr; },
                 [](ActorState& a) { a.enemyAI->pursuit.scanTimer = 200'000'000; })},
        {"invalid player turn checkpoint", Base::Start,
         [](WorldCheckpoint& c) { return c.playerTurn && (c.playerTurn->turnTimerMs = 200'000'000) > 0; }},
        {"invalid player turn checkpoint", Base::Start,
         [](WorldCheckpoint& c) { return c.playerTurn && (c.playerTurn->turnTimeoutMs = 1'000'001) > 0; }},
        {"invalid Spider decor reference", Base::Spider,
         [](WorldCheckpoint& c) {
             // Needs a live object that is no probe and whose owner has its top bit set. The edit
             // keeps that bit and replaces the number below it with 268,435,455, so the reference
             // stays of the same kind but leads nowhere.
             for (NativeNavGraphObject& o : c.navGraph->objects) {
                 if (o.live && !o.probe && (o.owner >> 63) != 0) {
                     o.owner = (uint64_t{1} << 63) | 0xFFFFFFFull;
                     return true;
                 }
             }
             return false;
         }},
        {"Invalid difficulty level", Base::Start, [](WorldCheckpoint& c) { return (c.difficultyLevel = 4) != 0; }},
        {"invalid ending countdown", Base::Start, [](WorldCheckpoint& c) { return (c.levelEndCountdownMs = 10.0) > 0; }},
        {"invalid checkpoint object catalog", Base::Start, [](WorldCheckpoint& c) { return ++c.playerIndex != 0; }},
        {"invalid checkpoint clock or motion", Base::Start,
         [](WorldCheckpoint& c) { return (c.playerMotion.speed = -1.0f) < 0; }},
        {"invalid checkpoint clock or motion", Base::Start, [](WorldCheckpoint& c) { return (c.clockMs = 2e15) > 0; }},
        {"invalid checkpoint random state", Base::Start,
         [](WorldCheckpoint& c) { return !(c.randomState = c.randomState.substr(0, c.randomState.rfind(' ')) + " x").empty(); }},
        {"invalid attachment altitude", Base::Start, [](WorldCheckpoint& c) { return (c.surprise.fxAltitudes[4] = 2.5f) > 0; }},
        {"invalid attached orbit history", Base::Start,
         [](WorldCheckpoint& c) { return std::isnan(c.surprise.orbitPoints[1].y = kNaN); }},
        {"invalid checkpoint Surprise state", Base::Start, [](WorldCheckpoint& c) { return (c.surprise.type = 1) != 0; }},
        {"invalid checkpoint Surprise state", Base::Start, [](WorldCheckpoint& c) { return (c.surprise.type = 99) != 0; }},
        {"invalid checkpoint Surprise state", Base::Start, [](WorldCheckpoint& c) { return (c.surprise.type = -3) != 0; }},
        {"invalid checkpoint Surprise state", Base::Start,
         [](WorldCheckpoint& c) { return (c.surprise.shakeLevel = 151.0f) > 0; }},
        {"invalid checkpoint random state suffix", Base::Start,
         [](WorldCheckpoint& c) { return !(c.randomState += " 1", c.randomState.empty()); }},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.className.clear(); })},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.driveCommand = 201; })},
        {"invalid held CREATE state", Base::Carrying, heldItem([](WorldCheckpoint&, HeldItem& item) {
             item.actor.createConfigured = true;
             // The members not named keep their defaults, so the NaN offset is the one odd number
             // in the entry.
             item.actor.createEntries.push_back(CreateEntry{.offsetX = kNaN});
         })},
        {"invalid held ammunition slot", Base::Carrying, heldItem([](WorldCheckpoint&, HeldItem& item) {
             // A slot is appended instead of an existing one being changed, since the front item
             // need not have any weapons.
             WeaponSlot slot;
             slot.ammoName = "shell";
             slot.ammoIndex = 40;
             item.actor.weapons.push_back(slot);
         })},
        {"invalid held source identity", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.holder = item.object.index; })},
        {"Invalid body graphics elapsed step", Base::Start, [](WorldCheckpoint& c) { return (c.bodyGraphicsStepMs = 102) != 0; }},
        {"invalid checkpoint object reference", Base::Start,
         [](WorldCheckpoint& c) { return (c.objects[1].owner = static_cast<uint32_t>(c.objects.size())).has_value(); }},
        {"Invalid body graphics state shape", Base::Hunt,
         onActor([](const ActorState& a) { return a.bodyGraphics != nullptr; },
                 [](ActorState& a) { a.bodyGraphics->directions[0].cursor.timeLeft = kNaN; })},
        {"invalid checkpoint actor reference", Base::Start, onPlayer([](ActorState& a) { a.driveCommand = 204; })},
        {"invalid checkpoint actor reference", Base::Start, onPlayer([](ActorState& a) { a.behaviour.mode = 5; })},
        {"invalid checkpoint ammo slot", Base::Start, onPlayer([](ActorState& a) { a.weapons.front().ammoIndex = 77; })},
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.energyMax = kNaN; })},
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.currentSpeed = -0.5f; })},
        // An edited file does not make the player indestructible: vitals stay within the class's
        // maxima, and so do the maxima themselves.
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.energy = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.shield = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         onPlayer([](ActorState& a) { a.energy = a.energyMax = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         onPlayer([](ActorState& a) { a.shield = a.shieldMax = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Hunt,
         onActor([](const ActorState& a) { return a.isEnemy; }, [](ActorState& a) { a.energy = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.shotsInFlight = -5; })},
        // The level's ceilings and speeds hold whatever the save's copy of an object's list says.
        {"invalid checkpoint actor numbers", Base::Start,
         withStatement(isPlayer, textAssign("Energy", {"1e30"}),
                       [](ActorState& a) { a.energy = a.energyMax = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         withStatement(isPlayer,
                       textBlock("Energy", {}, {textAssign("Initial", {"1e30"}), textAssign("Max", {"1e30"})}),
                       [](ActorState& a) { a.energy = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         withStatement(isPlayer, textAssign("Shield", {"1e30"}), [](ActorState& a) { a.shield = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         withStatement(everyActor, textAssign("Energy", {"1e30"}), [](ActorState& a) { a.energy = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Hunt,
         withStatement(isEnemy, textBlock("Shield", {}, {textAssign("Initial", {"1e30"}), textAssign("Max", {"1e30"})}),
                       [](ActorState& a) { a.shield = a.shieldMax = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Hunt,
         withStatement(everyActor, textBlock("Thrust", {}, {textAssign("Max", {"1e30"})}), [](ActorState& a) {
             // The two components leave the range in opposite directions, so a bound has to hold
             // on the negative side too. The added statement names a Thrust maximum of 1e30, which
             // must not widen it.
             a.velocityX = 1e30f;
             a.velocityY = -1e30f;
         })},
        {"invalid checkpoint actor numbers", Base::Hunt,
         withStatement(isEnemy, textAssign("Speed-max", {"1e30"}), [](ActorState& a) { a.thrust = 1e30f; })},
        {"invalid checkpoint clock or motion", Base::Start,
         [](WorldCheckpoint& c) { return (c.playerMotion.velocityY = -1e30f) < 0.0f; }},
        {"invalid checkpoint clock or motion", Base::Start,
         [](WorldCheckpoint& c) { return (c.playerMotion.thrust = 1e30f) > 0.0f; }},
        {"invalid native generator square bounds", Base::Start,
         onPlayer([](ActorState& a) { a.navBox = NavBox{0, 0, 0, 0, 1, 1}; })},
        {"invalid native generator square bounds", Base::Start,
         onActor(isLift, [](ActorState& a) { a.navBox = NavBox{0, 0, 1, 1, 0, 0}; })},
        // Positions and body sizes beyond what the world holds come from an edited file.
        {"invalid checkpoint position", Base::Start,
         [](WorldCheckpoint& c) { return (c.objects[1].position.x = 2.0f * state_ranges::kPosition) > 0.0f; }},
        {"invalid checkpoint position", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.object.position.y = -2.0f * state_ranges::kPosition; })},
        // A lift's too: the numbers of every actor are checked before its square.
        {"invalid checkpoint actor numbers", Base::Start,
         onActor(isLift, [](ActorState& a) { a.bodySize = 2.0f * state_ranges::kBodySize; })},
        // Every body's size, an ordinary actor's and a shot's too, and every speed the tick measures
        // stay within the table's rows; statements nest no deeper than a file writes them.
        {"invalid checkpoint actor numbers", Base::Hunt,
         onActor([](const ActorState& a) { return a.isEnemy && a.alive; },
                 [](ActorState& a) { a.bodySize = 3e38f; })},
        {"invalid checkpoint actor numbers", Base::Start,
         onPlayer([](ActorState& a) { a.bodySize = std::numeric_limits<float>::max(); })},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.bodySize = 2.0f * state_ranges::kBodySize; })},
        // A carried body meets a map actor's rows of its numbers, since it comes back to the map as
        // it is; only its motion's range is held at commit instead.
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.currentSpeed = -1.0f; })},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.launchVelocity[1] = kNaN; })},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.behaviour.guardRange = kNaN; })},
        // Nor energy or shield above the ceilings its class and its own placement give it.
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.energy = 1e9f; })},
        {"invalid held item state", Base::Carrying,
         heldItem([](WorldCheckpoint&, HeldItem& item) { item.actor.shield = item.actor.shieldMax = 1e9f; })},
        {"invalid checkpoint actor numbers", Base::Start, onPlayer([](ActorState& a) { a.currentSpeed = 1e30f; })},
        {"invalid checkpoint actor numbers", Base::Hunt,
         onActor([](const ActorState& a) { return a.isEnemy && a.alive; },
                 [](ActorState& a) { a.currentSpeed = std::numeric_limits<float>::max(); })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.velocityX = 1e30f; })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.velocityY = -1e30f; })},
        {"invalid checkpoint projectile", Base::Hunt,
         onProjectile([](Projectile& p) { p.speed = std::numeric_limits<float>::max(); })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.thrust = 1e30f; })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.worldVelocityY = -1e30f; })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.size = 3e38f; })},
        {"invalid checkpoint object reference", Base::Start,
         withStatement(isPlayer, nestedStatements(kTextMaxDepth + 2), [](ActorState&) {})},
        {"invalid checkpoint object reference", Base::Start,
         [](WorldCheckpoint& c) {
             // These children hang below the source statement, one level deeper than entries of a
             // property list. The first refused chain is therefore kTextMaxDepth + 1 here and
             // kTextMaxDepth + 2 in a property list; a chain one shorter is accepted in either
             // place, as the last test of this file shows.
             c.objects[1].source.children.push_back(nestedStatements(kTextMaxDepth + 1));
             return true;
         }},
        {"invalid held item state", Base::Carrying, heldItem([](WorldCheckpoint&, HeldItem& item) {
             // A carried object's list has the same depth limit as that of an object on the map,
             // but the fault is reported as a held item's.
             unshareTextNodes(item.object.properties).push_back(nestedStatements(kTextMaxDepth + 2));
         })},
        {"invalid Spider turn pose", Base::Spider,
         onActor([](const ActorState& a) { return a.spiderAI && a.spiderAI->steeringInitialised; },
                 [](ActorState& a) { a.direction = (a.direction + 1) % 24; })},
        {"unsupported ordinary native AI family", Base::Hunt,
         [](WorldCheckpoint& c) {
             // The enemy keeps its enemyAI while all three marks of its behaviour are changed:
             // neither seeker nor tracker, and fixed movement. What is left is a mind with no
             // family that the restore knows how to run.
             for (uint64_t i = 0; i < c.actors.size(); ++i) {
                 if (c.actors[i].enemyAI) {
                     c.actors[i].behaviour.seeker = false;
                     c.actors[i].behaviour.tracker = false;
                     c.actors[i].behaviour.mode = kMovementFixed;
                     return true;
                 }
             }
             return false;
         }},
        {"invalid native enemy turning state", Base::Hunt,
         onActor([](const ActorState& a) { return a.steeringReady && a.enemyAI != nullptr; },
                 [](ActorState& a) { a.steering.keyCommand = 204; })},
        {"invalid pooled trail", Base::Start, onPlayer([](ActorState& a) { a.recyclable = true; })},
        {"invalid ordinary CREATE state", Base::Start, onPlayer([](ActorState& a) {
             // The flag is set together with the entry, so the actor is consistent apart from the
             // NaN due time.
             a.createConfigured = true;
             a.createEntries.push_back(CreateEntry{.dueMs = kNaN});
         })},
        {"invalid generator parent", Base::Start,
         [](WorldCheckpoint& c) { return (c.actors[2].bornOf = 2).has_value(); }},
        {"invalid generator state", Base::Start, onPlayer([](ActorState& a) {
             // The entry claims that its product was found, at class 1,073,741,824, far past the
             // end of the class table.
             a.generatorEntries.push_back(GeneratorEntry{.product = 1u << 30, .productFound = true});
         })},
        {"invalid checkpoint Explosion", Base::Start, onPlayer([](ActorState& a) { a.explosion.exploding = true; })},
        {"invalid checkpoint altitude", Base::Start, onPlayer([](ActorState& a) {
             // The altitude is marked as set, so that the NaN counts as a value the actor really
             // uses.
             a.altitudeSet = true;
             a.altitude = kNaN;
         })},
        {"invalid checkpoint FX trail", Base::Start, onPlayer([](ActorState& a) { a.createTrail = CreateTrail{}; })},
        {"invalid checkpoint route goal", Base::Start,
         onPlayer([](ActorState& a) { a.wanderTarget = ContentPosition{kNaN, 0.0f}; })},
        {"invalid checkpoint route point", Base::Start,
         onPlayer([](ActorState& a) { a.searchPath.push_back(ContentPosition{0.0f, kNaN}); })},
        {"invalid checkpoint weapon state", Base::Start, onPlayer([](ActorState& a) { a.weapons.front().state.lastFireMs = 1; })},
        {"invalid checkpoint key part", Base::Carrying,
         onPlayer([](ActorState& a) {
             HeldClassEntry entry;
             entry.id = 0; // a pickup never holds a key of id 0
             a.heldClasses.push_back(entry);
         })},
        {"invalid held code state", Base::Carrying,
         onActor([](const ActorState& a) {
                     // Accepts an actor that carries at least one class entry with a recorded
                     // source. Without a source there would be nothing for the code string to
                     // disagree with.
                     return std::any_of(a.heldClasses.begin(), a.heldClasses.end(),
                                        [](const HeldClassEntry& e) { return e.source.has_value(); });
                 },
                 [](ActorState& a) {
                     // Walks to that same entry again, then changes both its code string and its
                     // isCode flag so that neither agrees with the source. The return leaves later
                     // entries as they were.
                     for (HeldClassEntry& e : a.heldClasses) {
                         if (e.source) {
                             e.codeString += "0";
                             e.isCode = !e.isCode;
                             return;
                         }
                     }
                 })},
        {"invalid item timer", Base::Start, onPlayer([](ActorState& a) { a.itemTimeoutMs = kNaN; })},
        {"invalid checkpoint Lift", Base::Start, onActor(isLift, [](ActorState& a) { a.liftState.timerMs = -1.0f; })},
        {"invalid checkpoint gate", Base::Start,
         onActor([](const ActorState& a) { return a.gate.has_value(); }, [](ActorState& a) { a.gateState.flags = 512; })},
        {"invalid checkpoint projectile", Base::Hunt, onProjectile([](Projectile& p) { p.classIndex = 1u << 30; })},
        {"invalid checkpoint missile guidance", Base::Hunt, onProjectile([](Projectile& p) { p.heading = 49; })},
        {"invalid checkpoint missile timer", Base::Hunt, onProjectile([](Projectile& p) { p.turnTimer = -100'000'001; })},
        {"invalid checkpoint missile route", Base::Hunt,
         onProjectile([](Projectile& p) { p.path.push_back(ContentPosition{kNaN, kNaN}); })},
        {"invalid checkpoint projectile CREATE", Base::Hunt,
         onProjectile([](Projectile& p) { p.createEntries.push_back(ProjectileCreateEntry{.repeatMs = -1.0f}); })},
        {"invalid checkpoint ammo phase", Base::Hunt, onProjectile([](Projectile& p) { p.hiddenTimerMs = -1.5f; })},
        {"invalid checkpoint Lift request", Base::Start,
         [](WorldCheckpoint& c) { return (c.pendingTransition = LevelTransition{c.playerIndex, "X/Y.3DG", 0}).has_value(); }},
        {"invalid timed protection", Base::Start, onPlayer([](ActorState& a) { a.fxOnTimerMs = 1.0f; })},
        {"invalid checkpoint rejected Lift", Base::Start,
         [](WorldCheckpoint& c) { return c.rejectedLifts.insert(c.playerIndex).second; }},
        {"invalid checkpoint saving terminal", Base::Start,
         [](WorldCheckpoint& c) { return (c.savingTerminal = c.playerIndex).has_value(); }},
        // Guards against indexes and sizes that would reach outside the world's own tables.
        {"invalid actor cell dimensions", Base::Start,
         [](WorldCheckpoint& c) {
             // A capture without a cell grid cannot show this fault, so the edit reports false
             // instead of creating a grid.
             if (!c.cellGrid) {
                 return false;
             }
             // Both grids whole in themselves and alike, laid out for a wider map.
             ActorCellGrid& grid = *c.cellGrid;
             // One column more makes the grid disagree with the map. The head list is resized to
             // match, so that a width of 10 and a height of 10 become 11 x 10 = 110 heads, and the
             // added cells are empty. A list of the old length would be a different fault.
             grid.width += 1;
             grid.cellHeads.resize(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height), kNoIndex);
             BareAmmoCells& ammo = c.bareAmmoCells;
             // The ammunition grid gets the same new size, so that comparing the two grids with
             // each other finds nothing. The comparison with the level's own map has to catch it.
             ammo.width = grid.width;
             ammo.height = grid.height;
             ammo.cellHeads.resize(grid.cellHeads.size(), kNoIndex);
             return true;
         }},
        // These faults are caught before the actors' own checks, by the navigation checkpoint's.
        {"invalid Spider navigation checkpoint", Base::Start, onPlayer([](ActorState& a) { a.killPending = true; })},
        {"invalid Spider navigation checkpoint", Base::Start, onPlayer([](ActorState& a) {
             // The two changes form one fault: a body that is knocked back but has no anchor.
             a.knockedBack = true;
             a.navAnchor.reset();
         })},
        {"invalid Spider navigation checkpoint", Base::Hunt,
         onActor([](const ActorState& a) { return a.navAnchor.has_value(); },
                 [](ActorState& a) { a.navAnchor->worldX = kNaN; })},
        {"invalid Spider navigation checkpoint", Base::Spider,
         onActor([](const ActorState& a) { return a.spiderAI != nullptr; },
                 [](ActorState& a) { a.spiderAI->seek.current.target = uint64_t{1} << 40; })},
        {"invalid Spider navigation checkpoint", Base::Hunt,
         onActor([](const ActorState& a) { return a.enemyAI != nullptr; },
                 [](ActorState& a) {
                     a.alive = false; // a thinking enemy whose body is gone
                     a.itemTimerMs = -1.0f;
                 })},
        {"invalid checkpoint Explosion animation", Base::Start, onPlayer([](ActorState& a) {
             // The row above that sets exploding alone is refused as "invalid checkpoint
             // Explosion". Here the effect body and the started cursor are set as well, so the
             // check gets as far as the cursor, whose number 1,073,741,824 names no animation.
             a.effectBody = true;
             a.explosion.exploding = true;
             a.explosion.cursorStarted = true;
             a.explosion.cursor = AnimationCursorState{.number = 1u << 30, .flags = 0, .timeLeft = 1.0};
         })},
        {"invalid checkpoint navigation search", Base::Start, onPlayer([](ActorState& a) {
             // A new search is put in place first, since the player need not have one. Its 2 x 2
             // grid cannot fit the level, so its cells would be read with the wrong row length.
             a.search = NavigationSearch();
             a.search->impl->gridWidth = 2; // a search of another level's size
             a.search->impl->gridHeight = 2;
         })},
        {"invalid checkpoint missile search", Base::Hunt, onProjectile([](Projectile& p) {
             // The same fault in a shot's own search, which is checked apart from the actors' and
             // has its own message.
             p.search = NavigationSearch();
             p.search->impl->gridWidth = 2;
             p.search->impl->gridHeight = 2;
         })},
        // Two faults: the earlier check reports.
        {"invalid checkpoint clock or motion", Base::Start,
         [](WorldCheckpoint& c) {
             // The first change alone gives "invalid checkpoint rejected Lift" in a row above.
             // Getting the clock message for both shows that the savingTriggered fault is found
             // earlier, so this row fails if the checks change places.
             c.rejectedLifts.insert(c.playerIndex);
             c.savingTriggered = true;
             return true;
         }},
    };

    // Each base is played once and captured once, before any restore is tried. Playing up to 1300
    // ticks again for each row would give the same capture at a far greater cost.
    std::map<Base, ReplayRun> runs;
    std::map<Base, WorldCheckpoint> captures;
    for (const Base base : {Base::Start, Base::Carrying, Base::Hunt, Base::Spider}) {
        runs.emplace(base, runOf(base));
        captures.emplace(base, runs.at(base).world().captureCheckpoint());
    }
    // Checked up front, because the held item rows of this base would otherwise all fail one after
    // another for the same reason.
    ASSERT_FALSE(captures.at(Base::Carrying).heldItems.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        WorldCheckpoint edited = captures.at(row.base);
        // An edit that finds nothing to change fails the test. Without this, the unedited capture
        // would go on to the restore, and the failure would seem to be the restore's.
        ASSERT_TRUE(row.edit(edited)) << "the capture lacks what the edit needs";
        expectRejected(runs.at(row.base), edited, row.message);
    }
    // The identity counter of the restoring world must leave room for the checkpoint's bodies.
    ReplayRun& hunt = runs.at(Base::Hunt);
    // Leaves 30 identities below the 64-bit maximum, too few for the bodies of the hunt. The
    // capture itself is unedited here; the obstacle is in the world that restores it. This comes
    // last because it alters the shared world for good.
    hunt.world().nextAudioIdentity = ~uint64_t{0} - 30;
    expectRejected(hunt, captures.at(Base::Hunt), "Body graphics audio identity exhausted");
}

// Takes values on both sides of a limit and combinations that are valid only together. Some of
// these restores succeed and so change their world, which is why each case gets a freshly loaded
// level.
TEST_F(RestoreChecks, EdgesOfTheWholeCheckpointChecks) {
    ReplayRun run = runOf(Base::Start);
    const WorldCheckpoint base = run.world().captureCheckpoint();
    // Remains kNoIndex when no object has the property set, and the cases that need a final object
    // are then skipped. With several such objects the last one is used.
    uint64_t finalBeacon = kNoIndex;
    for (const ContentObject& o : base.objects) {
        if (readPropertyBool(textNodesOrEmpty(o.properties), "Final-object", false)) {
            finalBeacon = o.index;
        }
    }
    // The hold cases need an object that may be a saving terminal, so a level without one stops
    // the test here.
    uint64_t plot = firstOfClass(base, *run.current.content, "Saving-Plot");
    ASSERT_NE(plot, kNoIndex);

    // The random state: its words as written, then 623 of them, a newline after 624, a letter.
    const std::string words = base.randomState;
    // Cutting at the last space drops exactly one word, leaving 623.
    const std::string shortened = words.substr(0, words.rfind(' '));
    struct Case {
        const char* name;
        std::function<void(WorldCheckpoint&)> edit;
        const char* message; // empty: the restore succeeds
    };
    // The edits capture by reference, so they may only be called while words, shortened, plot and
    // finalBeacon are alive, which holds to the end of this test.
    const std::vector<Case> cases = {
        {"623 numbers", [&](WorldCheckpoint& c) { c.randomState = shortened; }, "invalid checkpoint random state"},
        {"624 numbers and a newline", [&](WorldCheckpoint& c) { c.randomState = words + "\n"; }, ""},
        {"624 numbers and a letter", [&](WorldCheckpoint& c) { c.randomState = words + " z"; },
         "invalid checkpoint random state suffix"},
        {"a number above 32 bits", [&](WorldCheckpoint& c) { c.randomState = "4294967296 " + words.substr(words.find(' ') + 1); },
         "invalid checkpoint random state"},
        {"a negative number", [&](WorldCheckpoint& c) { c.randomState = "-1 " + words.substr(words.find(' ') + 1); },
         "invalid checkpoint random state"},
        {"countdown 4500 without a final object", [](WorldCheckpoint& c) { c.levelEndCountdownMs = 4500.0; },
         "invalid ending countdown"},
        {"countdown 0 without a final object", [](WorldCheckpoint& c) { c.levelEndCountdownMs = 0.0; }, ""},
        {"countdown 4500.0001 with a final object",
         [&](WorldCheckpoint& c) {
             // The final object is set as well, because without one a countdown of 4500 is refused
             // already. With it, 4500 passes and 4500.0001 does not, so the limit itself is
             // allowed.
             c.finalObject = finalBeacon;
             c.levelEndCountdownMs = 4500.0001;
         },
         "invalid ending countdown"},
        {"countdown 4500 with a final object",
         [&](WorldCheckpoint& c) {
             c.finalObject = finalBeacon;
             c.levelEndCountdownMs = 4500.0;
         },
         ""},
        {"hold 5500 on a terminal",
         [&](WorldCheckpoint& c) {
             // Holding needs a terminal: 5500 passes on one and 5500.5 does not, while even 10 is
             // refused without a terminal.
             c.savingTerminal = plot;
             c.savingHoldMs = 5500.0;
         },
         ""},
        {"hold 5500.5 on a terminal",
         [&](WorldCheckpoint& c) {
             c.savingTerminal = plot;
             c.savingHoldMs = 5500.5;
         },
         "invalid checkpoint clock or motion"},
        {"hold 10 without a terminal", [](WorldCheckpoint& c) { c.savingHoldMs = 10.0; }, "invalid checkpoint clock or motion"},
    };
    for (const Case& edge : cases) {
        SCOPED_TRACE(edge.name);
        // The names steer the test: a case that mentions "final object" but not "without" needs an
        // object the level may lack. Take care when renaming a case, since a changed name can make
        // it skipped or run where it should not be.
        if (finalBeacon == kNoIndex && std::string(edge.name).find("final object") != std::string::npos &&
            std::string(edge.name).find("without") == std::string::npos) {
            continue;
        }
        WorldCheckpoint c = base;
        edge.edit(c);
        LoadedLevel fresh;
        ASSERT_TRUE(loadFresh(store, "UNDERGROUND/T1U1.3DG", fresh));
        std::string error;
        const bool ok = fresh.world->restoreCheckpoint(c, error);
        EXPECT_EQ(ok, std::string(edge.message).empty()) << error;
        // Compared on success too: an accepted checkpoint must leave the error text empty.
        EXPECT_EQ(error, edge.message);
    }

    // The random state restored from text draws what the captured engine draws.
    WorldCheckpoint spaced = base;
    std::string tabbed = words;
    std::replace(tabbed.begin(), tabbed.end(), ' ', '\t');
    spaced.randomState = "\n" + tabbed + " \r\n";
    std::string error;
    ASSERT_TRUE(run.world().restoreCheckpoint(spaced, error)) << error;
    std::mt19937 expected;
    bool cleanEnd = false;
    // The expected draws come from the unspaced words, read by the parser itself. The parser
    // reports a clean end separately, so words followed by other text can be told from words that
    // are missing.
    ASSERT_TRUE(parseCheckpointRandomState(words, expected, cleanEnd));
    EXPECT_TRUE(cleanEnd);
    // 2000 draws go through more than three blocks of 624, so the whole restored state is used,
    // not just its first words.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(run.world().random(), expected()) << i;
    }
}

// A held item is the object it was taken from, of its own level: the player carries items of one
// class and index from two levels as two items, while one object held twice is refused.
TEST_F(RestoreChecks, AHeldItemIsOneObjectOfItsOwnLevel) {
    ReplayRun run = runOf(Base::Carrying);
    const WorldCheckpoint base = run.world().captureCheckpoint();
    ASSERT_FALSE(base.heldItems.empty());
    // A reference into base, which is const and outlives the cases. Each case adds its items to a
    // copy, so the reference stays valid.
    const HeldItem& held = base.heldItems.front();
    // The item's object as carried in from another level, its body outside this level's pool.
    const auto from = [&held](const std::string& levelPath, const std::string& className) {
        HeldItem item = held;
        item.levelPath = levelPath;
        item.className = className;
        // A copy that kept the handle would claim a body of this level's pool under another
        // level's name, which is refused as a fault of its own. Handle and generation are cleared
        // together.
        item.actor.poolHandle = kNoIndex;
        item.actor.generation = 0;
        return item;
    };
    // Level names are compared without regard to case, so the lower-case spelling must count as
    // the same level and the item as a duplicate.
    std::string lowerPath = held.levelPath;
    std::transform(lowerPath.begin(), lowerPath.end(), lowerPath.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // If the path had no capitals, the lower-case case would only repeat the one before it.
    ASSERT_NE(lowerPath, held.levelPath);
    const std::string& cls = held.className;
    // Has to differ from the first item's class, whichever that is, since the case with the
    // unrecorded level tells its two items apart by class alone.
    const std::string other = cls == "Code-Part-1" ? "Code-Part-2" : "Code-Part-1";
    struct Case {
        const char* name;
        std::vector<HeldItem> added;
        const char* message; // empty: the restore succeeds
    };
    const Case cases[] = {
        {"its class and index from another level", {from("UNDERGROUND/T2U1.3DG", cls)}, ""},
        {"its class and index from two other levels",
         {from("UNDERGROUND/T2U1.3DG", cls), from("CAVE/T1C1.3DG", cls)},
         ""},
        // An earlier build's item of an unrecorded level is told apart by its class, as it was.
        {"two classes of one index from an unrecorded level", {from("", cls), from("", other)}, ""},
        {"the same item twice", {held}, "invalid held item state"},
        {"the same item, its level in lower case", {from(lowerPath, cls)}, "invalid held item state"},
        {"one object of another level twice",
         {from("UNDERGROUND/T2U1.3DG", cls), from("underground/t2u1.3dg", cls)},
         "invalid held item state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldCheckpoint edited = base;
        // The added items join those already carried. A copy of the front item therefore meets its
        // original, and a single added item is enough to make a duplicate.
        edited.heldItems.insert(edited.heldItems.end(), c.added.begin(), c.added.end());
        if (*c.message != '\0') {
            expectRejected(run, edited, c.message);
            continue;
        }
        std::string error;
        ASSERT_TRUE(run.world().restoreCheckpoint(edited, error)) << error;
        // No item may be dropped or merged on the way in: two items with the same class and index
        // but different levels count as two.
        EXPECT_EQ(run.world().heldItems.size(), edited.heldItems.size());
        // Saved again, it loads again.
        ASSERT_TRUE(run.world().restoreCheckpoint(run.world().captureCheckpoint(), error)) << error;
        // Returns the world to the starting capture, so that an accepted case leaves none of its
        // items behind for the next one.
        ASSERT_TRUE(run.world().restoreCheckpoint(base, error)) << error;
    }
}

TEST_F(RestoreChecks, ACheckpointOfAnotherLevelOrOfChangedContentIsRefused) {
    // A capture of a different level is sound in itself, so the refusal has to come from comparing
    // its content with that of the restoring world.
    LoadedLevel other;
    ASSERT_TRUE(loadFresh(store, "HITEK/T1H1.3DG", other));
    ReplayRun run = runOf(Base::Start);
    expectRejected(run, other.world->captureCheckpoint(), "checkpoint content does not match this level");

    // The same level whose class file changed by one statement.
    LoadedLevel changed;
    ASSERT_TRUE(loadFresh(store, "UNDERGROUND/T1U1.3DG", changed));
    const WorldCheckpoint c = changed.world->captureCheckpoint();
    SceneContent& content = *run.current.content;
    ContentClass& cls = content.classes.front();
    // A single blank statement in one class is enough to change the fingerprint. The list is made
    // the class's own first, so that other holders of it do not change along with it.
    unshareTextNodes(cls.properties).push_back(TextNode{});
    // The world keeps its fingerprint in a field, so it has to be computed again after the content
    // is edited. With the old value still in place, the capture would match.
    run.world().levelFingerprint = run.world().levelContentFingerprint();
    expectRejected(run, c, "checkpoint content does not match this level");
}

TEST_F(RestoreChecks, SavingStatusTextsComeBackEmptyAndOthersUnchanged) {
    ReplayRun run = runOf(Base::Start);
    const WorldCheckpoint base = run.world().captureCheckpoint();
    struct Case {
        const char* text;
        const char* restored;
    };
    // Texts that belong to a save in progress are dropped, while the others must survive. The
    // match depends on case and on the exact words: "Saving completed" is cleared, but "Saving
    // Completed." and "saving in 3" are kept.
    for (const Case& status : {Case{"Saving in 3", ""}, Case{"Saving in ", ""}, Case{"Cannot save: disk full", ""},
                               Case{"Saving...", ""}, Case{"Saving completed", ""}, Case{"Saving cancelled", ""},
                               Case{"Hold position to save", ""}, Case{"Insufficient credits to save", ""},
                               Case{"Saving Completed.", "Saving Completed."}, Case{"Gate closed", "Gate closed"},
                               Case{"saving in 3", "saving in 3"}}) {
        WorldCheckpoint c = base;
        c.statusText = status.text;
        std::string error;
        // One run serves all the texts, because a successful restore replaces the status text left
        // by the case before.
        ASSERT_TRUE(run.world().restoreCheckpoint(c, error)) << error;
        EXPECT_EQ(run.world().statusText, status.restored) << status.text;
    }
    SavedLevel saved{base, SceneRenderSnapshot{}};
    EXPECT_EQ(saved.world.playerIndex, base.playerIndex);
}

} // namespace
} // namespace kavel::checkpoint_test

namespace kavel::checkpoint_test {
namespace {

// Edits a restore accepts because the world holds the same values in play, or rebuilds from
// content: the world restored from them plays on, its numbers finite, and what content defines
// comes back from content.
TEST_F(RestoreChecks, AcceptedEditsPlayOnHarmlessly) {
    // The edit works like those of the rejection table, false meaning that the capture lacks what
    // it needs. The check looks at the world straight after the restore, before any step can
    // change the values.
    struct Case {
        const char* what;
        std::function<bool(WorldCheckpoint&)> edit;
        std::function<void(const GameWorld&)> check;
    };
    const auto noCheck = [](const GameWorld&) {};
    const Case cases[] = {
        {"objects owning one another in a cycle",
         [](WorldCheckpoint& c) {
             // Picks two different objects, neither of them the player: with playerIndex 1 the
             // pair is 2 and 3, with playerIndex 3 it is 1 and 4. A walk along owners must come to
             // an end in the ticks that follow, although these two point at each other.
             const uint64_t a = c.playerIndex == 1 ? 2 : 1;
             const uint64_t b = c.playerIndex == 3 ? 4 : 3;
             c.objects[a].owner = b;
             c.objects[b].owner = a;
             return true;
         },
         noCheck},
        {"enemies left -5", [](WorldCheckpoint& c) { return (c.enemiesRemaining = -5).has_value(); }, noCheck},
        {"body physics out of range",
         [](WorldCheckpoint& c) {
             // Negative weight for all actors, then zero for the player, covers both kinds of
             // weight that a division or a push could not use.
             for (ActorState& a : c.actors) {
                 a.weight = -1.0f;
                 a.frictionFactor = {1e30f, -1e30f};
             }
             c.actors[c.playerIndex].weight = 0.0f;
             return true;
         },
         [](const GameWorld& w) {
             // Shows that the edited values did not survive: movable actors have a positive weight
             // again, and the friction factor of 1e30 is gone. An actor that cannot be moved may
             // still have a weight of zero or less.
             for (const ActorState& a : w.actors) {
                 ASSERT_TRUE(a.weight > 0.0f || !a.movable);
                 ASSERT_LT(a.frictionFactor[0], 1e30f);
             }
         }},
        // The player's motion measures its speed again at its next step; an actor's speed is kept,
        // within twice the level's velocity bound, which is never below 256 x 40.
        {"player speed 1e30, actors' speeds 20,000",
         [](WorldCheckpoint& c) {
             // The rejection table refuses a negative player speed, but a huge positive one is
             // accepted, because the next step measures it anew.
             c.playerMotion.speed = 1e30f;
             for (ActorState& a : c.actors) {
                 // The smallest bound is 2 x 256 x 40 = 20,480, so 20,000 lies just inside it on
                 // any level.
                 a.currentSpeed = 20'000.0f;
             }
             return true;
         },
         noCheck},
        {"statements nested as deep as a file writes them",
         [](WorldCheckpoint& c) {
             // One statement fewer than the chain that the rejection table expects to be refused
             // in a property list. The chain below the source statement is one shorter again,
             // because it starts one level deeper.
             unshareTextNodes(c.objects[c.playerIndex].properties).push_back(nestedStatements(kTextMaxDepth + 1));
             c.objects[1].source.children.push_back(nestedStatements(kTextMaxDepth));
             return true;
         },
         noCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case, since the world is both restored and played on, and its changes
        // must not reach the next case.
        ReplayRun run = runOf(Base::Start);
        WorldCheckpoint edited = run.world().captureCheckpoint();
        ASSERT_TRUE(c.edit(edited));
        std::string error;
        ASSERT_TRUE(run.world().restoreCheckpoint(edited, error)) << error;
        // Runs before the first step, so what it sees comes from the restore and not from the
        // tick.
        c.check(run.world());
        // Replaces the script with 90 empty inputs and gives one of them thrust, so that the
        // player's motion is worked out with a force as well as at rest.
        run.script.assign(90, WorldInput{});
        run.script[10].thrust = 1.0f;
        for (int t = 0; t < 90; ++t) {
            run.step();
        }
        const GameWorld& w = run.world();
        // The index reads both lists, so the loop stops at the shorter one. A NaN or an infinity
        // that entered through an edit would have had 90 ticks to spread into a position or an
        // energy value.
        for (uint64_t i = 0; i < w.actors.size() && i < w.content->objects.size(); ++i) {
            const ContentPosition& at = w.content->objects[i].position;
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << "object " << i;
            ASSERT_TRUE(std::isfinite(w.actors[i].energy)) << "actor " << i;
        }
        // For the case that restores a speed of 1e30, this shows that the measured speed is still
        // an ordinary number after the ticks.
        EXPECT_TRUE(std::isfinite(w.playerMotion.speed));
    }
}

} // namespace
} // namespace kavel::checkpoint_test
