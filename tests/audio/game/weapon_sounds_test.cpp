// Weapon sounds on world ticks of the sample world's burner level, the followed voices of other
// actors and the scene cues.

#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"
#include "world/records/world_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::onChannel;

struct WeaponSoundsTest : ::testing::Test {
    std::unique_ptr<test::AudioLevel> level = std::make_unique<test::AudioLevel>();
    std::unique_ptr<GameAudio> audio = std::make_unique<GameAudio>();
    uint64_t burner = kNoIndex;

    void SetUp() override {
        // The burners' level: their Flamer is the weapon with start, looping fire and end sounds.
        ASSERT_NO_FATAL_FAILURE(level->load("HITEK/T2H2.3DG"));
        ASSERT_NO_FATAL_FAILURE(test::openStill(audio->engine));
        test::FakeTicks{}.attach(*audio);
        ASSERT_NO_FATAL_FAILURE(level->loadSounds(*audio));
        burner = level->find("burner");
        ASSERT_NE(burner, kNoIndex);
        ASSERT_FALSE(level->world.actors[burner].weapons.empty());
    }

    GameWorld& world() { return level->world; }
    ContentObject& object(uint64_t index) { return level->content.objects[index]; }

    // The player takes a copy of the burner's weapon with its own stock.
    void armPlayerWithFlamer(int32_t count, bool only = false) {
        const ActorState& source = world().actors[burner];
        ActorState& hero = level->player();
        if (only) {
            hero.weapons.clear();
        }
        WeaponSlot slot = source.weapons[source.currentWeapon];
        slot.ammoIndex.reset();
        hero.weapons.push_back(slot);
        hero.ammoStocks.push_back(AmmoStock{slot.ammoName, count, 1000});
        hero.currentWeapon = hero.weapons.size() - 1;
    }

    void tick(bool fire) {
        WorldInput input;
        input.fire = fire;
        world().tick(1.0f / 60.0f, input);
        audio->update(world(), level->content, {});
    }

    // Lets the player's channel fall silent, as the device would.
    void drainChannel(int channel) {
        for (int i = 0; i < 2000 && audio->engine.isChannelBusy(channel); ++i) {
            test::mixFrames(audio->engine, 512);
        }
        ASSERT_FALSE(audio->engine.isChannelBusy(channel));
    }
};

TEST_F(WeaponSoundsTest, PlayerFlamerStartsLoopsAndEnds) {
    armPlayerWithFlamer(500);
    const WeaponSounds& flamer = audio->weaponSounds.at(toLower(level->player().weapons.back().weaponClass));
    ASSERT_TRUE(flamer.start && flamer.fire && flamer.end && flamer.loop);

    tick(true);
    EXPECT_EQ(onChannel(audio->engine, 2), flamer.start.get());
    tick(true);
    EXPECT_EQ(onChannel(audio->engine, 2), flamer.start.get()); // waits for its own channel
    ASSERT_NO_FATAL_FAILURE(drainChannel(2));
    tick(true);
    EXPECT_EQ(onChannel(audio->engine, 2), nullptr); // armed: the fire sound comes next step
    tick(true);
    ASSERT_EQ(onChannel(audio->engine, 2), flamer.fire.get());
    EXPECT_TRUE(audio->engine.mixer.voices[1].loop);
    EXPECT_EQ(audio->engine.mixer.voices[1].volume16, 65535u);
    for (int i = 0; i < 10; ++i) {
        tick(true);
    }
    EXPECT_EQ(onChannel(audio->engine, 2), flamer.fire.get());
    tick(false);
    EXPECT_EQ(onChannel(audio->engine, 2), flamer.end.get());
    EXPECT_TRUE(world().events.empty());
    // The player's weapon never goes through the positional voices.
    EXPECT_TRUE(audio->positionalVoices.empty());
}

TEST_F(WeaponSoundsTest, AnEmptyStockPlaysTheNoAmmoSound) {
    // Its only weapon, so the world has no loaded one to switch to.
    armPlayerWithFlamer(0, true);
    const WeaponSounds& flamer = audio->weaponSounds.at(toLower(level->player().weapons.back().weaponClass));
    tick(true);
    EXPECT_EQ(onChannel(audio->engine, 2), flamer.noAmmo.get());
    EXPECT_NE(onChannel(audio->engine, 2), flamer.start.get());
}

