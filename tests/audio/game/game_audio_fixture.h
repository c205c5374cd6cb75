#pragma once

// The game audio over the sample world: a loaded level with its world, a reader that counts what it
// reads, an engine opened on SDL's dummy driver and held still, and a clock the test moves.

#include "../audio_test_support.h"
#include "audio/game/game_audio.h"
#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel::test {

struct AudioLevel {
    ResourceStore store;
    ContentFileReader contentReader;
    Level level;
    SceneContent content;
    GameWorld world;
    std::vector<std::string> reads; // every name the counting reader was asked for

    void load(const std::string& levelPath = "UNDERGROUND/T1U1.3DG") {
        ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << store.error;
        contentReader = sample_levels::storeReader(store);
        std::string error;
        ASSERT_TRUE(sample_levels::loadLevelInto(contentReader, levelPath, level, content, world, error)) << error;
    }

    AudioResourceReader countingReader() {
        return [this](const std::string& name, std::vector<uint8_t>& bytes) {
            reads.push_back(name);
            return store.read(name, bytes);
        };
    }

    void loadSounds(GameAudio& audio, const std::string& language = "ENGLISH") {
        std::string error;
        ASSERT_TRUE(audio.loadSoundBank(content, countingReader(), language, error,
                                        world.nativeTiles ? &*world.nativeTiles : nullptr, ""));
        EXPECT_TRUE(error.empty());
    }

    // The first object of that sub-type.
    uint64_t find(const std::string& subType) const {
        for (const ContentObject& object : content.objects) {
            if (objectSubType(object) == subType) {
                return object.index;
            }
        }
        return kNoIndex;
    }

    ActorState& player() { return world.actors[world.player]; }
};

// The engine opened on the dummy driver and paused: what plays stays where it is until the test
// mixes a block itself.
inline void openStill(AudioEngine& engine) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(engine.open(AudioFormat{}, error)) << error;
    SDL_PauseAudioDevice(engine.device, 1);
}

// Mixes frames on the calling thread, as the device would.
inline void mixFrames(AudioEngine& engine, int frames) {
    std::vector<uint8_t> out(static_cast<size_t>(frames) * engine.format.channels * engine.format.bits / 8);
    AudioEngine::mixCallback(&engine, out.data(), static_cast<int>(out.size()));
}

// The clip channel c (1..16) plays, or null.
inline const AudioClip* onChannel(const AudioEngine& engine, int channel) {
    const AudioVoice& voice = engine.mixer.voices[static_cast<size_t>(channel - 1)];
    return voice.active && !voice.fadingOut ? voice.clip.get() : nullptr;
}

// Every clip that plays on any voice.
inline std::vector<const AudioClip*> playingClips(const AudioEngine& engine) {
    std::vector<const AudioClip*> out;
    for (const AudioVoice& voice : engine.mixer.voices) {
        if (voice.active && !voice.fadingOut) {
            out.push_back(voice.clip.get());
        }
    }
    return out;
}

inline const AudioVoice* voiceOf(const AudioEngine& engine, uint64_t handle) {
    for (const AudioVoice& voice : engine.mixer.voices) {
        if (voice.active && voice.handle == handle) {
            return &voice;
        }
    }
    return nullptr;
}

// A clock the test moves; starts away from 0, which the idle voices read as "never".
struct FakeTicks {
    std::shared_ptr<uint64_t> now = std::make_shared<uint64_t>(100000);
    void attach(GameAudio& audio) const {
        audio.ticks = [now = now] { return *now; };
    }
    void advance(uint64_t ms) const { *now += ms; }
};

} // namespace kavel::test
