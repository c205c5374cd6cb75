// Items, surprises and the saving terminal on the first level of the generated sample world.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavel {
namespace {

// Plays the saving terminal and two surprises on a generated sample level loaded from the resource
// store. SetUp opens the store and then fills level, content and world together, stopping the test
// if either step fails. The tests move the player or trigger a surprise, step the world by hand
// and read the results from its messages, money and actors.
struct FirstLevel : ::testing::Test {
    ResourceStore store;
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();

    void SetUp() override {
        ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << sample_levels::sampleWorldTree();
        std::string error;
        ASSERT_TRUE(sample_levels::loadLevelInto(sample_levels::storeReader(store), "UNDERGROUND/T1U1.3DG", level,
                                                 content, *world, error))
            << error;
    }
};

TEST_F(FirstLevel, TheTerminalRequestsASaveAndChargesItsPrice) {
    GameWorld& w = *world;
    w.savingZoneLists.refresh(content, w.actors.size());
    ASSERT_EQ(w.savingZoneLists.plotActors.size(), 1u);
    const uint64_t plot = w.savingZoneLists.plotActors[0];
    ASSERT_EQ(w.messages.savePrompts.size(), 1u);
    EXPECT_EQ(w.messages.savePrompts[0].message.text, "Save your game for 300 $");

    w.actors[w.player].money = 1000;
    // The player is put right on the terminal's plot. The loop then allows up to 276 steps of 20
    // ms, about 5.5 s, and stops as soon as the request appears.
    content.objects[w.player].position = content.objects[plot].position;
    for (int i = 0; i < 276 && !w.savingZone.saveRequest; ++i) {
        w.advanceSavingZones(20.0f);
    }
    ASSERT_TRUE(w.savingZone.saveRequest);
    EXPECT_EQ(w.savingZone.saveRequest->zone, plot);
    // The price already counts against the available money when the request is made, 1000 - 300 =
    // 700. The player's own money is checked only after the save is reported as done.
    EXPECT_EQ(w.availableMoney(), 700);
    w.finishZoneSave(true, "");
    EXPECT_EQ(w.actors[w.player].money, 700);
    EXPECT_EQ(w.messages.entries.back().text, "Saving Completed.");
}

TEST_F(FirstLevel, ARandomSurpriseFromTheFreshStreamIsCircularFire) {
    GameWorld& w = *world;
    // The result depends on the random stream being untouched: an extra draw during loading or
    // before this call could change the type.
    ASSERT_TRUE(w.activateSurprise(1));
    EXPECT_EQ(w.surprise.type, 15);
    EXPECT_EQ(w.messages.entries.back().text, "Circular Fire !");
}

TEST_F(FirstLevel, TrapSpawnsTheLevelsExplosionAndShockWave) {
    GameWorld& w = *world;
    // Spawned bodies are appended, so those from this index on belong to the trap. Their order is
    // checked too, explosion before shock wave.
    const size_t before = w.actors.size();
    ASSERT_TRUE(w.activateSurprise(3));
    for (int i = 0; i < 40 && !w.surprise.started; ++i) {
        w.advanceSurprise(1000.0f / 60.0f);
    }
    ASSERT_TRUE(w.surprise.started);
    std::vector<std::string> spawned;
    for (size_t a = before; a < w.actors.size(); ++a) {
        spawned.push_back(content.classes[content.objects[a].classIndex].name);
        EXPECT_TRUE(w.actors[a].effectBody);
    }
    EXPECT_EQ(spawned, (std::vector<std::string>{"Explosion", "Shock-Wave"}));
}

} // namespace
} // namespace kavel
