#pragma once

// The game audio over the sample world: a loaded level with its world, a reader that counts what it
// reads, an engine opened on SDL's dummy driver and held still, and a clock the test moves.

#include "../audio_test_support.h"
#include "audio/game/game_audio.h"
#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"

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
        ASSERT_TRUE(store.open((sampleWorldDir() / "tree").string())) << store.error;
        contentReader = [this](const std::string& path, std::vector<uint8_t>& out) { return store.read(path, out); };
        const std::string base = levelPath.substr(0, levelPath.rfind('.'));
        std::vector<uint8_t> map, placements, text;
        ASSERT_TRUE(store.read(levelPath, map) && store.read(base + ".3DI", placements) &&
                    store.read(base + ".3DX", text));
        ASSERT_TRUE(loadLevelMap(map, level));
        ASSERT_TRUE(loadTerrainMetadata(placements, text, level));
        NativeTileSections tiles;
        std::string error;
        ASSERT_TRUE(loadNativeTiles(placements, text, tiles, error)) << error;
        ASSERT_TRUE(loadAnimatedTerrain(tiles, levelPath, contentReader, error)) << error;
        ASSERT_TRUE(loadSceneContent(contentReader, levelPath, content, error)) << error;
        world.nativeTiles = std::move(tiles);
        world.resourceReader = contentReader;
        ASSERT_TRUE(world.load(content, level, error, 1)) << error;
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
