// Worlds written to be hostile to checkpoints (odd code parts held, spiders hunting in a pack,
// guided missiles in flight, vehicles with extreme turn timeouts) restore from every capture in
// process and through a save file and tick on as if the game had never stopped.

#include "mid_game_fixture.h"

#include "content/terrain_metadata.h"
#include "world/records/state_ranges.h"
#include "writers/level_writer.h"

#include <cmath>
#include <limits>
#include <span>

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
            [&](SceneContent& content) { setTypeValue(content, "Code-Part-1", "key", odd.name, odd.value); },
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

// Timers that content sets far out: the player's turn timeout, a difficulty table at either end of
// what it accepts, and scan delays at the top of the int range. The world holds them within the
// ranges a stored checkpoint keeps, and every capture restores.
TEST_F(MidGameRoundTrip, TimersFromContentFarOutOfRange) {
    const std::string path = "UNDERGROUND/T1U1.3DG";
    const LoadedLevel& plain = pristine(path);
    ASSERT_NE(plain.world, nullptr);
    const std::string player = plain.content->classes.at(plain.content->objects.at(plain.world->player).classIndex).name;
    const auto difficultyTable = [](const char* value) {
        return [value](SceneContent& content) {
            ContentDocument table;
            table.source = "DIFFICULTY.TXT";
            table.nodes.push_back(textAssign("difficulty-level", {std::to_string(replay::kDifficulty)}));
            for (const char* key : {"player-shield-max", "player-nrj-max", "nmy-scan-delay-ratio", "nmy-scan-range-ratio",
                                    "nmy-shield-up-step-ratio", "player-shield-up-step-ratio", "mine-random-count-ratio",
                                    "nmy-fire-delay-ratio", "shield-up-item-value-ratio", "nrj-up-item-value-ratio"}) {
                table.nodes.push_back(textAssign(key, {value}));
            }
            content.classDocuments.push_back(std::move(table));
        };
    };
    const uint64_t playerIndex = plain.world->player;
    struct Case {
        std::string what;
        std::function<void(SceneContent&)> edit;
        std::function<void(GameWorld&)> check;
    };
    const Case cases[] = {
        {"player turn timeout 1e9",
         [&](SceneContent& c) {
             setClassNumber(c, player, "Turn-timeout", "1000000000");
             ContentObject& me = c.objects.at(playerIndex);
             TextNodeList properties = textNodesOrEmpty(me.properties);
             properties.push_back(textAssign("Turn-timeout", {"1000000000"}));
             me.properties = std::make_shared<TextNodeList>(std::move(properties));
         },
         [](GameWorld& w) {
             EXPECT_EQ(w.playerTurn.turnTimeoutMs, state_ranges::kPlayerTurnTimeoutMs);
             EXPECT_EQ(w.playerTurnTimeoutMs, state_ranges::kPlayerTurnTimeoutMs);
         }},
        {"difficulty table at 1e6", difficultyTable("1000000"), nullptr},
        {"difficulty table at 1e-30", difficultyTable("1e-30"), nullptr},
        {"scan delays at the top of int", [](SceneContent& c) { setEveryNested(c, "Scan-Delay", "2147483647"); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playEdited(
            path, c.edit, [](const LoadedLevel& level) { return randomScript(level, 75, 240); }, true,
            [](int t) { return t == 150 || t == 200; }, c.check);
    }
}

// Enemies made by CREATE come and go by their life time after the level's last enemy paid its
// bonus: they count on the map while they live, never pay the bonus again, and a loaded game goes
// on with the bonus paid.
TEST_F(MidGameRoundTrip, EnemiesMadeAfterTheBonus) {
    // The player makes a standing tank every 20 ms that lives 100 ms.
    const auto shortLivedTanks = [](SceneContent& content) {
        const auto tank = std::find_if(content.classes.begin(), content.classes.end(),
                                       [](const ContentClass& c) { return c.name == "Tank"; });
        ASSERT_NE(tank, content.classes.end());
        ContentClass copy = *tank;
        copy.name = "Short-Lived-Tank";
        copy.index = static_cast<uint32_t>(content.classes.size());
        // CREATE makes only bodies that stand still.
        copy.behaviours.push_back("fixed");
        TextNodeList properties = textNodesOrEmpty(copy.properties);
        properties.eraseIf([](const TextNode& node) { return namesEqualIgnoringCase(node.name, "Speed-max"); });
        properties.push_back(textAssign("Speed-max", {"0"}));
        properties.push_back(textAssign("Life-Time", {"100"}));
        copy.properties = std::make_shared<TextNodeList>(std::move(properties));
        content.classes.push_back(std::move(copy));
        ASSERT_TRUE(content.playerObject.has_value());
        ContentObject& player = content.objects.at(*content.playerObject);
        TextNodeList own = textNodesOrEmpty(player.properties);
        own.push_back(textBlock("create", {},
                                {textAssign("Name", {"Short-Lived-Tank"}), textAssign("Delay", {"0"}),
                                 textAssign("Repeat-timeout", {"20"})}));
        player.properties = std::make_shared<TextNodeList>(std::move(own));
    };
    const GameWorld* world = nullptr;
    size_t mostEnemies = 0;
    size_t bonuses = 0;
    playEdited(
        "UNDERGROUND/T1U1.3DG", shortLivedTanks, [](const LoadedLevel& level) { return randomScript(level, 76, 200); },
        true,
        [&](int t) {
            mostEnemies = std::max(mostEnemies, world->countLiveEnemies());
            const bool capture = t % 50 == 0;
            if (capture) {
                EXPECT_TRUE(world->lastEnemyBonusPaid) << t;
                bonuses = static_cast<size_t>(
                    std::count_if(world->messages.entries.begin(), world->messages.entries.end(),
                                  [](const WorldMessage& m) { return m.text.find("No more enemy") != std::string::npos; }));
            }
            return capture;
        },
        [&](GameWorld& w) {
            world = &w;
            for (size_t a = 0; a < w.actors.size(); ++a) {
                if (w.actors[a].isEnemy) {
                    w.destroyActor(a, w.player);
                }
            }
            ASSERT_TRUE(w.lastEnemyBonusPaid);
        });
    EXPECT_GT(mostEnemies, 0u);
    EXPECT_EQ(bonuses, 1u);
}

// A level whose objects fill the world's 100,000 actors: its pool, cell grid and every other
// collection fit the save, and one capture saves, loads and plays on.
TEST_F(MidGameRoundTrip, AFullActorPool) {
    const std::string path = "UNDERGROUND/T1U1.3DG";
    LoadedLevel level;
    std::string error;
    const auto fill = [](SceneContent& content) {
        const auto model = std::find_if(content.objects.begin(), content.objects.end(), [&](const ContentObject& o) {
            return o.classIndex < content.classes.size() && content.classes[o.classIndex].name == "Beacon-Light";
        });
        ASSERT_NE(model, content.objects.end());
        const ContentObject light = *model;
        for (uint32_t k = 0; content.objects.size() < state_ranges::kActors; ++k) {
            ContentObject copy = light;
            copy.index = static_cast<uint32_t>(content.objects.size());
            copy.position = {96.0f + 14.0f * static_cast<float>(k % 340), 96.0f + 12.0f * static_cast<float>(k / 340)};
            content.objects.push_back(std::move(copy));
        }
    };
    ASSERT_TRUE(loadEdited(store, path, fill, level, error)) << error;
    ASSERT_EQ(level.world->actors.size(), state_ranges::kActors);
    // One capture, a few ticks on: a tick of this world is slow under the sanitizers.
    playLoaded(
        path, std::move(level), [](const LoadedLevel&) { return std::vector<WorldInput>(2); }, false,
        [](int t) { return t == 1; });
}

// The largest map the terrain accepts, 1,024 x 2,048 cells, with walls across all of it under a
// level's own actors: its cell grid and navigation graph save, load and restore.
TEST_F(MidGameRoundTrip, TheLargestMap) {
    const std::string path = "UNDERGROUND/T1U1.3DG";
    LoadedLevel level;
    std::string error;
    ASSERT_TRUE(replay::loadLevel(store, path, level, error)) << error;
    // The map's cells are not drawn: only its size and its terrain reach the checkpoint.
    LevelDescription map = makeLevelDescription(kTerrainMaxColumns, kTerrainMaxRows, 0);
    // Patches of ground, each round a wall, across the whole map.
    for (int32_t row = 16; row + 8 < kTerrainMaxRows; row += 64) {
        for (int32_t column = 16; column + 8 < kTerrainMaxColumns; column += 64) {
            for (int32_t r = row; r < row + 6; ++r) {
                for (int32_t c = column + (r - row) % 2; c < column + 6; c += 2) {
                    const bool wall = r == row + 2 && (c == column + 2 || c == column + 3);
                    placeObject(map, c, r, terrainObject(map, wall ? "LEFTWALL" : "GROUND"));
                }
            }
        }
    }
    auto largest = std::make_shared<Level>();
    largest->width = kTerrainMaxColumns;
    largest->height = kTerrainMaxRows;
    largest->pixelWidth = kTerrainMaxColumns * largest->cellWidth;
    largest->pixelHeight = kTerrainMaxRows * largest->cellHeight;
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(map), writeTerrainText(map), *largest));
    ASSERT_FALSE(largest->terrainBoxes.empty());
    ASSERT_EQ(largest->width, kTerrainMaxColumns);
    ASSERT_EQ(largest->height, kTerrainMaxRows);
    auto world = std::make_unique<GameWorld>();
    world->nativeTiles = level.world->nativeTiles;
    world->messages.language = level.world->messages.language;
    world->playerName = level.world->playerName;
    world->resourceReader = level.world->resourceReader;
    ASSERT_TRUE(world->load(*level.content, *largest, error, replay::kDifficulty)) << error;
    level.level = largest;
    level.world = std::move(world);
    playLoaded(
        path, std::move(level), [](const LoadedLevel& l) { return randomScript(l, 77, 90); }, true,
        [](int t) { return t == 45; });
}

