// The sounds of a frame on the sample world's first level, with the engine open and held still:
// the world's events, the shield alarms, the engine, the surprise music and the idle voices.

#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"
#include "world/records/world_messages.h"
#include "writers/content_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::onChannel;

// Each test gets a loaded level, an engine opened without running by itself, and a hand-moved tick
// clock. Two times are in play: world().clockMs, advanced by frame(), and the fake ticks, advanced
// by clock.advance(). Moving one leaves the other where it was.
struct FrameSounds : ::testing::Test {
    std::unique_ptr<test::AudioLevel> level = std::make_unique<test::AudioLevel>();
    std::unique_ptr<GameAudio> audio = std::make_unique<GameAudio>();
    test::FakeTicks clock;

    void SetUp() override {
        // A fatal failure inside a helper only returns from that helper. The wrapper ends SetUp as
        // well, so later steps don't run on a half-loaded level.
        ASSERT_NO_FATAL_FAILURE(level->load());
        ASSERT_NO_FATAL_FAILURE(test::openStill(audio->engine));
        clock.attach(*audio);
        ASSERT_NO_FATAL_FAILURE(level->loadSounds(*audio));
    }

    GameWorld& world() { return level->world; }
    // Tests compare clips by address, so a match means the very clip held by the audio object, not
    // one with equal samples.
    const AudioClip* clip(const std::string& name) { return audio->findClip(soundPathFor(name)).get(); }
    const AudioClip* voice(const std::string& name) {
        return audio->findClip("common/data/sound/english/" + name).get();
    }
    std::vector<std::string> queued() const {
        std::vector<std::string> out;
        for (const VoiceCue& cue : audio->voices.cues) {
            // Keeps only the file name. For a path without a slash, rfind gives npos, and npos + 1
            // wraps to 0, which keeps the whole path.
            out.push_back(cue.path.substr(cue.path.rfind('/') + 1));
        }
        return out;
    }
    // With the default advance of 0 the world's clock stands still, so a test can deliver events
    // without moving anything that counts world time.
    void frame(std::vector<WorldEvent> events = {}, double advanceMs = 0.0) {
        for (WorldEvent& event : events) {
            world().events.push_back(std::move(event));
        }
        world().clockMs += advanceMs;
        audio->update(world(), level->content, {});
    }
    // Both parts are needed between cases: sounding voices would show up in the channel checks,
    // and waiting cues in queued().
    void silence() {
        audio->engine.stopAllVoices(0);
        audio->voices.clear();
    }
};

WorldEvent event(int32_t kind, uint64_t actor, std::string text = {}) {
    WorldEvent e;
    e.kind = kind;
    e.actor = actor;
    e.text = std::move(text);
    return e;
}

