#pragma once

// A small open level for the AI drives: the player, an enemy tank class, a wandering drone class
// and a spider class written with ContentSetBuilder, and a loop that steps the drives the way the
// tick does (graph flush, clock, then each actor with a behaviour).

#include "world/interactions/world_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace kavel {

inline TextNode aiSet(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }
inline TextNode aiBlock(std::string name, std::vector<TextNode> children) {
    return textBlock(std::move(name), {}, std::move(children));
}
inline TextNode aiType(std::string word, std::vector<TextNode> children) {
    return textBlock("type", {std::move(word)}, std::move(children));
}
inline TextNode aiAdd(std::string word, std::vector<TextNode> children) {
    return textBlock("add", {std::move(word)}, std::move(children));
}

inline constexpr float kAiStep = 1.0f / 60.0f;

struct AIWorld : WorldFixture {
    AIWorld() {
        level.width = 40;
        level.height = 60;
        // Floor everywhere, nothing above it: every cell is ground and every line is clear.
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        level.cellEdgeMasks.assign(static_cast<size_t>(level.width * level.height), 255); // plain ground

        set.addClass("AMMO", "Shell")
            .statements = {aiSet("managed", "yes"), aiType("ammo", {aiSet("Damage", "1")}), aiSet("Speed-max", "45"),
                           aiBlock("Thrust", {aiSet("Initial", "45")}), aiSet("Life-time", "1500"),
                           aiSet("Bounding-box-size", "4")};
        set.addClass("WEAPON", "Gun").statements = {
            aiType("weapon", {aiSet("Ammo", "Shell"), aiSet("Delay", "500"), aiSet("Fire-Range", "450")})};
    }

    // An enemy vehicle class of the kind named by its sub-type.
    ContentClassSpec& addVehicle(const std::string& name, const std::string& subType, const std::string& behaviour,
                                 const std::string& minDistance, std::vector<TextNode> more = {}) {
        ContentClassSpec& cls = set.addClass("THING", name);
        cls.statements = {aiSet("Sub-type", subType),
                          aiSet("managed", "yes"),
                          aiSet("behaviour", behaviour),
                          aiType("seeker", {aiSet("Target", "Hero"), aiSet("Scan-Delay", "100"),
                                            aiSet("Sensor-Range", "700"), aiSet("Min-distance", minDistance)}),
                          aiBlock("Energy", {aiSet("Initial", "60"), aiSet("Min", "0"), aiSet("Max", "60")}),
                          aiBlock("Thrust", {aiSet("Initial", "0"), aiSet("Min", "-6"), aiSet("Max", "20")}),
                          aiBlock("Weight", {aiSet("Initial", "2")}),
                          aiSet("Speed-max", "20"),
                          aiSet("Acceleration-step", "1"),
                          aiSet("Decceleration-step", "0.5"),
                          aiSet("Turn-timeout", "30"),
                          aiSet("Can-turn-on-place", "yes"),
                          aiSet("Bounding-box-size", "20"),
                          aiAdd("weapon", {aiSet("Name", "Gun")}),
                          aiAdd("ammo", {aiSet("Name", "Shell"), aiSet("Count", "100"), aiSet("Max", "100")})};
        cls.statements.insert(cls.statements.end(), more.begin(), more.end());
        return cls;
    }

    // One step as the tick takes it, for every living actor with a behaviour; true when any locked on.
    bool step() {
        world->flushDirtyActors();
        world->clockMs += static_cast<double>(kAiStep * 1000.0f);
        bool lock = false;
        for (uint64_t a = 0; a < world->actors.size(); ++a) {
            if (a != world->player && world->actors[a].alive && world->actors[a].hasBehaviour) {
                lock = world->advanceActorAI(a, kAiStep) || lock;
            }
        }
        return lock;
    }

    ContentPosition& position(uint64_t actor) { return content.objects[actor].position; }
};

} // namespace kavel