// Statements nested as deep as the text format allows: "n [" n times round one assignment. A
// code part whose class holds them is taken, so they are saved in their deepest place too, the
// held part's own object.
TEST_F(MidGameRoundTrip, StatementsNestedAsDeepAsTheTextAllows) {
    for (int depth = 60; depth <= kTextMaxDepth; ++depth) {
        SCOPED_TRACE(std::to_string(depth) + " blocks");
        std::string text;
        for (int d = 0; d < depth; ++d) {
            text += "Nest" + std::to_string(d) + " [\n";
        }
        text += "Deepest = 1\n" + std::string(static_cast<size_t>(depth), ']') + "\n";
        ContentDocument nested;
        std::string error;
        ASSERT_TRUE(parseTextDocument(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                      "NESTED.3DC", nested, error))
            << error;
        const auto nest = [&](SceneContent& content) {
            const auto withNest = [&](const SharedTextNodes& list) {
                TextNodeList properties = textNodesOrEmpty(list);
                properties.push_back(nested.nodes.at(0));
                return std::make_shared<TextNodeList>(std::move(properties));
            };
            for (ContentClass& cls : content.classes) {
                if (cls.name == "Code-Part-1") {
                    cls.properties = withNest(cls.properties);
                }
            }
            for (ContentObject& object : content.objects) {
                if (object.classIndex < content.classes.size() &&
                    content.classes[object.classIndex].name == "Code-Part-1") {
                    object.properties = withNest(object.properties);
                }
            }
        };
        const uint32_t reached = playEdited(
            "UNDERGROUND/T1U1.3DG", nest,
            [](const LoadedLevel& level) {
                const uint64_t part = checkpoint_test::objectOfClass(level, "Code-Part-1");
                std::vector<WorldInput> script(20, checkpoint_test::placed(level.content->objects.at(part).position));
                script.resize(40);
                return script;
            },
            false, [](int t) { return t == 1 || t == 30; });
        EXPECT_NE(reached & kCodeHeld, 0u);
    }
}