TEST_F(FrameSounds, EventTable) {
    const uint64_t player = world().player;
    // Any object but the player will do; the same index is used for its content object and its
    // actor.
    const uint64_t item = player == 1 ? 2 : 1;
    ContentObject& object = level->content.objects[item];
    const auto keyItem = [&](bool code) {
        // Replaces the object's properties with a single KEY block. Its Is-code value decides
        // between v-code.wav and v-key.wav.
        object.properties = std::make_shared<TextNodeList>(
            TextNodeList{textBlock("type", {"KEY"}, {textAssign("Is-code", {code ? "yes" : "no"})})});
    };
    const auto plainItem = [&](int64_t money) {
        // The empty list removes the KEY block left by the earlier rows, so only the money decides
        // the sound: 500 gives money.wav, 0 gives pickup-heavy.wav.
        object.properties = std::make_shared<TextNodeList>();
        world().actors[item].money = money;
    };
    const uint64_t tank = level->find("tank");
    ASSERT_NE(tank, kNoIndex);

    struct Case {
        const char* what;
        std::function<void()> setup;
        WorldEvent event;
        std::vector<std::pair<int, const char*>> channels; // channel, common sound
        std::vector<std::string> voices;
    };
    // The rows run in order on one shared world, so a setup must undo whatever earlier rows left
    // that would change its result.
    const Case cases[] = {
        {"key pickup", [&] { keyItem(false); }, event(3, item), {{3, "pickup-heavy.wav"}}, {"v-key.wav"}},
        {"code pickup", [&] { keyItem(true); }, event(3, item), {{3, "pickup-heavy.wav"}}, {"v-code.wav"}},
        {"money cuts the pickup", [&] { plainItem(500); }, event(3, item), {{3, "money.wav"}}, {}},
        {"plain pickup", [&] { plainItem(0); }, event(3, item), {{3, "pickup-heavy.wav"}}, {}},
        {"pickup of no object", [] {}, event(3, 1u << 30), {}, {}},
        {"player's weapon switch", [] {}, event(4, player), {{2, "weapon-switch.wav"}}, {}},
        {"another actor's weapon switch", [] {}, event(4, tank), {}, {}},
        {"player's death", [] {}, event(6, player), {{2, "aaaa.wav"}}, {"v-game-over.wav"}},
        {"final object during the level end",
         [&] {
             // The flag stays set for the next row, which only puts the countdown back to 0. That
             // row thus shows that a final object alone brings no voice.
             world().actors[tank].finalObject = true;
             world().levelEndCountdownMs = 3000.0;
         },
         event(6, tank), {}, {"v-yeepee.wav"}},
        {"final object without a level end", [&] { world().levelEndCountdownMs = 0.0; }, event(6, tank), {}, {}},
        {"bonus", [] {}, event(7, player), {}, {"v-bonus.wav"}},
        {"malus", [] {}, event(8, player), {}, {"v-malus.wav"}},
        {"voice request", [] {}, event(9, player, "V-HELP.WAV"), {}, {"v-help.wav"}},
        {"unknown voice request", [] {}, event(9, player, "V-NOBODY.WAV"), {}, {}},
        {"automap money", [] {}, event(10, player), {{3, "money.wav"}}, {}},
        {"saving zone price", [] {}, event(11, player), {{3, "money.wav"}}, {}},
        {"shot and fire attempts", [] {}, event(1, player), {}, {}},
        {"unknown kind", [] {}, event(42, player), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        silence();
        c.setup();
        frame({c.event});
        // Both channels are checked for every row. One that the row doesn't list must be empty, so
        // a sound on the wrong channel fails too.
        for (int channel : {2, 3}) {
            const auto expected = std::find_if(c.channels.begin(), c.channels.end(),
                                               [&](const auto& entry) { return entry.first == channel; });
            EXPECT_EQ(onChannel(audio->engine, channel), expected == c.channels.end() ? nullptr : clip(expected->second))
                << "channel " << channel;
        }
        EXPECT_EQ(queued(), c.voices);
        EXPECT_TRUE(world().events.empty());
    }
    // The player's death also stops the engine.
    silence();
    // The motor starts only when world time moves, and the rows above ran with an advance of 0.
    frame({}, 16.0);
    ASSERT_EQ(onChannel(audio->engine, 4), clip("kv-motor.wav"));
    frame({event(6, player)});
    EXPECT_EQ(onChannel(audio->engine, 4), nullptr);
}

// The delay counts from the current tick and the timeout from the due time: 250 + 1000 gives an
// expiry of now + 1250. A negative spacing of -40 is stored as 0.
TEST_F(FrameSounds, VoiceRequestTimingsComeFromTheEvent) {
    WorldEvent request = event(9, world().player, "V-WARNING.WAV");
    request.delayMs = 250;
    request.spacingMs = -40;
    request.timeoutMs = 1000;
    frame({request});
    ASSERT_EQ(audio->voices.cues.size(), 1u);
    const VoiceCue& cue = audio->voices.cues[0];
    EXPECT_EQ(cue.due, *clock.now + 250);
    EXPECT_EQ(cue.spacing, 0u);
    EXPECT_EQ(cue.expiry, *clock.now + 1250);
}

TEST_F(FrameSounds, MapAlarmSoundsEverySecondOfWorldTime) {
    ActorState& hero = level->player();
    hero.shield = 0.0f;
    world().automapOpen = true;
    frame({}, 0.0);
    ASSERT_EQ(onChannel(audio->engine, 3), clip("shield-alarm.wav"));
    // The argument is a bit mask: 4 is the bit of channel 3, as 8 is that of channel 4. Clearing
    // the channel lets the next checks tell a new alarm from the old one.
    audio->engine.stopChannels(4);
    // 600 ms of the 1000 ms pass in silence; the next 400 complete the second and the alarm sounds
    // again.
    frame({}, 600.0);
    EXPECT_EQ(onChannel(audio->engine, 3), nullptr);
    frame({}, 400.0);
    EXPECT_EQ(onChannel(audio->engine, 3), clip("shield-alarm.wav"));
    // A paused world sounds no alarm, however often the frame runs.
    audio->engine.stopChannels(4);
    for (int i = 0; i < 5; ++i) {
        frame({}, 0.0);
    }
    EXPECT_EQ(onChannel(audio->engine, 3), nullptr);
    // A high shield lets the countdown run below 0; the alarm sounds as soon as it drops.
    hero.shield = hero.shieldMax;
    frame({}, 5000.0);
    EXPECT_EQ(onChannel(audio->engine, 3), nullptr);
    hero.shield = 0.0f;
    frame({}, 1.0);
    EXPECT_EQ(onChannel(audio->engine, 3), clip("shield-alarm.wav"));
    // The countdown restarts at a full 1000, without carrying over the time it had run below 0.
    EXPECT_EQ(audio->mapAlarmCountdownMs, 1000);
}

TEST_F(FrameSounds, PanelAlarmPlaysItsSamplesWithTheMapClosed) {
    const std::vector<std::shared_ptr<const AudioClip>>& panel = audio->banks.at(kPanelBankPath);
    // The alarm may use any sample of the panel bank and any channel, so every playing clip is
    // compared with every sample by address.
    const auto panelPlaying = [&] {
        for (const AudioClip* playing : test::playingClips(audio->engine)) {
            for (const auto& sample : panel) {
                if (sample.get() == playing) {
                    return true;
                }
            }
        }
        return false;
    };
    ActorState& hero = level->player();
    hero.shield = hero.shieldMax;
    // Six seconds of world time with a full shield, to show that silence is not just a matter of
    // waiting too briefly.
    for (int i = 0; i < 60; ++i) {
        frame({}, 100.0);
    }
    EXPECT_FALSE(panelPlaying());
    // Taken after the quiet stretch, as the base for showing that a low shield moves the animation
    // on.
    const AnimationCursorState still = audio->shieldAlarm.cursor;

    hero.shield = 0.0f;
    bool heard = false;
    for (int i = 0; i < 60 && !heard; ++i) {
        frame({}, 100.0);
        heard = panelPlaying();
    }
    EXPECT_TRUE(heard);
    EXPECT_NE(audio->shieldAlarm.cursor, still);
    // The map is closed, so the map alarm must stay off its channel while the panel sounds.
    EXPECT_EQ(onChannel(audio->engine, 3), nullptr);

    struct Ratio {
        float shield, max;
        bool low;
    };
    // With a maximum of 100, a shield of 0.5 is low and exactly 1 is not. A maximum of 0 must
    // still give an answer: 0 is low, 1 is not. Negative shields count as low.
    for (const Ratio r : {Ratio{0, 0, true}, Ratio{1, 0, false}, Ratio{0.5f, 100, true}, Ratio{2, 100, false},
                          Ratio{1, 100, false}, Ratio{-5, 100, true}}) {
        EXPECT_EQ(shieldAlarmLow(r.shield, r.max), r.low) << r.shield << " of " << r.max;
    }
}

TEST_F(FrameSounds, EngineFollowsThrustAndTheBlockedMotor) {
    // Channel numbers start at 1 and the voices array at 0, so channel 4 is voices[3].
    const auto engineVolume = [&] { return audio->engine.mixer.voices[3].volume16; };
    frame({}, 16.0);
    ASSERT_EQ(onChannel(audio->engine, 4), clip("kv-motor.wav"));
    // A third of the full 65535 is the idle volume, and thrust adds the other two thirds up to 45.
    // At 22.5 that is 21845 + 43690 / 2 = 43690. Reverse thrust adds nothing, so -10 stays at
    // 21845.
    EXPECT_EQ(engineVolume(), 21845u);
    world().playerMotion.thrust = 45.0f;
    frame({}, 16.0);
    EXPECT_EQ(engineVolume(), 65535u);
    world().playerMotion.thrust = 22.5f;
    frame({}, 16.0);
    EXPECT_EQ(engineVolume(), 43690u);
    world().playerMotion.thrust = -10.0f;
    frame({}, 16.0);
    EXPECT_EQ(engineVolume(), 21845u);

    // A still clock changes nothing.
    audio->engine.stopChannels(8);
    frame({}, 0.0);
    // The motor was stopped by hand, so a frame that took 0 ms for progress would have started it
    // again here.
    EXPECT_EQ(onChannel(audio->engine, 4), nullptr);

    world().surprise.type = kSurpriseBlockedMotor;
    world().surprise.started = true;
    // A blocked motor is silent until the player pushes forward; then start-engine.wav takes the
    // place of the usual motor sound.
    frame({}, 16.0);
    EXPECT_EQ(onChannel(audio->engine, 4), nullptr);
    world().playerThrustForward = true;
    frame({}, 16.0);
    EXPECT_EQ(onChannel(audio->engine, 4), clip("start-engine.wav"));
    // The default state ends the surprise. The channel is then cleared by hand, so the motor found
    // afterwards was started by the next frame.
    world().surprise = SurpriseState{};
    world().playerThrustForward = false;
    audio->engine.stopChannels(8);
    frame({}, 16.0);
    EXPECT_EQ(onChannel(audio->engine, 4), clip("kv-motor.wav"));
}

// All these frames have an advance of 0: the music follows the surprise state itself, not world
// time. Type 6 replaces the clip of type 5 directly, and ending the surprise removes the override.
TEST_F(FrameSounds, SurpriseMusicComesAndGoes) {
    world().surprise.type = 5;
    world().surprise.started = true;
    frame();
    EXPECT_EQ(audio->music.overrideClip.get(), clip("darken.wav"));
    EXPECT_EQ(audio->surpriseMusic, 2);
    world().surprise.type = 6;
    frame();
    EXPECT_EQ(audio->music.overrideClip.get(), clip("hardcore.wav"));
    world().surprise = SurpriseState{};
    frame();
    EXPECT_EQ(audio->music.overrideClip, nullptr);
    EXPECT_EQ(audio->surpriseMusic, 0);
}

TEST_F(FrameSounds, IdlePlayersAreTauntedAndFiringOnesCheered) {
    // update() clears this flag, so it must be set again before each frame that should count as a
    // player step.
    world().playerStepped = true;
    world().playerFireHeld = false;
    frame();
    EXPECT_FALSE(world().playerStepped);
    // A step without fire records the current tick, from which the length of the following fire is
    // measured.
    EXPECT_EQ(audio->lastQuietTicks, *clock.now);
    // Three seconds of fire; 103000 & 7 is 0: the first cheer.
    clock.advance(3000);
    world().playerStepped = true;
    world().playerFireHeld = true;
    frame();
    EXPECT_EQ(queued(), std::vector<std::string>{"v-ariba.wav"});
    EXPECT_EQ(audio->voices.cues[0].due, *clock.now + 300);
    // Twenty seconds later without fire; 123000 & 7 is 0: the first taunt.
    audio->voices.clear();
    clock.advance(20000);
    world().playerStepped = true;
    world().playerFireHeld = false;
    frame();
    EXPECT_EQ(queued(), std::vector<std::string>{"v-wake-up.wav"});
    // Not stepped: no idle bookkeeping.
    audio->voices.clear();
    // Forty seconds would be long enough for another taunt, but the last frame cleared
    // playerStepped and nothing set it again.
    clock.advance(40000);
    frame();
    EXPECT_TRUE(audio->voices.cues.empty());
}

TEST(FrameSoundsClosed, AClosedDeviceDropsTheEvents) {
    auto level = std::make_unique<test::AudioLevel>();
    ASSERT_NO_FATAL_FAILURE(level->load());
    GameAudio audio;
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio));
    GameWorld& world = level->world;
    // The large capacity marks this buffer: if update() left the world a fresh vector instead, the
    // capacity check below would show it.
    world.events.reserve(64);
    world.events.push_back(event(9, world.player, "V-HELP.WAV"));
    world.events.push_back(event(7, world.player));
    world.playerStepped = true;
    audio.update(world, level->content, {});
    EXPECT_TRUE(world.events.empty());
    EXPECT_GE(world.events.capacity(), 64u); // the buffer goes back to the world
    // The step flag is used up even with the device closed, so it can't linger into a later frame.
    EXPECT_FALSE(world.playerStepped);
    EXPECT_TRUE(audio.voices.cues.empty());
    // The world's clock was not recorded either; the value is still -1.
    EXPECT_EQ(audio.lastWorldClockMs, -1.0);
}

} // namespace
} // namespace kavel
