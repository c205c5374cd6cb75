/*
 * Pins down the state a fresh GameWorld starts with, its two kinds of random source, the bounds
 * checks on the player index, and what a move does to its members. The move test relies on a trio
 * of helpers: fill puts something into many members, expectFilled recognises that content in the
 * new owner, and expectEmptied checks that the old one holds nothing. A member added to one helper
 * needs a matching line in the others, or its move goes unchecked.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "world/game_world.h"

namespace kavel {
namespace {

TEST(GameWorld, Defaults) {
    const GameWorld world;
    EXPECT_EQ(world.revision, 1u);
    EXPECT_TRUE(world.actors.empty());
    EXPECT_TRUE(world.projectiles.empty());
    EXPECT_TRUE(world.messages.entries.empty());
    EXPECT_TRUE(world.messages.savePrompts.empty());
    EXPECT_EQ(world.messages.language, 1);
    EXPECT_TRUE(world.enemyAIEnabled);
    EXPECT_EQ(world.content, nullptr);
    EXPECT_EQ(world.level, nullptr);
    EXPECT_EQ(world.playerName, "Kavel");
    EXPECT_EQ(world.lastAttacker, kNoIndex);
    // The first identity has the top bit set, so identities counted from here stay apart from
    // small numbers.
    EXPECT_EQ(world.nextAudioIdentity, uint64_t{1} << 63);
    EXPECT_EQ(world.cellStamp, 1u);
    EXPECT_EQ(world.cells.nextStamp, 1u);
    EXPECT_EQ(world.nextProjectileId, 1u);
    EXPECT_EQ(world.stepMsFloat, 14.0f);
    EXPECT_EQ(world.playerSpeedMax, 45.0f);
    EXPECT_EQ(world.playerTurnTimeoutMs, 18);
    EXPECT_EQ(world.actorPool.nextGeneration, 1u);
    EXPECT_TRUE(world.actorPool.poolCanonical);
    EXPECT_EQ(world.actorPool.nextBodyId, 1u);
    EXPECT_FALSE(world.view.has_value());
    EXPECT_FALSE(world.navGraph.has_value());
    EXPECT_FALSE(world.savingZone.saveRequest.has_value());
    EXPECT_EQ(world.surprise.nextOrbitSpawnMs, 100.0f);
    EXPECT_EQ(world.difficulty.level, 1);
    // A lower bound, because the library may round the number of buckets up.
    EXPECT_GE(world.classNames.byName.bucket_count(), 8u);
    EXPECT_EQ(world.classNames.byName.max_load_factor(), 1.0f);

    const PlayerTurnState& turn = world.playerTurn;
    EXPECT_EQ(turn.ringPosition, 1);
    EXPECT_EQ(turn.targetRing, 1);
    EXPECT_EQ(turn.previousRing, 1);
    EXPECT_EQ(turn.direction, 0);
    EXPECT_EQ(turn.tableIndex, 3);
    EXPECT_EQ(turn.turnTimerMs, 0);
    EXPECT_EQ(turn.turnTimeoutMs, 18);
    EXPECT_FALSE(turn.doubleStep);

    const VehicleMotionParams& motion = world.playerMotionParams;
    EXPECT_EQ(motion.thrustMin, -10.0f);
    EXPECT_EQ(motion.thrustMax, 45.0f);
    EXPECT_EQ(motion.decelerationStep, 0.5f);
    EXPECT_EQ(motion.weight, 15.0f);
    EXPECT_EQ(motion.frictionFactor, (std::array<float, 2>{0.972f, 0.972f}));
    // The same 18 ms as the two integer timeouts above, held here in seconds.
    EXPECT_EQ(motion.turnTimeoutS, 0.018f);
    EXPECT_TRUE(motion.useInertia);
    EXPECT_FALSE(motion.reverseSteering);

    for (const NativeRandomState& stream : world.nativeRandoms) {
        EXPECT_EQ(stream.value, 0xFEABCEFEu);
        // The counter is signed and this start value has its top bit set, so it is cast before
        // being compared with the unsigned literal.
        EXPECT_EQ(static_cast<uint32_t>(stream.counter), 0xABCDEFDAu);
    }
}

TEST(GameWorld, RandomStartsAsTheStandardTwister) {
    GameWorld world;
    // The seed is fixed, so each new world gives the same sequence. Changing it, or drawing once
    // during construction, breaks these two checks.
    std::mt19937 reference(0x4B415645u);
    EXPECT_EQ(world.random(), reference());
    EXPECT_EQ(world.random(), reference());
}

TEST(GameWorld, NativeRandomDrawsFromTheStateBeforeTheDraw) {
    NativeRandomState stream;
    // The draw is value times counter, kept to 32 bits. The value is then rotated left by the low
    // five bits of that draw, and the counter goes up by one: 0x4C & 31 = 12, which turns
    // 0xFEABCEFE into 0xBCEFEFEA.
    EXPECT_EQ(stream.draw(), 0xAFF3664Cu);
    EXPECT_EQ(stream.value, 0xBCEFEFEAu);
    EXPECT_EQ(static_cast<uint32_t>(stream.counter), 0xABCDEFDBu);

    // A counter of −1 negates the value: 0x80000001 becomes 0x7FFFFFFF. Its low five bits are 31,
    // and rotating left by 31 equals rotating right by 1, which gives 0xC0000000.
    NativeRandomState wrapping{0x80000001u, -1};
    EXPECT_EQ(wrapping.draw(), 0x7FFFFFFFu); // rotated by 31
    EXPECT_EQ(wrapping.counter, 0);
    EXPECT_EQ(wrapping.value, 0xC0000000u);
    EXPECT_EQ(wrapping.draw(), 0u); // a zero counter gives 0 and no rotation
    EXPECT_EQ(wrapping.value, 0xC0000000u);
    EXPECT_EQ(wrapping.counter, 1);
}

TEST(GameWorld, PlayerActorIsBoundsChecked) {
    GameWorld world;
    try {
        // The world has no actors yet, so whatever the player index is, the lookup has to throw.
        world.playerActor();
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
    world.actors.resize(2);
    world.actors[1].kind = 24;
    world.player = 1;
    EXPECT_EQ(world.playerActor().kind, 24);
    const GameWorld& constWorld = world;
    // Compares addresses, so the const overload must return a reference to the stored actor and
    // not to a copy.
    EXPECT_EQ(&constWorld.playerActor(), &world.actors[1]);
    // An index equal to the size is the first invalid one.
    world.player = 2;
    EXPECT_THROW(constWorld.playerActor(), std::out_of_range);
}

TEST(GameWorld, PlayerPositionNeverReadsOutsideTheObjects) {
    GameWorld world;
    world.player = 1;
    // Without content there are no objects to look in, and the position falls back to the origin.
    // Unlike playerActor, this lookup does not throw.
    EXPECT_EQ(world.playerPosition().x, 0.0f);

    SceneContent content;
    content.objects.resize(2);
    content.objects[1].position = ContentPosition{96.0f, 48.0f};
    // The world keeps a plain pointer and does not own the content, so the content has to stay
    // alive while the world reads it.
    world.content = &content;
    EXPECT_EQ(world.playerPosition().x, 96.0f);
    EXPECT_EQ(world.playerPosition().y, 48.0f);
    world.player = 2;
    EXPECT_EQ(world.playerPosition().x, 0.0f);
    world.player = kNoIndex;
    EXPECT_EQ(world.playerPosition().y, 0.0f);
}

// Fills a selection of containers of every kind the world holds.
void fill(GameWorld& world, SceneContent& content) {
    world.content = &content;
    world.shotsFired = 5;
    world.actors.resize(3);
    world.actors[2].enemyAI.emplace();
    world.projectiles.resize(2);
    // Holds actors and projectiles in one set of numbers; kProjectileEntityBit marks the last
    // entry as projectile 1, which keeps it apart from actor 1.
    world.activeSet = {0, 1, kProjectileEntityBit | 1};
    world.carriedProjectiles[2] = 1;
    world.projectileIds[7] = 0;
    world.messages.entries.push_back(WorldMessage{});
    world.messages.savePrompts.push_back(SavePrompt{});
    world.events.push_back(WorldEvent{});
    world.pathKills.push_back(PathKill{1, 0});
    world.retiredSlots[4].insert(9);
    world.recyclableSlots[4].push_back(8);
    world.classNames.byName.emplace("Tank", 3);
    world.cells.cellHeads.assign(4, kNoIndex);
    world.ammoCells.links[7] = AmmoCellLink{};
    world.actorPool.dense = {0, 1};
    world.actorPool.carriedBodyHandles.insert({1, 2});
    // A bank without a value still takes up a key, so the size checks count it.
    world.bodyGraphicsBanks["fx/a.gaf"] = std::nullopt;
    world.bodyGraphicsEvents.push_back(BodyGraphicsEvent{});
    world.explosionAnimations[GafSequenceRef{"fx/boom.gaf", 2}] = GafSequence{};
    world.resourceReader = [](const std::string&, std::vector<uint8_t>&) { return true; };
    world.dirtyActors = {2};
    world.navGraph.emplace();
    world.heldItems.push_back(HeldItem{});
    world.diagnostics.push_back("note");
    // Short strings are usually stored inside the string object itself; a long one makes the move
    // hand over a heap buffer.
    world.statusText = "Kavel destroyed, a status line long enough to live on the heap";
    world.failedExits.insert(4);
    world.nativeTiles.emplace();
    world.nativeTiles->cells = {1, 2};
    // Moves the engine off its starting state; otherwise a freshly seeded engine in the target
    // would pass for a moved one.
    world.random.discard(3);
}

void expectFilled(const GameWorld& world, const SceneContent& content) {
    EXPECT_EQ(world.content, &content);
    EXPECT_EQ(world.shotsFired, 5u);
    EXPECT_EQ(world.actors.size(), 3u);
    EXPECT_TRUE(world.actors[2].enemyAI);
    EXPECT_EQ(world.projectiles.size(), 2u);
    EXPECT_EQ(world.activeSet.size(), 3u);
    EXPECT_EQ(world.carriedProjectiles.size(), 1u);
    EXPECT_EQ(world.projectileIds.size(), 1u);
    EXPECT_EQ(world.messages.entries.size(), 1u);
    EXPECT_EQ(world.messages.savePrompts.size(), 1u);
    EXPECT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.pathKills.size(), 1u);
    EXPECT_EQ(world.retiredSlots.size(), 1u);
    EXPECT_EQ(world.recyclableSlots.size(), 1u);
    // Stored as "Tank" and looked up as "tANK": the move must also carry over a map whose hash and
    // comparison ignore letter case.
    EXPECT_EQ(world.classNames.byName.count("tANK"), 1u);
    EXPECT_EQ(world.cells.cellHeads.size(), 4u);
    EXPECT_EQ(world.ammoCells.links.size(), 1u);
    EXPECT_EQ(world.actorPool.dense.size(), 2u);
    EXPECT_EQ(world.actorPool.carriedBodyHandles.size(), 1u);
    EXPECT_EQ(world.bodyGraphicsBanks.size(), 1u);
    EXPECT_EQ(world.bodyGraphicsEvents.size(), 1u);
    EXPECT_EQ(world.explosionAnimations.size(), 1u);
    EXPECT_TRUE(world.resourceReader);
    EXPECT_EQ(world.dirtyActors.size(), 1u);
    EXPECT_TRUE(world.navGraph.has_value());
    EXPECT_EQ(world.heldItems.size(), 1u);
    EXPECT_EQ(world.diagnostics.size(), 1u);
    EXPECT_FALSE(world.statusText.empty());
    EXPECT_EQ(world.failedExits.size(), 1u);
    // ASSERT leaves the function here on failure, so the next line does not dereference an empty
    // optional.
    ASSERT_TRUE(world.nativeTiles.has_value());
    EXPECT_EQ(world.nativeTiles->cells.size(), 2u);
}

// Asks for more than the standard promises for some members: a moved-from string, for instance, is
// just valid, not surely empty. navGraph, nativeTiles and resourceReader have no check, since a
// moved-from std::optional stays engaged and a moved-from std::function is unspecified.
void expectEmptied(const GameWorld& world) {
    EXPECT_TRUE(world.actors.empty());
    EXPECT_TRUE(world.projectiles.empty());
    EXPECT_TRUE(world.activeSet.empty());
    EXPECT_TRUE(world.carriedProjectiles.empty());
    EXPECT_TRUE(world.projectileIds.empty());
    EXPECT_TRUE(world.messages.entries.empty());
    EXPECT_TRUE(world.messages.savePrompts.empty());
    EXPECT_TRUE(world.events.empty());
    EXPECT_TRUE(world.pathKills.empty());
    EXPECT_TRUE(world.retiredSlots.empty());
    EXPECT_TRUE(world.recyclableSlots.empty());
    EXPECT_TRUE(world.classNames.byName.empty());
    EXPECT_TRUE(world.cells.cellHeads.empty());
    EXPECT_TRUE(world.actorPool.dense.empty());
    EXPECT_TRUE(world.actorPool.carriedBodyHandles.empty());
    EXPECT_TRUE(world.bodyGraphicsBanks.empty());
    EXPECT_TRUE(world.bodyGraphicsEvents.empty());
    EXPECT_TRUE(world.explosionAnimations.empty());
    EXPECT_TRUE(world.dirtyActors.empty());
    EXPECT_TRUE(world.heldItems.empty());
    EXPECT_TRUE(world.diagnostics.empty());
    EXPECT_TRUE(world.statusText.empty());
    EXPECT_TRUE(world.failedExits.empty());
}

TEST(GameWorld, MoveTakesOverEveryContainer) {
    SceneContent content;
    GameWorld source;
    fill(source, content);
    // Follows the engine in fill: same seed, three values skipped. After two moves the target must
    // deliver the fourth value of the sequence.
    std::mt19937 reference(0x4B415645u);
    reference.discard(3);

    GameWorld moved(std::move(source));
    expectFilled(moved, content);
    expectEmptied(source); // NOLINT(bugprone-use-after-move)

    GameWorld target;
    // Gives the target old content, so the assignment has to replace it: expectFilled wants 3
    // actors, not 10 or 13.
    target.actors.resize(10);
    target = std::move(moved);
    expectFilled(target, content);
    expectEmptied(moved); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(target.random(), reference());
}

} // namespace
} // namespace kavel