TEST_F(WeaponSoundsTest, AnotherActorsVoiceIsPlacedAndFadesWithDistance) {
    audio->sceneAudio = true;
    ActorState& enemy = world().actors[burner];
    enemy.inActiveSet = true;
    enemy.alive = true;
    ContentPosition& listener = object(world().player).position;
    listener = object(burner).position;
    listener.x -= 100.0f;

    // The first step builds the armed list; a firing step plays the burner's sound.
    world().clockMs += 16.0;
    audio->update(world(), level->content, {});
    enemy.firedThisStep = true;
    world().clockMs += 16.0;
    audio->update(world(), level->content, {});
    ASSERT_EQ(audio->positionalVoices.size(), 1u);
    const auto [handle, placed] = *audio->positionalVoices.begin();
    EXPECT_EQ(placed.actor, burner);
    const AudioVoice* voice = test::voiceOf(audio->engine, handle);
    ASSERT_NE(voice, nullptr);
    const WeaponSounds& flamer = audio->weaponSounds.at(toLower(enemy.weapons[enemy.currentWeapon].weaponClass));
    EXPECT_EQ(voice->clip, flamer.start);
    const uint32_t near = voice->volume16;
    EXPECT_GT(near, 0u);
    EXPECT_GT(voice->pan16, 0); // the burner is to the listener's right

    // The listener drives away to the right: the voice fades and moves to the left.
    listener.x += 500.0f;
    enemy.firedThisStep = false;
    audio->update(world(), level->content, {});
    voice = test::voiceOf(audio->engine, handle);
    ASSERT_NE(voice, nullptr);
    EXPECT_LT(voice->volume16, near);
    EXPECT_LT(voice->pan16, 0);
    listener.x += 1000.0f;
    audio->update(world(), level->content, {});
    EXPECT_EQ(test::voiceOf(audio->engine, handle)->volume16, 0u);

    // Once it ends it is forgotten.
    audio->engine.stopVoice(handle);
    audio->update(world(), level->content, {});
    EXPECT_TRUE(audio->positionalVoices.empty());
}

TEST_F(WeaponSoundsTest, SceneCuesStartFollowAndStop) {
    std::string bankPath;
    for (const auto& [path, bank] : audio->banks) {
        if (!bank.empty() && bank[0]) {
            bankPath = path;
            break;
        }
    }
    ASSERT_FALSE(bankPath.empty());
    const size_t size = audio->banks.at(bankPath).size();
    const ContentPosition at = object(world().player).position;

    const auto cue = [&](int32_t kind, uint64_t emitter, int32_t sound = 1) {
        SceneSoundCue c;
        c.kind = kind;
        c.emitter = emitter;
        if (kind == kSceneCueStart) {
            c.bankName = bankPath;
            c.sound = sound;
            c.positioned = 1;
            c.x = at.x + 50.0f;
            c.y = at.y;
            c.height = 16.0f;
        }
        return c;
    };
    // Cues that play nothing and record nothing.
    SceneSoundCue missingBank = cue(kSceneCueStart, 1);
    missingBank.bankName = "object/none.gaf";
    SceneSoundCue farAway = cue(kSceneCueStart, 2);
    farAway.x += 5000.0f;
    SceneSoundCue unowned = cue(kSceneCueStart, 3);
    unowned.positioned = 0;
    unowned.owner = kSceneCueTerrainOwner;
    audio->update(world(), level->content,
                  {missingBank, farAway, unowned, cue(kSceneCueStart, 4, 0), cue(kSceneCueStart, 5, int32_t(size + 1))});
    EXPECT_TRUE(audio->cueVoices.empty());
    EXPECT_TRUE(test::playingClips(audio->engine).size() <= 1); // at most the engine

    // A start is followed; a running cue out of close range is stopped and forgotten.
    audio->update(world(), level->content, {cue(kSceneCueStart, 7)});
    ASSERT_TRUE(audio->cueVoices.contains(7));
    const uint64_t handle = audio->cueVoices.at(7).handle;
    EXPECT_TRUE(audio->cueVoices.at(7).fixedPosition);
    EXPECT_EQ(test::voiceOf(audio->engine, handle)->category, static_cast<int32_t>(AudioCategory::Ambient));
    audio->update(world(), level->content, {cue(kSceneCueRunning, 7)});
    EXPECT_TRUE(audio->engine.isVoicePlaying(handle));
    object(world().player).position.x -= 500.0f;
    audio->update(world(), level->content, {cue(kSceneCueRunning, 7)});
    EXPECT_FALSE(audio->engine.isVoicePlaying(handle));
    EXPECT_FALSE(audio->cueVoices.contains(7));

    // With the scene model a running cue only changes its levels; a stop forgets it, the sound plays on.
    audio->sceneAudio = true;
    object(world().player).position = at;
    audio->update(world(), level->content, {cue(kSceneCueStart, 8)});
    ASSERT_TRUE(audio->cueVoices.contains(8));
    const uint64_t second = audio->cueVoices.at(8).handle;
    audio->update(world(), level->content, {cue(kSceneCueStop, 8)});
    EXPECT_FALSE(audio->cueVoices.contains(8));
    EXPECT_TRUE(audio->engine.isVoicePlaying(second));

    // An owned cue reads its owner's channels and plays where the owner is.
    SceneSoundCue owned = cue(kSceneCueStart, 9);
    owned.positioned = 0;
    owned.owner = world().player;
    audio->update(world(), level->content, {owned});
    ASSERT_TRUE(audio->cueVoices.contains(9));
    EXPECT_FALSE(audio->cueVoices.at(9).fixedPosition);
    EXPECT_EQ(test::voiceOf(audio->engine, audio->cueVoices.at(9).handle)->priority, 127);
}

} // namespace
} // namespace kavel
