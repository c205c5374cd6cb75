// Voices and interface sounds on the sample world's sounds, with a clock the test moves.

#include "audio/audio_category.h"
#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

using test::onChannel;

// Only a to z change, whatever the locale. The copy lets a test ask for a bank in another case
// than its key.
std::string toUpperCopy(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

struct Voices : ::testing::Test {
    std::unique_ptr<test::AudioLevel> level = std::make_unique<test::AudioLevel>();
    std::unique_ptr<GameAudio> audio = std::make_unique<GameAudio>();
    test::FakeTicks clock;

    void SetUp() override {
        // A fatal assertion inside a helper leaves only that helper. The wrapper ends SetUp as
        // well, so no test runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(level->load());
        ASSERT_NO_FATAL_FAILURE(test::openStill(audio->engine));
        clock.attach(*audio);
        ASSERT_NO_FATAL_FAILURE(level->loadSounds(*audio));
    }
    // The result is null when that language's clip is not loaded, which is how the language tests
    // see what was kept or dropped. The pointer is only compared, as the owner that findClip
    // returns is gone after this line.
    const AudioClip* voice(const std::string& name, const std::string& language = "english") {
        return audio->findClip("common/data/sound/" + language + "/" + name).get();
    }
    // Channels count from 1 and the mixer's slots from 0, so channel 5 is voices[4] in the checks
    // below.
    const AudioClip* spoken() { return onChannel(audio->engine, 5); }
};

TEST_F(Voices, QueuedVoicesPlayWhenDueAndKeepTheirSpacing) {
    // Only this request stays: the second has the same path and is ignored although it has no
    // delay, and the third names a clip that is not loaded.
    audio->queueVoice("V-KEY.WAV", 300, 1000, 0);
    audio->queueVoice("V-KEY.WAV", 0, 1000, 0);
    audio->queueVoice("V-NOT-THERE.WAV", 0, 1000, 0);
    ASSERT_EQ(audio->voices.cues.size(), 1u);
    clock.advance(299);
    audio->playDueVoices();
    EXPECT_EQ(spoken(), nullptr);
    clock.advance(1);
    audio->playDueVoices();
    EXPECT_EQ(spoken(), voice("V-KEY.WAV"));
    EXPECT_EQ(audio->engine.mixer.voices[4].category, static_cast<int32_t>(AudioCategory::Voice));
    EXPECT_FALSE(audio->engine.mixer.voices[4].pausable);

    // Two due together after the spacing: the first plays and cuts the previous one, the second is lost.
    clock.advance(1000);
    audio->queueVoice("V-BONUS.WAV", 0, 2000, 0);
    audio->queueVoice("V-MALUS.WAV", 0, 1000, 0);
    audio->playDueVoices();
    EXPECT_EQ(spoken(), voice("V-BONUS.WAV"));
    // The spacing of V-BONUS.WAV has now run out, so if V-MALUS.WAV were merely postponed it would
    // play here.
    clock.advance(2000);
    audio->playDueVoices();
    EXPECT_EQ(spoken(), voice("V-BONUS.WAV"));
    EXPECT_TRUE(audio->voices.cues.empty());
}

TEST_F(Voices, WellDoneIsPassedOverInsideAnotherVoicesSpacing) {
    audio->queueVoice("V-HELP.WAV", 0, 1000, 0);
    audio->playDueVoices();
    ASSERT_EQ(spoken(), voice("V-HELP.WAV"));
    // 500 is inside the 1000 spacing of V-HELP.WAV. The request is not queued, but wellDoneAwaited
    // is set all the same, with a handle of 0. After 600 more the total is 1100, and a new call
    // plays at once without playDueVoices.
    clock.advance(500);
    audio->playWellDoneVoice();
    EXPECT_EQ(spoken(), voice("V-HELP.WAV"));
    EXPECT_EQ(audio->wellDoneHandle, 0u);
    EXPECT_TRUE(audio->wellDoneAwaited);

    clock.advance(600);
    audio->playWellDoneVoice();
    EXPECT_EQ(spoken(), voice("V-WELL-DONE.WAV"));
    EXPECT_NE(audio->wellDoneHandle, 0u);
    audio->clearWellDoneVoice();
    EXPECT_FALSE(audio->wellDoneAwaited);
    EXPECT_EQ(audio->wellDoneHandle, 0u);
}

TEST_F(Voices, InterfaceSoundsPlayAtOnce) {
    audio->playUiSound("select.wav", false);
    audio->playFadeSound();
    // Each character that is not blank asks for one bip, which is more than the channels have room
    // for.
    for (const char c : std::string("Twenty letters and three blanks")) {
        if (c != ' ' && c != '\t') {
            audio->playBip();
        }
    }
    int selects = 0, fades = 0, bips = 0;
    for (const AudioVoice& v : audio->engine.mixer.voices) {
        if (!v.active) {
            continue;
        }
        const AudioClip* c = v.clip.get();
        selects += c == audio->findClip("common/data/sound/select.wav").get();
        fades += c == audio->findClip("common/data/sound/fade.wav").get();
        bips += c == audio->findClip("common/data/sound/bip.wav").get();
    }
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(fades, 1);
    // 28 letters, but the sixteen channels hold sixteen at most.
    EXPECT_EQ(bips, 14);
    // With true the sound goes through the voice queue instead of playing at once, and takes a
    // spacing of 1000.
    audio->playUiSound("V-MENU.WAV", true);
    ASSERT_EQ(audio->voices.cues.size(), 1u);
    EXPECT_EQ(audio->voices.cues[0].spacing, 1000u);
}

TEST_F(Voices, SubframeSoundsTakeTheirBankOrTheInterfaceBank) {
    std::string bankPath;
    // A bank can have empty entries, so the search wants one whose second entry is loaded.
    for (const auto& [path, bank] : audio->banks) {
        if (bank.size() >= 2 && bank[1]) {
            bankPath = path;
            break;
        }
    }
    ASSERT_FALSE(bankPath.empty());
    GafSubframe step;
    step.effects = kGafEffectSound;
    // Effect values count from 1: value 2 picks bank[1].
    step.effectValue = 2;
    audio->playSubframeSound(toUpperCopy(bankPath), step);
    EXPECT_EQ(test::playingClips(audio->engine).back(), audio->banks.at(bankPath)[1].get());

    const size_t before = test::playingClips(audio->engine).size();
    GafSubframe silent = step;
    silent.effects = 0;
    audio->playSubframeSound(bankPath, silent);
    GafSubframe beyond = step;
    beyond.effectValue = 9999;
    audio->playSubframeSound(bankPath, beyond);
    // The loop flag asks for the interface bank, which is not loaded: the step's own bank serves.
    GafSubframe looped = step;
    looped.flags |= kGafStepLoop;
    audio->playSubframeSound(bankPath, looped);
    // Of the three calls only the looped step adds a sound. A step without the sound flag and a
    // value past the end of the bank play nothing.
    EXPECT_EQ(test::playingClips(audio->engine).size(), before + 1);
}

TEST_F(Voices, LanguageSwitchIsAllOrNothing) {
    // The long delay keeps this cue waiting through both switches, so its path shows whether the
    // queue followed the language.
    audio->queueVoice("V-KEY.WAV", 5000, 1000, 0);
    // A copy of the tree without one French voice.
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("kavel-voices-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since copying over
    // existing files would fail.
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    std::filesystem::copy(test::sampleWorldDir() / "tree" / "COMMON", copy / "COMMON",
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / "COMMON/DATA/SOUND/FRENCH/V-LOOSER.WAV");
    // The first level marks an extracted tree.
    std::filesystem::create_directories(copy / "UNDERGROUND");
    std::filesystem::copy_file(test::sampleWorldDir() / "tree/UNDERGROUND/T1U1.3DG", copy / "UNDERGROUND/T1U1.3DG");
    ResourceStore store;
    ASSERT_TRUE(store.open(copy.string())) << store.error;
    const AudioResourceReader reader = [&store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store.read(name, bytes);
    };

    std::string error;
    // The missing file makes the whole switch fail: the language, the English clips and the queued
    // path stay, and no French clip that was read before the failure remains findable.
    EXPECT_FALSE(audio->loadVoiceSamples(reader, "French", error));
    EXPECT_EQ(error, "Unavailable voice sample: common/data/sound/french/v-looser.wav");
    EXPECT_EQ(audio->language, "ENGLISH");
    EXPECT_NE(voice("V-LOOSER.WAV"), nullptr);
    EXPECT_EQ(voice("V-KEY.WAV", "french"), nullptr);
    EXPECT_EQ(audio->voices.cues.at(0).path, "common/data/sound/english/v-key.wav");

    ASSERT_TRUE(audio->loadVoiceSamples(level->countingReader(), "FRENCH", error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(audio->language, "FRENCH");
    EXPECT_NE(voice("V-KEY.WAV", "french"), nullptr);
    EXPECT_EQ(voice("V-KEY.WAV"), nullptr);
    EXPECT_EQ(audio->voices.cues.at(0).path, "common/data/sound/french/v-key.wav");
    // Emptied so that the next call is measured alone: asking for the current language in another
    // case succeeds without reading a file.
    level->reads.clear();
    EXPECT_TRUE(audio->loadVoiceSamples(level->countingReader(), "french", error));
    EXPECT_TRUE(level->reads.empty());
    std::filesystem::remove_all(copy);
}

} // namespace
} // namespace kavel
