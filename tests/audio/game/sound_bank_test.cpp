// The level's sound bank: what is read, what is cached and reported, what survives a reset.

#include "audio/game/game_audio.h"
#include "game_audio_fixture.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"
#include "writers/sample_bank_writer.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::AudioLevel;

// Loads sound banks into GameAudio from the sample level or from files in memory, then loads again
// and compares what was read, cached and reported. Clips and banks are kept between loads under
// normalised lower-case names, while messages cover the latest load alone. An empty list of reads
// on a repeat therefore proves that the caches answered. Names no longer wanted leave the caches
// during a later load, and a reset clears playback state apart from an awaited well-done voice.
std::vector<uint8_t> shortWav(uint32_t frames = 480) {
    PcmData pcm{22050, 1, 16, std::vector<uint8_t>(frames * 2, 0x10)};
    return writeWav(pcm);
}

// Builds a bank of count identical 100-frame samples, so a parsed bank can be recognised by its
// size alone.
std::vector<uint8_t> sampleBank(size_t count) {
    std::vector<PcmData> samples(count, PcmData{22050, 1, 8, std::vector<uint8_t>(100, 0x90)});
    const ByteVector bytes = writeGafSampleBank(samples);
    return {bytes.begin(), bytes.end()};
}

// Files by normalised name, with a count of the reads of each.
struct MemoryFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> reads;

    // Storing and looking up both normalise the name, so a file is found whatever case or slashes
    // the request uses.
    void add(const std::string& name, std::vector<uint8_t> bytes) { files[normalizeSoundPath(name)] = std::move(bytes); }
    AudioResourceReader reader() {
        return [this](const std::string& name, std::vector<uint8_t>& bytes) {
            // Recorded as asked and before the lookup, so failed reads are listed too and the
            // expectations must use the caller's spelling.
            reads.push_back(name);
            const auto found = files.find(normalizeSoundPath(name));
            if (found == files.end()) {
                bytes.clear();
                return false;
            }
            bytes = found->second;
            return true;
        };
    }
};

ContentClass weaponClass(const std::string& name, const std::string& typeName, std::vector<TextNode> sounds,
                         std::vector<TextNode> own = {}) {
    ContentClass cls;
    cls.name = name;
    // The sounds sit inside a block keyed typeName, which goes ahead of the class's own
    // properties; channel range and priority stay beside that block, not in it.
    own.insert(own.begin(), textBlock(typeName, {"Weapon"}, std::move(sounds)));
    cls.properties = std::make_shared<TextNodeList>(std::move(own));
    return cls;
}

bool hasLine(const GameAudio& audio, const std::string& line) {
    return std::find(audio.messages.begin(), audio.messages.end(), line) != audio.messages.end();
}

