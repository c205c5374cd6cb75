// The music player over a closed engine, whose blocks the test mixes itself: playlists, switches,
// the surprise override and the loader's generations.

#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"
#include "music_support.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

using test::FakeMusic;
using test::settle;
using test::TempDir;

// Exercises the path of a music request: the player hands it to a loader, settle calls update
// until nothing is awaited, and the finished clip lands in the mixer's musicCurrent or musicNext.
// No test here opens the engine, so playback moves only when a test mixes a block, and positions
// and transitions can be checked exactly. After a transition, update has to run before trackIndex
// and the next queued track are looked at, because the mixer alone changes neither. The player
// holds a pointer to the engine and a loader bound to the fake, so it is declared last and
// destroyed first.
struct MusicTest : ::testing::Test {
    AudioEngine engine;
    FakeMusic fake;
    std::unique_ptr<MusicPlayer> player = std::make_unique<MusicPlayer>(&engine, fake.loader());

    const AudioClip* current() const { return engine.mixer.musicCurrent.active ? engine.mixer.musicCurrent.clip.get() : nullptr; }
    const AudioClip* next() const { return engine.mixer.musicNext.active ? engine.mixer.musicNext.clip.get() : nullptr; }
    // A loop voice that is fading out counts as gone, so this turns null as soon as an override is
    // lifted, even if its tail is still being mixed.
    const AudioClip* looping() const {
        return engine.mixer.musicLoop.active && !engine.mixer.musicLoop.fadingOut ? engine.mixer.musicLoop.clip.get()
                                                                                 : nullptr;
    }
    // The fake creates a clip on first request and keeps it, so the test and the loader get the
    // same object whichever asks first, and comparing raw pointers is enough to identify a track.
    const AudioClip* track(const char* name) { return fake.clipFor(name).get(); }
    // Mixes until the engine moves to the queued track.
    bool mixToNextTrack() {
        const uint64_t before = engine.musicStatus().transitions;
        // The bound ends the loop when nothing is queued and no transition can come: 200 blocks of
        // 512 are 102400 frames, against 4800 in a fake clip.
        for (int i = 0; i < 200 && engine.musicStatus().transitions == before; ++i) {
            test::mixFrames(engine, 512);
        }
        return engine.musicStatus().transitions != before;
    }
};

TEST_F(MusicTest, PlaylistRunsFromTrack02ToTheFirstGap) {
    TempDir dir;
    const std::string folder = test::trackFolder(dir, {"track02.wav", "track03.wav", "track05.wav"}).string();
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(folder, error, 0)) << error;
    EXPECT_EQ(error, "");
    // track04.wav is absent, so the list stops at track03.wav and track05.wav is left out: two
    // entries from three files.
    ASSERT_EQ(player->playlist.size(), 2u);
    EXPECT_EQ(player->mode, kMusicCdPlaylist);
    // Checked before settle: the starting track is opened inside startCdPlaylist itself, and just
    // the one after it goes through the loader.
    EXPECT_EQ(current(), track("track02.wav"));
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(next(), track("track03.wav"));

    // Each transition advances the index and prefetches the one after, wrapping.
    ASSERT_TRUE(mixToNextTrack());
    // The mixer has already switched clips; update notices the new transition count, moves
    // trackIndex from 0 to 1 and requests the follower. With two tracks, the one after index 1 is
    // index 0 again, hence track02.wav below.
    player->update();
    EXPECT_EQ(player->trackIndex, 1u);
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(current(), track("track03.wav"));
    EXPECT_EQ(next(), track("track02.wav"));

    struct Failure {
        std::string folder;
        std::optional<uint64_t> start;
        std::string error;
    };
    // With two tracks the valid start indexes are 0 and 1, so 2 is the first one refused. Both
    // failures have to be found before the running playlist is touched, which the checks after the
    // loop confirm.
    for (const Failure& f : {Failure{folder, 2, "Initial CD track index is outside playlist"},
                             Failure{(dir.path / "none").string(), 0, "CD music tracks unavailable: " + (dir.path / "none").string()}}) {
        EXPECT_FALSE(player->startCdPlaylist(f.folder, error, f.start));
        EXPECT_EQ(error, f.error);
    }
    // A failed start changed nothing.
    EXPECT_EQ(player->playlist.size(), 2u);
    EXPECT_EQ(current(), track("track03.wav"));

    // Without a start index a random one is taken.
    ASSERT_TRUE(player->startCdPlaylist(folder, error)) << error;
    EXPECT_LT(player->trackIndex, 2u);
}

TEST_F(MusicTest, OneTrackIsQueuedAfterItself) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(test::trackFolder(dir, {"track02.wav"}).string(), error, 0)) << error;
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(next(), track("track02.wav"));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(mixToNextTrack());
        player->update();
        EXPECT_EQ(player->trackIndex, 0u);
        ASSERT_TRUE(settle(*player));
        EXPECT_EQ(next(), track("track02.wav"));
    }
    // One open for the start, one for the first queued copy and one for each of the three rounds:
    // 1 + 1 + 3 = 5. The track is opened anew for each queueing, even though it follows itself.
    EXPECT_EQ(fake.opened("track02.wav"), 5);
}

