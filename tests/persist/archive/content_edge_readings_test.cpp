// Content at the edges of what the reader takes (the lowest float, below 0, 0, the largest float)
// enters the world within the ranges a checkpoint keeps: a world of such content plays a moment,
// and every capture of it saves, reads back and restores into a fresh load of the same content.

#include "persist/archive/stored_records.h"
#include "world/records/state_ranges.h"
#include "world/rules/fire_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;
const char* const kEdges[] = {"-3.4028235e38", "-5", "0", "3.4028235e38"};

// The player fires shells that blink and leave a trail of puffs; a drone (object 2) launches a
// spark (object 3) at its load; a barrel's (object 1) explosion is set off by hand. `property` (one
// of those the table names) takes `value`, every other its plain default.
struct EdgeWorld : FireFixture {
    EdgeWorld(const std::string& property, const std::string& value) : FireFixture({{"Gun", "Shell", {}}}, 50) {
        std::map<std::string, std::string> v = {
            {"Damage-zone", "20"},   {"Speed", "7"},      {"Speed-max", "9"},   {"on Initial", "30"},
            {"on Min", "20"},        {"on Max", "40"},    {"off Initial", "0"}, {"off Min", "20"},
            {"off Max", "40"},       {"Trail-step", "4"}, {"Repeat-timeout", "50"}};
        EXPECT_EQ(v.count(property), 1u) << property;
        v[property] = value;
        banks["COMMON/DATA/FX/BOOM.GAF"] = writeBodyBank(1, 10, 2);
        // A shell's carrier lives while its looping body plays.
        banks["COMMON/DATA/OBJECT/AMMO/SHELL.GAF"] = loopingBank();
        set.addClass("FX", "Boom").statements = {textBlock("type", {"fx"}, {}), kv("gaf-name", "FX\\BOOM.GAF"),
                                                 kv("gaf-index", "1")};
        set.addClass("THING", "Barrel").statements = {textBlock(
            "type", {"explosion"}, {kv("Boom-fx", "Boom"), kv("Damage", "10"), kv("Damage-zone", v["Damage-zone"])})};
        set.addClass("FX", "Red-Spark").statements = {kv("behaviour", "straight"), kv("Launched", "true"),
                                                  kv("Use-inertia", "true"),
                                                  textBlock("Thrust", {}, {kv("Initial", "3")})};
        set.addClass("THING", "Drone").statements = {
            kv("Speed-max", v["Speed-max"]),
            textBlock("create", {}, {kv("Name", "Red-Spark"), kv("Set-speed", "yes"), kv("Speed", v["Speed"])})};
        set.addClass("FX", "Puff").statements = {kv("behaviour", "fixed"), textBlock("type", {"fx"}, {})};
        ammo("Shell", {kv("Damage", "1")},
             {kv("gaf-name", "OBJECT/AMMO/SHELL.GAF"), kv("gaf-index", "1"),
              textBlock("Random-on-timeout", {},
                        {kv("Initial", v["on Initial"]), kv("Min", v["on Min"]), kv("Max", v["on Max"])}),
              textBlock("Random-off-timeout", {},
                        {kv("Initial", v["off Initial"]), kv("Min", v["off Min"]), kv("Max", v["off Max"])}),
              textBlock("create", {}, {kv("Name", "Puff"), kv("Trail-step", v["Trail-step"]),
                                       kv("Repeat-timeout", v["Repeat-timeout"])})});
        set.addObject("Barrel", 640, 320);
        set.addObject("Drone", 400, 300);
        ready();
        world->setEnemyAIEnabled(false);
    }
};

struct Edge {
    const char* property;
    // Where the reading lands in the world, for the report of a failure.
    std::function<std::string(const GameWorld&)> landed;
};

std::string shotPhases(const GameWorld& w) {
    std::string text;
    for (const Projectile& p : w.projectiles) {
        text += " shown " + std::to_string(p.shownTimerMs) + " hidden " + std::to_string(p.hiddenTimerMs);
    }
    return text;
}

TEST(ContentEdgeReadings, EveryCaptureOfAWorldOfEdgeContentSavesAndRestores) {
    const Edge edges[] = {
        {"Damage-zone",
         [](const GameWorld& w) {
             std::string text;
             for (const ActorState& a : w.actors) {
                 text += a.explosion.exploding ? " zone " + std::to_string(a.explosion.damageRadius) : "";
             }
             return text;
         }},
        {"Speed", [](const GameWorld& w) { return "top speed " + std::to_string(w.actors.at(3).speedMax); }},
        {"Speed-max", [](const GameWorld& w) { return "top speed " + std::to_string(w.actors.at(2).speedMax); }},
        {"on Initial", shotPhases},
        {"on Min", shotPhases},
        {"on Max", shotPhases},
        {"off Initial", shotPhases},
        {"off Min", shotPhases},
        {"off Max", shotPhases},
        {"Trail-step",
         [](const GameWorld& w) {
             std::string text;
             for (const Projectile& p : w.projectiles) {
                 for (const ProjectileCreateEntry& e : p.createEntries) {
                     text += " step " + std::to_string(e.trailStep);
                 }
             }
             return text;
         }},
        {"Repeat-timeout",
         [](const GameWorld& w) {
             std::string text;
             for (const Projectile& p : w.projectiles) {
                 for (const ProjectileCreateEntry& e : p.createEntries) {
                     text += " repeat " + std::to_string(e.repeatMs);
                 }
             }
             return text;
         }},
    };
    for (const Edge& edge : edges) {
        for (const char* value : kEdges) {
            SCOPED_TRACE(std::string(edge.property) + " = " + value);
            EdgeWorld f(edge.property, value);
            ASSERT_EQ(f.content.classes[f.content.objects.at(3).classIndex].name, "Red-Spark");
            f.world->spawnExplosionFx(ContentObject(f.content.objects.at(1)), std::nullopt, 0.0f, false, std::nullopt);
            size_t shotsCaptured = 0;
            for (int tick = 1; tick <= 36; ++tick) {
                if (tick <= 24) {
                    f.fire();
                }
                // The shots fly as the tick flies those in view.
                f.flyStep(kStep);
                f.world->tick(kStep, WorldInput{});
                if (tick % 18 != 0) {
                    continue;
                }
                shotsCaptured += static_cast<size_t>(std::count_if(f.world->projectiles.begin(), f.world->projectiles.end(),
                                                                   [](const Projectile& p) { return p.live; }));
                SCOPED_TRACE("tick " + std::to_string(tick) + ":" + edge.landed(*f.world));
                std::vector<uint8_t> bytes;
                std::string error;
                ASSERT_TRUE(encodeWorldCheckpoint(f.world->captureCheckpoint(), bytes, error)) << error;
                WorldCheckpoint back;
                ASSERT_TRUE(decodeWorldCheckpoint(bytes, kSaveFormatVersion, back, error)) << error;
                EdgeWorld fresh(edge.property, value);
                EXPECT_TRUE(fresh.world->restoreCheckpoint(back, error)) << error;
            }
            // The moments the captures hold: shells in flight, the spark launched, the blast set off.
            EXPECT_GE(shotsCaptured, 1u);
            EXPECT_TRUE(f.world->actors.at(3).hasVelocity);
        }
    }
}

} // namespace
} // namespace kavel
