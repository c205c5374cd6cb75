// Worlds written to be hostile to checkpoints (odd code parts held, spiders hunting in a pack,
// guided missiles in flight, vehicles with extreme turn timeouts) restore from every capture in
// process and through a save file and tick on as if the game had never stopped.

#include "mid_game_fixture.h"

namespace kavel::mid_game_test {
namespace {

// Code parts whose numbers no code can be made of are still picked up and held; a game holding
// them saves and restores like any other.
TEST_F(MidGameRoundTrip, OddCodePartsHeldRestore) {
    struct Odd {
        const char* name;
        const char* value;
    };
    for (const Odd odd : {Odd{"Id", "-7"}, Odd{"Code-part-id", "0"}, Odd{"Code-part-id", "3"},
                          Odd{"Code-part-count", "0"}, Odd{"Code-part-id", "1.5"}, Odd{"Id", "7.75"}}) {
        SCOPED_TRACE(std::string(odd.name) + " " + odd.value);
        const uint32_t reached = playEdited(
            "UNDERGROUND/T1U1.3DG",
            [&](SceneContent& content) { setKeyNumber(content, "Code-Part-1", odd.name, odd.value); },
            [](const LoadedLevel& level) {
                // Straight onto the part, then standing still.
                const uint64_t part = checkpoint_test::objectOfClass(level, "Code-Part-1");
                std::vector<WorldInput> script(20, checkpoint_test::placed(level.content->objects.at(part).position));
                script.resize(60);
                return script;
            },
            false, [](int t) { return t % 15 == 0; });
        EXPECT_NE(reached & kCodeHeld, 0u);
    }
}

// A pack of spiders round the player, who drives, turns and fires among them while they hunt.
TEST_F(MidGameRoundTrip, APackOfSpidersHuntingThePlayer) {
    const auto pack = [](SceneContent& content) {
        const auto spider = std::find_if(content.objects.begin(), content.objects.end(), [&](const ContentObject& o) {
            return o.classIndex < content.classes.size() && content.classes[o.classIndex].name == "Spider";
        });
        ASSERT_NE(spider, content.objects.end());
        const ContentObject model = *spider;
        for (int k = 0; k < 6; ++k) {
            ContentObject copy = model;
            copy.index = static_cast<uint32_t>(content.objects.size());
            copy.position.x += 40.0f * static_cast<float>(k % 3 - 1);
            copy.position.y += 30.0f * static_cast<float>(k / 3 == 0 ? -1 : 1);
            content.objects.push_back(std::move(copy));
        }
    };
    const auto among = [](const LoadedLevel& level) {
        const ContentPosition at = level.content->objects.at(checkpoint_test::objectOfClass(level, "Spider")).position;
        std::vector<WorldInput> script(30, WorldInput{});
        script.insert(script.end(), 60, checkpoint_test::placed({at.x + 60.0f, at.y}));
        std::mt19937 pick(6);
        while (script.size() < 600) {
            WorldInput input;
            input.thrust = static_cast<float>(static_cast<int>(pick() % 3) - 1);
            input.turn = static_cast<float>(static_cast<int>(pick() % 3) - 1);
            input.aimPresent = true;
            input.aimX = static_cast<float>(static_cast<int>(pick() % 201) - 100) / 100.0f;
            input.aimY = static_cast<float>(static_cast<int>(pick() % 201) - 100) / 100.0f;
            input.fire = pick() % 2 == 0;
            script.insert(script.end(), 10 + pick() % 30, input);
        }
        script.resize(600);
        return script;
    };
    const uint32_t reached = playEdited("HITEK/T1H1.3DG", pack, among, true, [](int t) { return t % 20 == 0; });
    EXPECT_NE(reached & kSpidersHunting, 0u);
}

// Every shot of the level a guided missile: the player's at the enemies, the tank's at the player.
TEST_F(MidGameRoundTrip, GuidedMissilesInFlight) {
    const uint32_t reached = playEdited(
        "UNDERGROUND/T1U1.3DG",
        [](SceneContent& content) {
            for (ContentClass& cls : content.classes) {
                if (findTypeNode(textNodesOrEmpty(cls.properties), "ammo") != nullptr) {
                    cls.behaviours.push_back("tracker");
                }
            }
        },
        [](const LoadedLevel& level) { return randomScript(level, 67, 420); }, true, [](int t) { return t % 20 == 0; });
    EXPECT_NE(reached & kMissileFlying, 0u);
}

// Tanks and spiders whose turn timeouts are far out of the usual range turn, or never do, while
// they hunt.
TEST_F(MidGameRoundTrip, VehiclesWithExtremeTurnTimeoutsMidTurn) {
    struct Hunter {
        const char* path;
        const char* name;
    };
    for (const Hunter hunter : {Hunter{"UNDERGROUND/T1U1.3DG", "Tank"}, Hunter{"HITEK/T1H1.3DG", "Spider"}}) {
        for (const char* timeout : {"500000000", "-500000000"}) {
            SCOPED_TRACE(std::string(hunter.name) + " " + timeout);
            const uint32_t reached = playEdited(
                hunter.path,
                [&](SceneContent& content) { setClassNumber(content, hunter.name, "Turn-timeout", timeout); },
                [](const LoadedLevel& level) { return randomScript(level, 68, 300); }, true,
                [](int t) { return t % 30 == 1; });
            EXPECT_NE(reached & kEnemyTurning, 0u);
        }
    }
}

} // namespace
} // namespace kavel::mid_game_test