TEST_F(MusicTest, OffAndOnStartsTheFollowingTrack) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(test::trackFolder(dir, {"track02.wav", "track03.wav", "track04.wav"}).string(),
                                        error, 0));
    ASSERT_TRUE(settle(*player));
    player->setOptionEnabled(false);
    // Switching off silences the current track and records that the next start should move on, so
    // index 0 resumes as index 1. Music needs both the option and the session switch on; turning
    // on one while the other is off starts nothing, even after an update.
    EXPECT_TRUE(player->advanceOnResume);
    EXPECT_EQ(current(), nullptr);
    player->setSessionEnabled(false);
    player->setOptionEnabled(true); // still off for the session
    player->update();
    EXPECT_EQ(current(), nullptr);
    player->setSessionEnabled(true);
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(player->trackIndex, 1u);
    EXPECT_EQ(current(), track("track03.wav"));
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(next(), track("track04.wav"));
}

TEST_F(MusicTest, AStreamedFileIsReopenedFromItsStart) {
    TempDir dir;
    // One second of mono 16-bit sound: 22050 frames of two bytes each. The file is real because
    // this test goes through the default loader, not the fake.
    PcmData pcm{22050, 1, 16, std::vector<uint8_t>(22050 * 2, 0x20)};
    const std::string path = dir.write("theme.wav", writeWav(pcm));
    MusicPlayer real(&engine); // the default loader
    std::string error;
    ASSERT_TRUE(real.playFile(path, error)) << error;
    // Holding the first clip keeps its memory from being reused, so the later inequality really
    // proves that a new clip was opened and not that a new one landed at the old address.
    const std::shared_ptr<const AudioClip> first = real.mainClip;
    ASSERT_TRUE(first && first->stream);
    EXPECT_EQ(engine.mixer.musicCurrent.clip, first);
    EXPECT_TRUE(engine.mixer.musicCurrent.loop);
    real.setOptionEnabled(false);
    real.setOptionEnabled(true);
    ASSERT_TRUE(settle(real));
    EXPECT_NE(real.mainClip, first);
    EXPECT_EQ(engine.mixer.musicCurrent.clip, real.mainClip);
    EXPECT_EQ(engine.mixer.musicCurrent.position, 0.0);
    // A file that cannot be opened changes nothing.
    EXPECT_FALSE(real.playFile((dir.path / "missing.wav").string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(real.mode, kMusicFile);
}

TEST_F(MusicTest, OverrideOverTheCdAndOverATheme) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(test::trackFolder(dir, {"track02.wav", "track03.wav"}).string(), error, 0));
    ASSERT_TRUE(settle(*player));
    const auto surprise = test::dcClip(0.5, 48000);
    test::mixFrames(engine, 1024);
    // Over a CD playlist the override plays on the separate loop voice and leaves musicCurrent
    // running. Lifting it therefore uncovers the same track at the position it has reached
    // meanwhile, with no reload.
    player->setOverride(surprise);
    EXPECT_EQ(looping(), surprise.get());
    // The track runs on underneath and is heard again further on.
    test::mixFrames(engine, 1024);
    const double underneath = engine.mixer.musicCurrent.position;
    EXPECT_GT(underneath, 1024.0);
    player->setOverride(nullptr);
    EXPECT_EQ(looping(), nullptr);
    EXPECT_EQ(current(), track("track02.wav"));
    EXPECT_EQ(engine.mixer.musicCurrent.position, underneath);

    const auto theme = test::dcClip(0.3, 48000);
    player->setTheme(theme);
    EXPECT_EQ(player->mode, kMusicTheme);
    EXPECT_EQ(current(), theme.get());
    // Over a theme the override takes musicCurrent itself, so the theme's place is not kept: after
    // 2048 frames of the surprise, the theme comes back at position 0.
    player->setOverride(surprise);
    EXPECT_EQ(current(), surprise.get());
    test::mixFrames(engine, 2048);
    player->setOverride(nullptr);
    EXPECT_EQ(current(), theme.get());
    EXPECT_EQ(engine.mixer.musicCurrent.position, 0.0);
    // The same clip again changes nothing.
    player->setOverride(nullptr);
    EXPECT_EQ(current(), theme.get());
    player->setTheme(nullptr);
    EXPECT_EQ(player->mode, kMusicNone);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(MusicTest, FailedLoadsBecomeMessages) {
    TempDir dir;
    const std::string folder = test::trackFolder(dir, {"track02.wav", "track03.wav"}).string();
    std::string error;
    fake.failing = {"track03.wav"};
    ASSERT_TRUE(player->startCdPlaylist(folder, error, 0));
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(player->takeMessages(),
              std::vector<std::string>{"Cannot open music file: " + (dir.path / "track03.wav").string()});
    // A follower that fails to load leaves the queue empty; the player does not skip ahead to
    // another track.
    EXPECT_EQ(next(), nullptr);

    // The loader reads these fields on its own thread while the test writes them without the
    // fake's lock, so they are changed only before a load is requested or after settle has left
    // none awaited.
    fake.failing.clear();
    fake.throwing = "track03.wav";
    ASSERT_TRUE(player->startCdPlaylist(folder, error, 0));
    ASSERT_TRUE(settle(*player));
    EXPECT_EQ(player->takeMessages(), std::vector<std::string>{"disc read error"});

    fake.throwing.clear();
    fake.throwingOther = "track03.wav";
    ASSERT_TRUE(player->startCdPlaylist(folder, error, 0));
    ASSERT_TRUE(settle(*player));
    // A thrown std::exception is reported by its own text, while a thrown int carries none and
    // gets a fixed line. Both must be caught around the load, since an exception leaving a
    // thread's function ends the process.
    EXPECT_EQ(player->takeMessages(), std::vector<std::string>{"Unknown music read failure"});
    EXPECT_TRUE(player->takeMessages().empty());

    // The game audio gathers them.
    GameAudio audio(FakeMusic().loader());
    audio.music.messages.push_back("Cannot read next CD music track");
    audio.updateMusic();
    EXPECT_EQ(audio.messages, std::vector<std::string>{"Cannot read next CD music track"});
}

TEST_F(MusicTest, StaleGenerationsAreDropped) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(test::trackFolder(dir, {"track02.wav", "track03.wav", "track04.wav"}).string(),
                                        error, 0));
    ASSERT_TRUE(settle(*player));
    // A load held at the gate is superseded by a later request.
    fake.close();
    player->requestTrack(1, kMusicRequestPlayNow);
    // The load must already be inside the loader before the second request arrives; otherwise the
    // first could be replaced before it began, and no outdated result would ever come back to be
    // dropped.
    ASSERT_TRUE(fake.waitHeld());
    const uint64_t stale = player->awaitedGeneration;
    player->requestTrack(2, kMusicRequestPlayNow);
    fake.open();
    ASSERT_TRUE(settle(*player));
    EXPECT_GT(player->awaitedGeneration, stale);
    EXPECT_EQ(player->trackIndex, 2u);
    EXPECT_EQ(current(), track("track04.wav"));

    // stop drops a finished result that was not taken yet.
    player->requestTrack(0, kMusicRequestQueueNext);
    // Polls the job directly because settle would call update, which takes the result that stop is
    // meant to find. The lock is released before each sleep so that the loader can store its
    // result.
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> hold(player->loaderJob->mutex);
            if (player->loaderJob->result) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    player->stop();
    EXPECT_EQ(player->pendingRequest, kMusicRequestNone);
    EXPECT_FALSE(player->loaderJob->result.has_value());
}

