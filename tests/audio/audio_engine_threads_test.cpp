// The engine under SDL's dummy driver: the main thread starts, re-levels and stops voices and
// streamed music while the audio thread mixes. Every clip records where it died.

#include "audio/audio_engine.h"
#include "audio/wav_stream.h"
#include "audio_test_support.h"
#include "writers/wav_writer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace kavel {
namespace {

using namespace std::chrono_literals;

// The log remembers the thread that creates it, so it must be built on the main thread. The
// counters are atomic because a deleter could run on the audio thread, which is the very case to
// be detected.
struct DeathLog {
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> deaths{0};
    std::atomic<int> offMainThread{0};
    std::atomic<int> underDeviceLock{0};
};

// Another thread must be able to take the device lock at once while a clip dies.
bool deviceLockIsFree(uint32_t device) {
    // Device 0 means that the engine is closed, so there is no lock to test.
    if (device == 0) {
        return true;
    }
    // A probe that is still blocked after the wait outlives this function, so it shares ownership
    // of the promise. It has to be a separate thread because SDL lets the thread that holds the
    // device lock take it again.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> taken = done->get_future();
    std::thread probe([device, done] {
        SDL_LockAudioDevice(device);
        SDL_UnlockAudioDevice(device);
        done->set_value();
    });
    const bool free = taken.wait_for(2s) == std::future_status::ready;
    if (free) {
        probe.join();
    } else {
        probe.detach(); // it finishes once the lock is released
    }
    return free;
}

std::shared_ptr<const AudioClip> tracked(std::shared_ptr<const AudioClip> made, const AudioEngine& engine,
                                         DeathLog& log) {
    // The copy gives each call its own object and deleter, so deaths can be compared with the
    // number made even when many come from one source clip. The deleter keeps references, so
    // engine and log must outlive the last owner.
    auto* copy = new AudioClip(*made);
    return std::shared_ptr<const AudioClip>(copy, [&engine, &log](const AudioClip* clip) {
        if (std::this_thread::get_id() != log.mainThread) {
            ++log.offMainThread;
        }
        if (!deviceLockIsFree(engine.device)) {
            ++log.underDeviceLock;
        }
        ++log.deaths;
        delete clip;
    });
}

TEST(AudioEngineThreads, MainThreadDrivesVoicesAndMusicWhileTheDeviceMixes) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempDir dir;
    const std::string musicPath = dir.write("music.wav", writeWav(test::pcm16(44100, 2, 90000, test::noise)));
    // The log stands outside the engine's block because destroying the engine can still release
    // clips that report to it.
    DeathLog log;
    int made = 0;
    {
        AudioEngine engine;
        std::string error;
        ASSERT_TRUE(engine.open({48000, 32, 2}, error)) << error;
        engine.setMixSettings({.balancedMix = true, .resampling = true});
        const auto shortClip = test::clip16(22050, 1, 2000, test::noise);
        const auto loopClip = test::clip16(11025, 2, 3000, test::noise);
        std::vector<uint64_t> handles;
        for (int round = 0; round < 60; ++round) {
            const auto a = tracked(shortClip, engine, log);
            const auto b = tracked(loopClip, engine, log);
            made += 2;
            handles.push_back(engine.playClip(a, round % 7, 0.8f, (round % 5) * 0.2f - 0.4f, false, true, round % 7));
            // The legacy levels are integers: the pan runs from -15000 in round 0 to 14500 in
            // round 59.
            handles.push_back(engine.play(b, 0xffffu, round % 9, 40000, round * 500 - 15000, true, round % 3 != 0,
                                          round % 6));
            engine.setVoiceLevels(handles.back(), 30000, -2000);
            engine.setChannelLevels(1 + round % 16, 20000, 1000);
            if (round % 4 == 0) {
                std::string streamError;
                // A new stream is opened for each start, so no two music clips share a read
                // position.
                auto stream = openMusicWav(musicPath, streamError);
                ASSERT_TRUE(stream) << streamError;
                engine.playMusicNow(tracked(makeStreamedClip(std::move(stream)), engine, log), 0.7f, true);
                ++made;
            }
            if (round % 6 == 3) {
                engine.queueNextMusic(tracked(loopClip, engine, log), 0.5f);
                engine.playLoopingTheme(tracked(shortClip, engine, log), 0.4f);
                made += 2;
            }
            if (round % 10 == 9) {
                engine.stopAllVoices(handles.back());
                engine.stopMusic();
                // Rounds 9, 29 and 49 pause and switch to the plain mix; rounds 19, 39 and 59 undo
                // both, so the loop ends unpaused.
                engine.setPaused(round % 20 == 9);
                engine.setMixSettings({.balancedMix = round % 20 != 9, .resampling = true});
            }
            // The handle from the middle of the list may belong to a voice that has ended or been
            // replaced, so stopping must cope with stale handles.
            engine.stopVoice(handles[handles.size() / 2]);
            engine.stopChannels(1u << (round % 16));
            engine.setMasterVolume(0.9f);
            engine.setMusicHeld(round % 8 == 5);
            // Tails end on the audio thread but keep their clips until this call, which lets the
            // last reference go on the main thread.
            engine.releaseFinishedTails();
            AudioStats stats;
            engine.statistics(stats);
            (void)engine.voicePositionMs(handles.front());
            (void)engine.isChannelBusy(1);
            (void)engine.musicStatus();
            std::this_thread::sleep_for(2ms);
        }
        AudioStats stats;
        engine.statistics(stats);
        EXPECT_GT(stats.callbacks, 5u);
        // Two voice starts in each of 60 rounds make 120; the music starts are not counted as
        // requests.
        EXPECT_EQ(stats.requests, 120u);
    }
    // The sum is 120 voice clips, 15 streams and 20 queued or theme clips, 155 in all, checked
    // once the engine is gone.
    EXPECT_EQ(log.deaths.load(), made) << "every clip was released";
    EXPECT_EQ(log.offMainThread.load(), 0) << "clips die on the main thread";
    EXPECT_EQ(log.underDeviceLock.load(), 0) << "and never under the device lock";
}

} // namespace
} // namespace kavel