// A gate whose bounding box is larger than an int holds: its body size enters the world within
// the table's range, and the restore takes what the world holds.
TEST_F(MidGameRoundTrip, AGateOfAHugeBoundingBox) {
    const uint32_t reached = playEdited(
        "UNDERGROUND/T1U1.3DG",
        [](SceneContent& content) {
            for (ContentObject& object : content.objects) {
                if (object.classIndex < content.classes.size() &&
                    content.classes[object.classIndex].name.find("Gate") != std::string::npos) {
                    TextNodeList properties = textNodesOrEmpty(object.properties);
                    properties.push_back(textAssign("Bounding-box-size", {"3e9"}));
                    object.properties = std::make_shared<TextNodeList>(std::move(properties));
                }
            }
        },
        [](const LoadedLevel& level) { return randomScript(level, 79, 90); }, true,
        [](int t) { return t == 1 || t == 45; },
        [](GameWorld& world) {
            bool huge = false;
            for (const ActorState& actor : world.actors) {
                huge = huge || (actor.navBox && actor.bodySize == state_ranges::kBodySize);
            }
            EXPECT_TRUE(huge);
        });
    (void)reached;
}

// Actors placed as far out as a float reaches: the loader takes them, the world holds them at the
// edge of its position range, and every capture saves and restores.
TEST_F(MidGameRoundTrip, ActorsPlacedAtTheEndsOfTheFloats) {
    struct Far {
        float x;
        float y;
    };
    for (const Far far : {Far{3e38f, 3e38f}, Far{-3e38f, -3e38f}, Far{5.0f, 3.4e38f}}) {
        SCOPED_TRACE(std::to_string(far.x) + ", " + std::to_string(far.y));
        playEdited(
            "HITEK/T1H1.3DG",
            [&](SceneContent& content) {
                for (size_t i = 1; i < content.objects.size(); i += 3) {
                    if (!content.playerObject || i != *content.playerObject) {
                        content.objects[i].position = ContentPosition{far.x, far.y};
                    }
                }
            },
            [](const LoadedLevel& level) { return randomScript(level, 80, 120); }, true,
            [](int t) { return t == 1 || t == 60; },
            [](GameWorld& world) {
                for (const ContentObject& object : world.content->objects) {
                    EXPECT_LE(std::fabs(object.position.x), state_ranges::kPosition);
                    EXPECT_LE(std::fabs(object.position.y), state_ranges::kPosition);
                }
            });
    }
}

