// The first level's frames written by SDL's disk driver: the player fires the Cannon and the shot
// is heard, while every frame drains the world's events.

#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"
#include "world/records/world_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

// Root mean square of the float samples between two byte offsets of the output.
double loudness(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    // The caller may pass an end beyond the file, so it is cut to the data. A start at or past the
    // end then leaves nothing to sum, and the result is 0 instead of a division by zero.
    to = std::min(to, bytes.size());
    double sum = 0.0;
    size_t count = 0;
    for (size_t at = from; at + 4 <= to; at += 4) {
        float sample = 0.0f;
        std::memcpy(&sample, bytes.data() + at, 4);
        sum += static_cast<double>(sample) * sample;
        ++count;
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

uint64_t callbacks(AudioEngine& engine) {
    AudioStats stats;
    return engine.statistics(stats).callbacks;
}

TEST(DiskOutput, TheCannonShotIsHeard) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kavel-game-audio-" + std::to_string(::getpid()) + ".raw")).string();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);

    auto level = std::make_unique<test::AudioLevel>();
    ASSERT_NO_FATAL_FAILURE(level->load());
    auto audio = std::make_unique<GameAudio>();
    std::string error;
    // The driver, file and delay variables have to be set before this call, because SDL reads them
    // while it starts audio and opens the device.
    ASSERT_TRUE(audio->engine.open(AudioFormat{}, error)) << error;
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(*audio));

    GameWorld& world = level->world;
    ActorState& hero = level->player();
    // The size stands for "not found", so the ASSERT_LT after the loop fails when no weapon
    // matches.
    size_t cannon = hero.weapons.size();
    for (size_t i = 0; i < hero.weapons.size(); ++i) {
        if (toLower(hero.weapons[i].weaponClass) == "cannon") {
            cannon = i;
        }
    }
    ASSERT_LT(cannon, hero.weapons.size());
    ASSERT_TRUE(world.selectWeapon(static_cast<uint32_t>(cannon)));
    const std::shared_ptr<const AudioClip> shot = audio->weaponSounds.at("cannon").fire;
    ASSERT_TRUE(shot);

    // The tick fills the world's events and update() has to empty them within the same frame. The
    // short sleep gives the audio thread real time to run callbacks; world time moves 1/60 s
    // however long the sleep takes.
    const auto frame = [&](bool fire) {
        WorldInput input;
        input.fire = fire;
        world.tick(1.0f / 60.0f, input);
        audio->update(world, level->content, {});
        EXPECT_TRUE(world.events.empty());
        audio->playDueVoices();
        audio->updateMusic();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    for (int i = 0; i < 30; ++i) {
        frame(false);
    }
    // Callback counts serve as positions in the output: a count times the bytes of a block is the
    // offset where that stretch begins.
    const uint64_t beforeShot = callbacks(audio->engine);
    bool heard = false;
    for (int i = 0; i < 30; ++i) {
        frame(true);
        // Checked after every frame, since a voice may have ended by the time the loop is over.
        heard = heard || std::any_of(audio->engine.mixer.voices.begin(), audio->engine.mixer.voices.end(),
                                     [&](const AudioVoice& v) { return v.active && v.clip == shot; });
    }
    EXPECT_TRUE(heard);
    const uint64_t afterShot = callbacks(audio->engine);
    for (int i = 0; i < 30; ++i) {
        frame(false);
    }
    // Closed before reading, so that the driver has stopped writing the file.
    audio->engine.close();

    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(file.c_str());
    // Two channels of 4-byte floats: 8 bytes for each frame of a block.
    const size_t block = static_cast<size_t>(kDeviceBlockFrames) * 2 * 4;
    ASSERT_GT(bytes.size(), afterShot * block);
    const double idle = loudness(bytes, 0, beforeShot * block);
    // The window reaches four blocks past the last count, and loudness() cuts it at the end of the
    // file.
    const double firing = loudness(bytes, beforeShot * block, afterShot * block + 4 * block);
    // The fixed floor keeps the comparison with idle from passing on two nearly silent stretches.
    EXPECT_GT(firing, 0.001);
    EXPECT_GT(firing, idle);
}

} // namespace
} // namespace kavel
