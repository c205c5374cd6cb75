#pragma once

// A scene over content written with ContentSetBuilder and GAF banks served from memory, with one
// actor per object for the animation steps.

#include "content/content_loading.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {

// `count` sequences of `steps` one-picture steps lasting `duration` × 14 ms, looping.
inline GafAnimation makeBank(uint32_t count, uint32_t steps = 2, uint32_t duration = 2,
                             uint32_t flags = kGafSequenceLoop) {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(1, 1, {0x1234}));
    for (uint32_t s = 0; s < count; ++s) {
        GafSequence sequence;
        sequence.flags = flags;
        sequence.loopTarget = 1;
        for (uint32_t i = 0; i < steps; ++i) {
            sequence.steps.push_back(gafStep(0, duration));
        }
        bank.sequences.push_back(sequence);
    }
    return bank;
}

inline std::vector<uint8_t> bankBytes(const GafAnimation& bank) {
    const ByteVector bytes = writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A step that starts sound `sound` (looping when loop is set).
inline GafSubframe soundStep(uint32_t sound, uint32_t duration, bool loop = false) {
    GafSubframe step = gafStep(0, duration, sound);
    if (loop) {
        step.flags |= kGafStepLoop;
    }
    return step;
}

struct SceneFixture {
    ContentSetBuilder set;
    SceneContent content;
    SceneRenderer scene;
    std::map<std::string, std::vector<uint8_t>> files; // GAF banks by normalised path
    std::map<std::string, int> reads;                  // reads by normalised path
    std::vector<ActorState> actors;

    SceneFixture() { servePath(kTimeWarpBankPath, makeBank(1)); }

    // A class of `category` with a type word and a body reference; more statements may follow.
    ContentClassSpec& addClass(const std::string& name, const std::string& subType, const std::string& gaf = {},
                               int32_t index = 1, std::vector<TextNode> more = {}) {
        ContentClassSpec& cls = set.addClass("THING", name);
        cls.statements.push_back(textAssign("Sub-type", {subType}));
        if (!gaf.empty()) {
            cls.statements.push_back(textAssign("gaf-name", {gaf}));
            cls.statements.push_back(textAssign("gaf-index", {std::to_string(index)}));
        }
        for (TextNode& node : more) {
            cls.statements.push_back(std::move(node));
        }
        return cls;
    }

    // The data path content gives a class file's "gaf-name".
    static std::string dataPath(const std::string& gaf) { return normalizeResourcePath("common/data/" + gaf); }

    void serve(const std::string& gaf, const GafAnimation& bank) { files[dataPath(gaf)] = bankBytes(bank); }
    void servePath(const std::string& path, const GafAnimation& bank) {
        files[normalizeResourcePath(path)] = bankBytes(bank);
    }

    ContentFileReader reader() {
        return [this](const std::string& path, std::vector<uint8_t>& out) {
            const std::string key = normalizeResourcePath(path);
            ++reads[key];
            const auto found = files.find(key);
            if (found == files.end()) {
                return false;
            }
            out = found->second;
            return true;
        };
    }

    void readContent() {
        std::string error;
        if (!loadSceneContent(set.reader(), set.levelPath, content, error)) {
            throw std::runtime_error("content did not load: " + error);
        }
        actors.assign(content.objects.size(), ActorState{});
        for (ActorState& actor : actors) {
            actor.visible = true;
        }
    }

    // Reads the content and loads the scene; false with the reason in `error`.
    bool load(std::string& error) {
        readContent();
        return scene.load(content, reader(), error);
    }

    void loadOrFail() {
        std::string error;
        ASSERT_TRUE(load(error)) << error;
    }

    // The channels of an object: shadow first, then body.
    std::vector<SceneRenderer::Channel*> channelsOf(uint64_t owner) {
        std::vector<SceneRenderer::Channel*> out;
        for (SceneRenderer::Channel& channel : scene.channels) {
            if (channel.owner == owner) {
                out.push_back(&channel);
            }
        }
        return out;
    }

    SceneRenderer::Channel& body(uint64_t owner) {
        for (SceneRenderer::Channel& channel : scene.channels) {
            if (channel.owner == owner && channel.detached == 0 && channel.secondary == 0) {
                return channel;
            }
        }
        throw std::runtime_error("no body channel");
    }
};

} // namespace kavel