// The player driven out to the ends of the floats and on, and the hunters after it: every move
// stays within the position range, and every capture saves and restores.
TEST_F(MidGameRoundTrip, ActorsDrivenTowardInfinity) {
    constexpr float kEnd = std::numeric_limits<float>::max();
    for (const ContentPosition end : {ContentPosition{kEnd, kEnd}, ContentPosition{-kEnd, -kEnd},
                                      ContentPosition{5.0f, kEnd}, ContentPosition{-kEnd, 5.0f}}) {
        SCOPED_TRACE(std::to_string(end.x) + ", " + std::to_string(end.y));
        playEdited(
            "UNDERGROUND/T1U1.3DG", [](SceneContent&) {},
            [&](const LoadedLevel& level) {
                std::vector<WorldInput> script = randomScript(level, 81, 30);
                script.insert(script.end(), 3, checkpoint_test::placed(end));
                WorldInput drive;
                drive.thrust = 1.0f;
                drive.fire = true;
                script.insert(script.end(), 60, drive);
                return script;
            },
            true, [](int t) { return t == 31 || t == 34 || t == 60 || t == 92; });
    }
}

// A player whose grip outweighs its friction speeds up at every step without end while it drives
// on: the world holds its velocity at the level's bound, and every capture, taken before and after
// it gets there, saves and restores.
TEST_F(MidGameRoundTrip, AVelocityGrowingWithoutEnd) {
    const std::string path = "UNDERGROUND/T1U1.3DG";
    const LoadedLevel& plain = pristine(path);
    ASSERT_NE(plain.world, nullptr);
    const uint64_t playerIndex = plain.world->player;
    const std::string player = plain.content->classes.at(plain.content->objects.at(playerIndex).classIndex).name;
    const GameWorld* world = nullptr;
    float fastest = 0.0f;
    float bound = 0.0f;
    playEdited(
        path,
        [&](SceneContent& content) {
            // The placement keeps a list of its own.
            setClassNumber(content, player, "Use-inertia", "1");
            setClassNumber(content, player, "Grip", "2");
            ContentObject& me = content.objects.at(playerIndex);
            TextNodeList properties = textNodesOrEmpty(me.properties);
            properties.push_back(textAssign("Use-inertia", {"1"}));
            properties.push_back(textAssign("Grip", {"2"}));
            me.properties = std::make_shared<TextNodeList>(std::move(properties));
        },
        [](const LoadedLevel& level) {
            std::vector<WorldInput> script = randomScript(level, 82, 6);
            WorldInput drive;
            drive.thrust = 1.0f;
            drive.fire = true;
            script.insert(script.end(), 90, drive);
            return script;
        },
        true,
        [&](int t) {
            const VehicleMotion& motion = world->playerMotion;
            fastest = std::max({fastest, std::fabs(motion.velocityX), std::fabs(motion.velocityY)});
            bound = world->velocityBound;
            return t == 12 || t == 40 || t == 90;
        },
        [&](GameWorld& w) { world = &w; });
    EXPECT_GT(bound, 0.0f);
    EXPECT_EQ(fastest, bound);
}