TEST_F(MusicTest, DestructionWaitsForTheLoadAndDropsIt) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(player->startCdPlaylist(test::trackFolder(dir, {"track02.wav", "track03.wav"}).string(), error, 0));
    ASSERT_TRUE(settle(*player));
    fake.close();
    player->requestTrack(1, kMusicRequestPlayNow);
    ASSERT_TRUE(fake.waitHeld());
    std::atomic<bool> destroyed{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // destroyed is set only once reset returns. The load is still held at the gate after these
        // 50 ms, so a true value here would mean the destructor had not waited for it.
        EXPECT_FALSE(destroyed.load());
        fake.open();
    });
    player.reset();
    destroyed = true;
    releaser.join();
    // One open queued track03.wav behind the first track, the other is the load held during
    // destruction.
    EXPECT_EQ(fake.opened("track03.wav"), 2);
}

TEST(MusicSampleWorld, TheDefaultLoaderPlaysTheSampleTracksThroughTransitions) {
    AudioEngine engine;
    MusicPlayer player(&engine);
    std::string error;
    ASSERT_TRUE(player.startCdPlaylist((test::sampleWorldDir() / "tree" / "music").string(), error, 0)) << error;
    ASSERT_GE(player.playlist.size(), 2u);
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(engine.mixer.musicNext.active);
    // The clip queued here must be the very object that plays after the transition, which shows
    // that the switch uses the stream opened ahead and does not open the file again.
    const auto second = engine.mixer.musicNext.clip;
    ASSERT_TRUE(second && second->stream);
    // Three seconds of music, mixed as fast as the streams refill.
    const uint64_t before = engine.musicStatus().transitions;
    test::waitUntil([&] { return engine.musicStatus().transitions != before; },
                    [&] {
                        test::mixFrames(engine, 512);
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                    });
    ASSERT_NE(engine.musicStatus().transitions, before);
    player.update();
    EXPECT_EQ(player.trackIndex, 1u);
    EXPECT_EQ(engine.mixer.musicCurrent.clip, second);
    ASSERT_TRUE(settle(player));
    EXPECT_TRUE(engine.mixer.musicNext.active);
    EXPECT_TRUE(player.takeMessages().empty());
}

} // namespace
} // namespace kavel
