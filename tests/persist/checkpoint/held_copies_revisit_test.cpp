// A level entered again while the player holds copies of one of its items: a key that comes back at
// once after each pick-up (Reactivate-after), picked up again and again, then a lift to the same
// level, or to another level and back. The copies were new objects of the earlier visit; this visit
// has no object at their indexes, or gives those indexes to bodies of its own. As the level change
// leaves them, they are no bodies of this level: the writer's judge and the restore take every save
// of every arrival, and the restored world holds the bodies of this visit as the live one does.

#include "world/interactions/world_fixture.h"

#include "persist/checkpoint/world_checkpoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kLevelA = "UNDER/A.3DG";
constexpr const char* kLevelB = "OTHER/B.3DG";

// A level with the player and, on level A, the key at the player's feet. Both levels know the key's
// class, so that the copies held in B are of a class that level has.
struct KeyLevel : WorldFixture {
    explicit KeyLevel(const std::string& path) {
        set.levelPath = path;
        sturdyPlayerClass();
        set.addClass("ITEM", "Red-Key").statements = {
            textAssign("Carry", {"yes"}), textAssign("Bounding-box-size", {"16"}),
            textBlock("type", {"item"}, {textAssign("Only-for-player", {"yes"}),
                                         textAssign("Reactivate-after", {"1e-30"})})};
        addPlayer(300.0f, 300.0f);
        if (path == kLevelA) {
            set.addObject("Red-Key", 300.0f, 300.0f); // 1
        }
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }
};

// The level change as the game makes it: the player's carry into a fresh world of the target, whose
// pool continues the old one's.
std::unique_ptr<KeyLevel> enter(GameWorld& from, const std::string& path) {
    auto next = std::make_unique<KeyLevel>(path);
    next->w().applyPlayerCarry(from.capturePlayerCarry());
    std::string error;
    EXPECT_TRUE(next->w().reconstructNativePoolForReplacement(from.nativePoolReplacementContext(), error, false))
        << error;
    return next;
}

// Saved as the game's writer saves (judged by the restore's checks), then loaded as the game loads
// a save into a fresh world of the level; the loaded world is judged in turn, and holds every body
// of the level as the live one does.
void expectSavesAndLoads(GameWorld& live, const std::string& path, const std::string& what) {
    SCOPED_TRACE(what);
    const WorldCheckpoint capture = live.captureCheckpoint();
    std::string error;
    EXPECT_TRUE(live.judgeCheckpoint(capture, error)) << error;
    KeyLevel loaded(path);
    ASSERT_TRUE(loaded.w().restoreCheckpoint(capture, error)) << error;
    ASSERT_TRUE(loaded.w().reconstructNativePoolForReplacement(live.nativePoolReplacementContext(), error, true))
        << error;
    EXPECT_TRUE(loaded.w().judgeCheckpoint(loaded.w().captureCheckpoint(), error)) << error;
    ASSERT_EQ(loaded.w().actors.size(), live.actors.size());
    for (size_t i = 0; i < live.actors.size(); ++i) {
        EXPECT_EQ(loaded.w().actors[i].alive, live.actors[i].alive) << "actor " << i;
        EXPECT_EQ(loaded.w().actors[i].isHeld, live.actors[i].isHeld) << "actor " << i;
    }
    EXPECT_EQ(loaded.w().heldItems.size(), live.heldItems.size());
}

TEST(HeldCopiesRevisit, EveryArrivalHoldingCopiesOfAReactivateAfterItemSavesAndLoads) {
    const std::vector<std::vector<const char*>> routes = {{kLevelA}, {kLevelB, kLevelA}};
    for (const std::vector<const char*>& route : routes) {
        SCOPED_TRACE(route.size() == 1 ? "a lift to the same level" : "to another level and back");
        auto current = std::make_unique<KeyLevel>(kLevelA);
        for (int tick = 0; tick < 24; ++tick) {
            current->w().tick(kStep, WorldInput{});
        }
        const size_t placements = current->content.objects.size();
        const size_t held = current->w().heldItems.size();
        // The key and copies of it, each a new object of this visit.
        ASSERT_GE(held, 10u);
        ASSERT_GT(placements, 10u);

        for (const char* path : route) {
            current = enter(current->w(), path);
            ASSERT_EQ(current->w().heldItems.size(), held);
            expectSavesAndLoads(current->w(), path, std::string("arrived at ") + path);
        }
        GameWorld& w = current->w();
        // Back on level A the key's placement is held again, and none of the copies is a body here.
        ASSERT_EQ(w.actors.size(), 2u);
        EXPECT_TRUE(w.actors[1].isHeld);
        EXPECT_FALSE(w.actors[1].alive);

        // Keys of this visit, on the map, take the copies' indexes.
        const uint32_t key = current->classIndex("Red-Key");
        while (w.actors.size() < placements) {
            const size_t body = w.spawnObject(key, {1000.0f, 500.0f});
            ASSERT_LT(body, w.actors.size());
            ASSERT_TRUE(w.actors[body].alive);
        }
        expectSavesAndLoads(w, kLevelA, "with bodies of this visit at the copies' indexes");
        for (int tick = 0; tick < 10; ++tick) {
            w.tick(kStep, WorldInput{});
        }
        expectSavesAndLoads(w, kLevelA, "played on");
    }
}

} // namespace
} // namespace kavel