// Tanks whose bounding box is as large as a float reaches: content gives them the largest body
// size the world holds, every shot on the map hits one and stops at its edge, billions of pixels
// out, and the shells stay within the position range, so every capture saves and restores.
TEST_F(MidGameRoundTrip, ShotsHittingBodiesOfTheLargestSize) {
    const GameWorld* world = nullptr;
    bool largest = false;
    playEdited(
        "UNDERGROUND/T1U1.3DG",
        [](SceneContent& content) {
            setClassNumber(content, "Tank", "Bounding-box-size", "3e38");
            for (ContentObject& object : content.objects) {
                if (object.classIndex < content.classes.size() && content.classes[object.classIndex].name == "Tank") {
                    TextNodeList properties = textNodesOrEmpty(object.properties);
                    properties.push_back(textAssign("Bounding-box-size", {"3e38"}));
                    object.properties = std::make_shared<TextNodeList>(std::move(properties));
                }
            }
        },
        [](const LoadedLevel& level) {
            std::vector<WorldInput> script = randomScript(level, 83, 60);
            WorldInput fire;
            fire.fire = true;
            script.insert(script.end(), 120, fire);
            return script;
        },
        true,
        [&](int t) {
            for (const ActorState& actor : world->actors) {
                EXPECT_LE(actor.bodySize, state_ranges::kBodySize);
                largest = largest || actor.bodySize == state_ranges::kBodySize;
            }
            for (const Projectile& p : world->projectiles) {
                EXPECT_TRUE(state_ranges::positionInRange(p.x) && state_ranges::positionInRange(p.y)) << p.x << ", " << p.y;
            }
            return t % 30 == 0;
        },
        [&](GameWorld& w) { world = &w; });
    EXPECT_TRUE(largest);
}

// Sparks that CREATE flings at a speed of 1e30 and that speed up at every step: their velocities
// are held at the level's bound and the speed they keep at its limit, so every capture restores
// and plays on alike.
TEST_F(MidGameRoundTrip, SparksFlungAtAHugeSpeed) {
    const auto flung = [](SceneContent& content) {
        ContentClass spark;
        spark.name = "Red-Spark"; // a part the world launches
        spark.index = static_cast<uint32_t>(content.classes.size());
        spark.behaviours.push_back("straight");
        spark.properties = std::make_shared<TextNodeList>(TextNodeList{
            textAssign("Launched", {"1"}), textAssign("Use-inertia", {"1"}), textAssign("Life-Time", {"300"}),
            textAssign("Decceleration-step", {"-1e37"})});
        content.classes.push_back(std::move(spark));
        ASSERT_TRUE(content.playerObject.has_value());
        ContentObject& player = content.objects.at(*content.playerObject);
        TextNodeList own = textNodesOrEmpty(player.properties);
        own.push_back(textBlock("create", {},
                                {textAssign("Name", {"Red-Spark"}), textAssign("Delay", {"0"}),
                                 textAssign("Repeat-timeout", {"50"}), textAssign("Set-speed", {"true"}),
                                 textAssign("Speed", {"1e30"})}));
        player.properties = std::make_shared<TextNodeList>(std::move(own));
    };
    const GameWorld* world = nullptr;
    float fastest = 0.0f;
    float limit = 0.0f;
    playEdited(
        "UNDERGROUND/T1U1.3DG", flung, [](const LoadedLevel& level) { return randomScript(level, 84, 200); }, true,
        [&](int t) {
            limit = state_ranges::speedLimit(world->velocityBound);
            for (const ActorState& actor : world->actors) {
                EXPECT_TRUE(state_ranges::speedInRange(actor.currentSpeed, world->velocityBound)) << actor.currentSpeed;
                fastest = std::max(fastest, actor.currentSpeed);
            }
            return t % 40 == 0;
        },
        [&](GameWorld& w) { world = &w; });
    EXPECT_GT(limit, 0.0f);
    EXPECT_EQ(fastest, limit);
}

} // namespace
} // namespace kavel::mid_game_test
