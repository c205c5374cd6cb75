#pragma once

// A world loaded from content written with ContentSetBuilder over a small empty map, with body
// banks served from memory: the fixture of the spawning, effect, CREATE and generator tests.

#include "content/content_loading.h"
#include "content/level.h"
#include "world/game_world.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {

struct WorldFixture {
    ContentSetBuilder set;
    SceneContent content;
    Level level;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
    std::map<std::string, std::vector<uint8_t>> banks; // body banks by resource path

    WorldFixture() {
        level.width = 20;
        level.height = 20;
        set.addClass("THING", "Hero");
    }

    // The player class as a sturdy vehicle that enemies cannot destroy during a test's play.
    void sturdyPlayerClass() {
        const auto assign = [](const char* name, const char* value) { return textAssign(name, {value}); };
        set.commonClassFiles["THING"].classes.front().statements = {
            assign("behaviour", "player"), assign("Bounding-box-size", "24"), assign("managed", "yes"),
            textBlock("Energy", {}, {assign("Initial", "100000"), assign("Max", "100000")})};
    }

    // The player stands at (x, y); call once, before load.
    void addPlayer(float x = 300.0f, float y = 300.0f) { set.addObject("Hero", x, y, "player"); }

    bool readContent(std::string& error) { return loadSceneContent(set.reader(), set.levelPath, content, error); }

    void serveBanks() {
        world->resourceReader = [this](const std::string& path, std::vector<uint8_t>& bytes) {
            const auto found = banks.find(path);
            if (found == banks.end()) {
                return false;
            }
            bytes = found->second;
            return true;
        };
    }

    // Reads the content and loads the world; false with the reason in `error`.
    bool load(std::string& error) {
        if (!readContent(error)) {
            return false;
        }
        serveBanks();
        return world->load(content, level, error, 1);
    }

    void loadOrFail() {
        std::string error;
        ASSERT_TRUE(load(error)) << error;
    }

    uint32_t classIndex(const std::string& name) const {
        for (const ContentClass& cls : content.classes) {
            if (cls.name == name) {
                return static_cast<uint32_t>(&cls - content.classes.data());
            }
        }
        ADD_FAILURE() << "no class " << name;
        return 0;
    }
};

// A bank of `count` sequences of `steps` steps each lasting `duration` × 14 ms; every step of
// sequence `soundSequence` (1-based) starts sound 7.
inline std::vector<uint8_t> writeBodyBank(uint32_t count, uint32_t steps = 2, uint32_t duration = 2,
                                          uint32_t soundSequence = 0) {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(1, 1, {0}));
    for (uint32_t s = 1; s <= count; ++s) {
        GafSequence sequence;
        for (uint32_t i = 0; i < steps; ++i) {
            GafSubframe step = gafStep(0, duration, s == soundSequence ? 7 : 0);
            if (s == soundSequence) {
                step.flags |= 1;
            }
            sequence.steps.push_back(step);
        }
        bank.sequences.push_back(sequence);
    }
    const ByteVector bytes = writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace kavel