TEST(SoundBank, TheFirstLevelLoadsOnceAndReportsNothingTwice) {
    auto level = std::make_unique<AudioLevel>();
    // An ASSERT inside a helper returns from the helper alone. This wrapper stops the test as
    // well, so nothing below runs on a level that was only half loaded.
    ASSERT_NO_FATAL_FAILURE(level->load());
    GameAudio audio;
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio));
    EXPECT_FALSE(level->reads.empty());
    EXPECT_TRUE(audio.messages.empty()) << audio.messages.front();

    EXPECT_TRUE(audio.findClip("common/data/sound/shield-alarm.wav"));
    EXPECT_TRUE(audio.findClip("COMMON/DATA/SOUND/ENGLISH/V-WELL-DONE.WAV"));
    EXPECT_FALSE(audio.findClip("common/data/sound/french/v-key.wav"));
    const WeaponSounds& cannon = audio.weaponSounds.at("tank-cannon");
    // Bits 8 to 11 are set, a run of four channels. The flamer below has the default mask and
    // priority instead.
    EXPECT_EQ(cannon.channelMask, 0x0F00u);
    EXPECT_EQ(cannon.priority, 100);
    EXPECT_TRUE(cannon.fire);
    const WeaponSounds& flamer = audio.weaponSounds.at("flamer");
    EXPECT_TRUE(flamer.start && flamer.fire && flamer.end && flamer.loop);
    EXPECT_EQ(flamer.channelMask, kDefaultWeaponChannelMask);
    EXPECT_EQ(flamer.priority, kDefaultWeaponPriority);
    ASSERT_TRUE(audio.banks.contains("common/data/panel/panel.gaf"));
    EXPECT_FALSE(audio.panelAlarmSequence.steps.empty());
    EXPECT_EQ(audio.shieldAlarm.sequence, audio.panelAlarmSequence);
    EXPECT_GT(audio.shieldAlarm.cursor.number, 0u);
    // The object banks that hold samples are parsed and kept.
    EXPECT_GT(audio.parsedBanks.size(), 1u);
    EXPECT_EQ(audio.interfaceBankPath, "");

    const size_t clips = audio.clips.size();
    const size_t banks = audio.banks.size();
    level->reads.clear();
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio));
    EXPECT_TRUE(level->reads.empty()) << level->reads.front();
    EXPECT_TRUE(audio.messages.empty());
    EXPECT_EQ(audio.clips.size(), clips);
    EXPECT_EQ(audio.banks.size(), banks);

    // Another language: the old voices go at the end of the load, the new ones come in.
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio, "french"));
    EXPECT_EQ(audio.language, "FRENCH");
    EXPECT_TRUE(audio.findClip("common/data/sound/french/v-key.wav"));
    // Asks the map and not findClip, because a failed clip stays in the map as a null entry;
    // contains shows that the English entry is really gone. The total is unchanged because each
    // language brings in as many voices as the other gives up.
    EXPECT_FALSE(audio.clips.contains("common/data/sound/english/v-key.wav"));
    EXPECT_EQ(audio.clips.size(), clips);
}

