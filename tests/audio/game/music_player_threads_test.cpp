// The music loader opening real track files while the main thread requests tracks,
// switches the music off and on and destroys the player, with the device's own thread mixing.

#include "audio/game/game_audio.h"
#include "music_support.h"
#include "process_threads.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace kavel {
namespace {

// Real track files, written as the import writes them, each a second of quiet noise.
struct Tracks {
    test::TempDir dir;
    std::string folder() const { return dir.path.string(); }
    Tracks() {
        for (const char* name : {"track02.wav", "track03.wav", "track04.wav"}) {
            dir.write(name, writeWav(test::pcm16(22050, 2, 22050, [](uint64_t f, int c) {
                return 0.1 * test::noise(f, c);
            })));
        }
    }
};

TEST(MusicThreads, TheLoaderRacesTheMainThread) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const size_t idle = test::baselineThreadCount();
    AudioEngine engine;
    std::string error;
    ASSERT_TRUE(engine.open(AudioFormat{}, error)) << error;
    const Tracks tracks;
    for (int round = 0; round < 4; ++round) {
        auto player = std::make_unique<MusicPlayer>(&engine);
        ASSERT_TRUE(player->startCdPlaylist(tracks.folder(), error, static_cast<uint64_t>(round % 2))) << error;
        const uint64_t size = player->playlist.size();
        for (int i = 0; i < 40; ++i) {
            player->requestTrack(static_cast<uint64_t>(i) % size,
                                 i % 3 == 0 ? kMusicRequestPlayNow : kMusicRequestQueueNext);
            player->update();
            if (i % 5 == 0) {
                player->setOptionEnabled(false);
                player->update();
                player->setOptionEnabled(true);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 4)));
        }
        EXPECT_TRUE(player->takeMessages().empty());
        // Destroyed with a load likely in flight.
        player->requestTrack(0, kMusicRequestPlayNow);
        player.reset();
    }
    engine.close();
    EXPECT_LE(test::threadCountSettledAt(idle), idle);
}

// Each round's loader, track streams and device are joined by the time the game audio is gone.
TEST(MusicThreads, TheGameAudioStopsItsLoaderBeforeTheDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Tracks tracks;
    const size_t idle = test::baselineThreadCount();
    for (int round = 0; round < 3; ++round) {
        auto audio = std::make_unique<GameAudio>();
        std::string error;
        ASSERT_TRUE(audio->engine.open(AudioFormat{}, error)) << error;
        ASSERT_TRUE(audio->playCdPlaylist(tracks.folder(), error)) << error;
        for (int i = 0; i < 10; ++i) {
            audio->updateMusic();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        audio->music.setSessionEnabled(false);
        audio->music.setSessionEnabled(true);
        audio.reset();
        EXPECT_LE(test::threadCountSettledAt(idle), idle) << round;
    }
}

} // namespace
} // namespace kavel