TEST(SoundBank, FailuresAreCachedReportedOnceAndKeyedByLowerCaseName) {
    MemoryFiles data;
    data.add("common/data/sound/gun.wav", shortWav());
    data.add("common/data/sound/gun2.wav", shortWav());
    data.add("OBJECT/GOOD.GAF", sampleBank(3));
    data.add("OBJECT/BROKEN.GAF", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
    data.add("COMMON/DATA/PANEL/PANEL.GAF", sampleBank(2)); // samples but no sequences

    SceneContent content;
    content.levelId = "1.1";
    // Gun-X and GUN-x fold to the one key gun-x, and the later class wins: its gun2.wav, its full
    // mask from the range 0 to 20, and its priority 55.9 cut to 55. The block key matches in
    // either case, TYPE or type. Plain keys its block weapons and gets no entry, which leaves one
    // weapon in the table.
    content.classes.push_back(weaponClass("Gun-X", "TYPE",
                                          {textAssign("Fire-sound", {"gun.wav"}),
                                           textAssign("No-ammo-sound", {"missing.wav"})},
                                          {textAssign("Sample-channel-range", {"12", "3"})}));
    content.classes.push_back(weaponClass("GUN-x", "type", {textAssign("Fire-sound", {"gun2.wav"})},
                                          {textAssign("Sample-channel-range", {"0", "20"}),
                                           textAssign("Sample-channel-priority", {"55.9"})}));
    content.classes.push_back(weaponClass("Plain", "weapons", {textAssign("Fire-sound", {"gun.wav"})}));
    // Banks are gathered from classes as well as objects, and from an object's shadow as well as
    // its body; the three paths give one good, one unparsable and one missing bank.
    content.classes.back().body.path = "OBJECT/GOOD.GAF";
    ContentObject object;
    object.body.path = "OBJECT/BROKEN.GAF";
    object.shadow.path = "OBJECT/MISSING.GAF";
    content.objects.push_back(object);

    GameAudio audio;
    // Starts non-empty to show that a successful load clears the caller's error text. Missing
    // sounds do not fail the load; they become messages.
    std::string error = "stale";
    ASSERT_TRUE(audio.loadSoundBank(content, data.reader(), "English", error, nullptr, ""));
    EXPECT_EQ(error, "");

    ASSERT_EQ(audio.weaponSounds.size(), 1u);
    const WeaponSounds& gun = audio.weaponSounds.at("gun-x");
    EXPECT_EQ(gun.fire, audio.findClip("common/data/sound/gun2.wav"));
    EXPECT_EQ(gun.channelMask, 0xFFFFu);
    EXPECT_EQ(gun.priority, 55);

    EXPECT_TRUE(hasLine(audio, "Unavailable audio: common/data/sound/missing.wav"));
    EXPECT_TRUE(hasLine(audio, "Unavailable audio: COMMON/DATA/SOUND/ENGLISH/V-KEY.WAV"));
    EXPECT_TRUE(hasLine(audio, "Unavailable embedded audio: OBJECT/MISSING.GAF cannot read resource"));
    EXPECT_TRUE(hasLine(audio, "Unavailable HUD audio: COMMON/DATA/PANEL/PANEL.GAF"));
    const auto broken = std::find_if(audio.messages.begin(), audio.messages.end(), [](const std::string& line) {
        return line.starts_with("Unavailable embedded audio: OBJECT/BROKEN.GAF ");
    });
    ASSERT_NE(broken, audio.messages.end());
    // The file was read but could not be parsed, so its reason must differ from the one given for
    // a missing file.
    EXPECT_EQ(broken->find("cannot read resource"), std::string::npos) << *broken;
    EXPECT_TRUE(audio.clips.contains("common/data/sound/missing.wav"));
    EXPECT_FALSE(audio.clips.at("common/data/sound/missing.wav"));
    EXPECT_EQ(audio.banks.at("object/good.gaf").size(), 3u);
    // A failed bank is cached as an empty sample list, which keeps it from being read again;
    // parsedBanks holds just the ones that parsed.
    EXPECT_TRUE(audio.banks.at("object/broken.gaf").empty());
    EXPECT_TRUE(audio.parsedBanks.contains("object/good.gaf"));
    EXPECT_FALSE(audio.parsedBanks.contains("object/broken.gaf"));
    // The panel bank has samples but no sequences, so it is refused as a whole and not even cached
    // as a failure. That is why the next load reads and reports it again while all other failures
    // stay silent.
    EXPECT_FALSE(audio.banks.contains("common/data/panel/panel.gaf"));
    EXPECT_TRUE(audio.panelAlarmSequence.steps.empty());

    // Again: only the panel bank is read and reported again.
    data.reads.clear();
    ASSERT_TRUE(audio.loadSoundBank(content, data.reader(), "English", error, nullptr, ""));
    EXPECT_EQ(data.reads, std::vector<std::string>{"COMMON/DATA/PANEL/PANEL.GAF"});
    EXPECT_EQ(audio.messages, std::vector<std::string>{"Unavailable HUD audio: COMMON/DATA/PANEL/PANEL.GAF"});

    // Without a level id there is no panel and no alarm sequence.
    content.levelId.clear();
    data.reads.clear();
    ASSERT_TRUE(audio.loadSoundBank(content, data.reader(), "English", error, nullptr, ""));
    EXPECT_TRUE(data.reads.empty());
    EXPECT_TRUE(audio.messages.empty());
    EXPECT_TRUE(audio.shieldAlarm.sequence.steps.empty());
}

TEST(SoundBank, InterfaceAndTerrainBanksAreWantedOnlyWhenNamed) {
    MemoryFiles data;
    data.add("MENU/UI.GAF", sampleBank(2));
    data.add("TERRAIN/WATER.GAF", sampleBank(1));
    data.add("TERRAIN/UNUSED.GAF", sampleBank(1));
    data.add("TERRAIN/STILL.GAF", sampleBank(1));

    NativeTileSections tiles;
    tiles.width = 2;
    tiles.height = 1;
    // Ids index this table directly, so four entries make 0 to 3 valid; entry 0 keeps its
    // defaults.
    tiles.sources.resize(4);
    const auto source = [&](size_t id, const char* path, int32_t flags) {
        tiles.sources[id].sourceKind = kNativeSourceAnim;
        tiles.sources[id].flags = flags;
        tiles.sources[id].resolvedPath = path;
    };
    source(1, "TERRAIN/WATER.GAF", kNativeFlagAnimated);
    source(2, "TERRAIN/UNUSED.GAF", kNativeFlagAnimated);
    source(3, "TERRAIN/STILL.GAF", 0);
    // Cell 0 uses sources 1 and 3 (slots 0 and 2), cell 1 an id past the table.
    tiles.cells = {1u | (uint64_t{3} << 32), uint64_t{9} << 16};

    GameAudio audio;
    SceneContent content;
    std::string error;
    ASSERT_TRUE(audio.loadSoundBank(content, data.reader(), "ENGLISH", error, &tiles, "MENU\\UI.GAF"));
    EXPECT_TRUE(audio.banks.contains("terrain/water.gaf"));
    EXPECT_FALSE(audio.banks.contains("terrain/unused.gaf"));
    EXPECT_FALSE(audio.banks.contains("terrain/still.gaf"));
    EXPECT_EQ(audio.interfaceBankPath, "menu/ui.gaf");

    // A cell array of the wrong size is not read; the interface bank not named again is dropped.
    tiles.cells.push_back(1);
    ASSERT_TRUE(audio.loadSoundBank(content, data.reader(), "ENGLISH", error, &tiles, ""));
    EXPECT_FALSE(audio.banks.contains("terrain/water.gaf"));
    EXPECT_FALSE(audio.banks.contains("menu/ui.gaf"));
    EXPECT_EQ(audio.interfaceBankPath, "");
}

TEST(SoundBank, ResetKeepsTheAwaitedWellDoneVoice) {
    auto level = std::make_unique<AudioLevel>();
    ASSERT_NO_FATAL_FAILURE(level->load());
    GameAudio audio;
    // With the device paused no voice can run to its end, so one that has stopped after the reset
    // was stopped by the reset.
    ASSERT_NO_FATAL_FAILURE(test::openStill(audio.engine));
    test::FakeTicks clock;
    clock.attach(audio);
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio));

    const uint64_t other = audio.playSound("common/data/sound/kv-motor.wav", 0xFFFF, 100, true, true, 0);
    ASSERT_NE(other, 0u);
    audio.playWellDoneVoice();
    ASSERT_NE(audio.wellDoneHandle, 0u);
    audio.queueVoice("V-KEY.WAV", 5000, 1000, 0);
    // Puts state in place that the reset has to clear; without it the checks below would pass on a
    // fresh object too.
    audio.weaponSoundStates[3] = {true, true};
    audio.armedActorsBuilt = true;
    audio.lastWorldClockMs = 500.0;

    audio.reset();
    EXPECT_TRUE(audio.engine.isVoicePlaying(audio.wellDoneHandle));
    EXPECT_FALSE(audio.engine.isVoicePlaying(other));
    EXPECT_TRUE(audio.voices.cues.empty());
    EXPECT_TRUE(audio.weaponSoundStates.empty());
    EXPECT_FALSE(audio.armedActorsBuilt);
    // Minus one means that no world time has been seen yet; zero would be a possible clock
    // reading.
    EXPECT_EQ(audio.lastWorldClockMs, -1.0);
    EXPECT_TRUE(audio.wellDoneAwaited);

    // A level load resets too and keeps it; once cleared, a reset stops it.
    ASSERT_NO_FATAL_FAILURE(level->loadSounds(audio));
    EXPECT_TRUE(audio.engine.isVoicePlaying(audio.wellDoneHandle));
    // Copied before the clear so that the last check asks about the same voice, whatever the clear
    // does to wellDoneHandle.
    const uint64_t wellDone = audio.wellDoneHandle;
    audio.clearWellDoneVoice();
    audio.reset();
    EXPECT_FALSE(audio.engine.isVoicePlaying(wellDone));
}

} // namespace
} // namespace kavel
