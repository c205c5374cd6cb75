// The pure rules of the game audio: cache paths, channel masks, level and pan, the weapon-sound
// state machine, armed actors and the voice queue's timing.

#include "audio/game/game_audio.h"
#include "world/records/actor_state.h"
#include "writers/content_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

// A bare name is lower-cased and put under common/data/sound/, while a name that already has a
// directory keeps it and only changes case and slashes. An empty name stays empty, so it never
// turns into the path of the directory itself.
TEST(SoundRules, PathsAreNormalisedOneWay) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"", ""},
        {"shield-alarm.wav", "common/data/sound/shield-alarm.wav"},
        {"KV-MOTOR.WAV", "common/data/sound/kv-motor.wav"},
        {"COMMON/DATA/SOUND/ENGLISH/V-KEY.WAV", "common/data/sound/english/v-key.wav"},
        {"Object\\Burner\\BURN.WAV", "object/burner/burn.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soundPathFor(c.name), c.path) << c.name;
    }
    // Only ASCII letters change.
    EXPECT_EQ(toLower("AbC-\xC9\xE9.WAV"), "abc-\xC9\xE9.wav");
    EXPECT_EQ(normalizeSoundPath("A\\B/C"), "a/b/c");
    // Neither order is less, so an ordered container using this comparison treats both spellings
    // as one key. Checking a single direction would not prove that.
    EXPECT_FALSE(SoundPathLess{}("COMMON\\DATA\\X.WAV", "common/data/x.wav"));
    EXPECT_FALSE(SoundPathLess{}("common/data/x.wav", "COMMON\\DATA\\X.WAV"));
}

TEST(SoundRules, LevelsBecomeIntegersOnlyWhenTheyFit) {
    // 2^63 is exact as a double but one more than the largest int64_t, so it gives 0, while -2^63
    // is the smallest int64_t and is kept. The last row is 2^63 - 1024, the largest double below
    // the limit. Values that fit are cut toward zero: -2.7 becomes -2.
    const double twoTo63 = 9223372036854775808.0;
    const struct {
        double value;
        int64_t expected;
    } cases[] = {
        {0.0, 0},
        {65535.9, 65535},
        {-2.7, -2},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {twoTo63, 0},
        {-twoTo63, std::numeric_limits<int64_t>::min()},
        {-twoTo63 * 2.0, 0},
        {9223372036854774784.0, 9223372036854774784},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInt64OrZero(c.value), c.expected) << c.value;
    }
}

TEST(SoundRules, ChannelRangeGivesAMask) {
    // Channels count from 1 and channel n is bit n - 1, so 9 to 12 sets bits 8 to 11, which is
    // 0x0F00. Ends outside 1 to 16 are clamped and a reversed range gives an empty mask. Text that
    // is not a number is skipped, so "x", "2", "3" means channels 2 and 3.
    const struct {
        std::vector<TextNode> properties;
        uint32_t mask;
    } cases[] = {
        {{}, 0xFF00},
        {{textAssign("Sample-channel-range", {"9", "12"})}, 0x0F00},
        {{textAssign("Sample-channel-range", {"12", "3"})}, 0},
        {{textAssign("Sample-channel-range", {"0", "20"})}, 0xFFFF},
        {{textAssign("Sample-channel-range", {"5"})}, 0xFF00},
        {{textAssign("Sample-channel-range", {"x", "2", "3"})}, 0x0006},
        {{textAssign("sample-channel-range", {"1", "1"}), textAssign("Sample-channel-range", {"16", "16"})}, 0x8000},
        {{textAssign("Sample-channel-range", {"-5", "2"})}, 0x0003},
    };
    for (const auto& c : cases) {
        // 0xFF00 is the fallback mask. It comes back when the property is absent or holds only one
        // number, but not for a reversed range, which stays 0.
        EXPECT_EQ(sampleChannelMask(c.properties, 0xFF00), c.mask);
    }
}

TEST(SoundRules, SceneModelFadesOverThreeHalfWidths) {
    GameAudio audio;
    audio.sceneAudio = true;
    const SoundPosition listener{1000.0f, 1000.0f, 0.0f};
    // Sources are offsets from a listener away from the origin, so a level computed from absolute
    // coordinates would fail here.
    const auto at = [&](float dx, float dy, float dz = 0.0f) {
        return audio.soundLevels({1000.0f + dx, 1000.0f + dy, dz}, listener);
    };
    EXPECT_EQ(at(0, 0), (SoundLevels{65535, 0}));
    EXPECT_EQ(at(80, 0).volume16, 65535u);
    EXPECT_EQ(at(-40, 20).volume16, 65535u);
    // With the half width at its default, three of them make 960 pixels, where the volume reaches
    // 0. The pan keeps its sign and is capped at 29490, about nine tenths of 32767, so 2000 pixels
    // to the left gives no more than 960 to the right.
    EXPECT_EQ(at(960, 0), (SoundLevels{0, 29490}));
    EXPECT_EQ(at(0, 480).volume16, 0u);
    EXPECT_EQ(at(-2000, 0).pan16, -29490);
    // Below counts twice: 240 down sounds like 480 to the side.
    EXPECT_EQ(at(0, 240).volume16, at(480, 0).volume16);
    EXPECT_GT(at(480, 0).volume16, 0u);
    EXPECT_LT(at(480, 0).volume16, 65535u);
    EXPECT_GT(at(200, 0).volume16, at(300, 0).volume16);
    // A position that is not finite gives silence in the centre. Converting NaN to an integer is
    // undefined in C++, so it has to be caught before the levels are formed.
    EXPECT_EQ(at(std::nanf(""), 0), (SoundLevels{0, 0}));
    EXPECT_EQ(audio.soundLevels({0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}), (SoundLevels{0, 0}));
    // A half width of 0 counts as 1.
    audio.listenerHalfWidth = 0;
    // The distances scale with the half width: 0.25 of 1 is still at full volume, like 80 pixels
    // of 320, and 4 lies beyond the three half widths.
    EXPECT_EQ(at(0.25f, 0).volume16, 65535u);
    EXPECT_EQ(at(4, 0).volume16, 0u);
}

// Without sceneAudio the volume is either full or 0. The limit holds on each axis separately:
// (-100, 400, 400) is heard although its straight distance is well over 400. The pan is the x
// offset over the half width, cut toward zero, so 160 / 320 * 32767 gives 16383 and -100 gives
// -10239. It is still reported when the volume is 0.
TEST(SoundRules, CloseRangeModelCutsAt400Pixels) {
    GameAudio audio;
    const SoundPosition listener{0.0f, 0.0f, 0.0f};
    const struct {
        SoundPosition source;
        SoundLevels levels;
    } cases[] = {
        {{400, 0, 0}, {65535, 32767}},  {{401, 0, 0}, {0, 32767}},     {{0, 401, 0}, {0, 0}},
        {{0, 0, -401}, {0, 0}},         {{160, 0, 0}, {65535, 16383}}, {{-320, 0, 0}, {65535, -32767}},
        {{-100, 400, 400}, {65535, -10239}}, {{std::nanf(""), 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio.soundLevels(c.source, listener), c.levels) << c.source.x << " " << c.source.y;
    }
    audio.listenerHalfWidth = 0;
    // Here a half width of 0 centres the sound, unlike the scene model, which then counts with 1.
    EXPECT_EQ(audio.soundLevels({100, 0, 0}, listener), (SoundLevels{65535, 0}));
}

// One step of the machine: inputs, state before, actions and state after.
struct StepCase {
    const char* what;
    WeaponSoundInputs in;
    WeaponSoundState before;
    WeaponSoundActions act;
    WeaponSoundState after;
};

// The base case is a player's looping weapon with start, fire and end clips but no no-ammo clip.
// The rows change only what they are about, so a new default here shifts the meaning of every row.
WeaponSoundInputs flamer(bool firing, bool busy, uint32_t ammo = 50) {
    WeaponSoundInputs in;
    in.hasStart = in.hasFire = in.hasEnd = true;
    in.loop = true;
    in.isPlayer = true;
    in.hasStock = true;
    in.ammo = ammo;
    in.firing = firing;
    in.busy = busy;
    return in;
}

// The inputs are taken by value, so the change stays in one row. A plain function pointer accepts
// only lambdas without captures.
WeaponSoundInputs with(WeaponSoundInputs in, void (*change)(WeaponSoundInputs&)) {
    change(in);
    return in;
}

// A full burst goes from idle to starting, waits there while the channel is busy, turns to firing
// without playing anything, starts the fire sound one step later and returns to idle on release.
// Each row brings its own state before the step, so the rows do not depend on their order.
TEST(SoundRules, WeaponSoundStateMachine) {
    WeaponSoundActions none;
    WeaponSoundActions start;
    start.playStart = true;
    WeaponSoundActions loopFire;
    // fireLoops needs more than a looping weapon: the row for another actor keeps in.loop set and
    // still expects a plain playFire.
    loopFire.playFire = loopFire.fireLoops = true;
    WeaponSoundActions fire;
    fire.playFire = true;
    WeaponSoundActions end;
    // The own channel is stopped together with the end sound, because a looping fire sound would
    // not finish by itself.
    end.stopOwnChannel = end.playEnd = true;
    WeaponSoundActions noAmmo;
    noAmmo.playNoAmmo = true;
    WeaponSoundActions stopMask;
    stopMask.stopMask = true;
    WeaponSoundActions cutNoAmmo;
    cutNoAmmo.stopOwnChannel = cutNoAmmo.playNoAmmo = true;

    const WeaponSoundState idle{false, false};
    const WeaponSoundState starting{true, false};
    const WeaponSoundState firing{false, true};

    const StepCase cases[] = {
        {"trigger starts the start sound", flamer(true, false), idle, start, starting},
        {"start sound still on the channel", flamer(true, true), starting, none, starting},
        {"channel free: fire is armed, nothing plays", flamer(true, false), starting, none, firing},
        {"fire loops for the player", flamer(true, false), firing, loopFire, firing},
        {"looping fire keeps the channel", flamer(true, true), firing, none, firing},
        {"release plays the end", flamer(false, true), firing, end, idle},
        {"release while idle does nothing", flamer(false, false), idle, none, idle},
        {"empty stock plays no-ammo", with(flamer(true, false, 0), [](WeaponSoundInputs& in) { in.hasNoAmmo = true; }),
         idle, noAmmo, idle},
        {"no stock at all plays no-ammo",
         with(flamer(true, false), [](WeaponSoundInputs& in) { in.hasStock = false, in.hasNoAmmo = true; }), idle,
         noAmmo, idle},
        {"no stock cuts a running fire and plays no-ammo",
         with(flamer(true, true), [](WeaponSoundInputs& in) { in.hasStock = false, in.hasNoAmmo = true; }), firing,
         cutNoAmmo, idle},
        {"no stock, released, stops the looping mask",
         with(flamer(false, true), [](WeaponSoundInputs& in) { in.hasStock = false; }), firing, stopMask, firing},
        {"another actor repeats its fire without looping",
         with(flamer(true, false), [](WeaponSoundInputs& in) { in.hasStart = false, in.isPlayer = false; }), firing,
         fire, firing},
        {"a whole-range weapon never waits",
         with(flamer(true, true), [](WeaponSoundInputs& in) { in.hasStart = false, in.anyChannel = true; }), firing,
         loopFire, firing},
        {"a whole-range weapon never stops a channel on release",
         with(flamer(false, true), [](WeaponSoundInputs& in) { in.anyChannel = true; }), firing,
         [] {
             // Only playEnd is set, in contrast to the shared end actions, which also stop the
             // weapon's own channel.
             WeaponSoundActions a;
             a.playEnd = true;
             return a;
         }(),
         idle},
        {"no fire clip: the start plays once per burst",
         with(flamer(true, false), [](WeaponSoundInputs& in) { in.hasFire = false; }), starting, none, idle},
    };
    for (const StepCase& c : cases) {
        // The step changes the state in place, so it works on a copy of the constant row. Actions
        // and state are compared separately, because a step can play the right sound and still
        // move to the wrong state.
        WeaponSoundState state = c.before;
        EXPECT_EQ(weaponSoundStep(c.in, state), c.act) << c.what;
        EXPECT_EQ(state, c.after) << c.what;
    }
}

TEST(SoundRules, ArmedActorsHaveWeaponsAndAFightingSubType) {
    const auto object = [](const std::string& subType) {
        ContentObject o;
        o.properties = std::make_shared<TextNodeList>(TextNodeList{textAssign("Sub-type", {subType})});
        return o;
    };
    ActorState armed;
    // One default-built slot is enough to count as having a weapon, so the refusals below can only
    // come from the sub-type.
    armed.weapons.emplace_back();
    const ActorState unarmed;
    for (const char* subType : {"ammo", "fx", "item", "lift", "gate", "thing"}) {
        EXPECT_FALSE(isArmedActor(object(subType), armed)) << subType;
    }
    EXPECT_TRUE(isArmedActor(object("tank"), armed));
    EXPECT_FALSE(isArmedActor(object("tank"), unarmed));
}

TEST(SoundRules, VoiceQueueTiming) {
    std::vector<std::string> out;
    const auto take = [&](VoiceQueue& queue, uint64_t now) {
        // Cleared first, so the result holds only the voices this call handed over, in the order
        // they were played.
        out.clear();
        queue.takeDue(now, [&](const std::string& path) { out.push_back(path); });
        return out;
    };
    using Paths = std::vector<std::string>;

    VoiceQueue queue;
    // The numbers after the path start with the current time, the delay and the spacing: 1000 +
    // 300 makes the voice due at 1300, and playing it then blocks others until 2300.
    queue.push("a", 1000, 300, 1000, 0);
    // The second request would be due at 1100, but it does not bring the queued one forward:
    // nothing plays at 1299.
    queue.push("a", 1100, 0, 1000, 0); // already queued
    queue.push("", 1000, 0, 0, 0);
    ASSERT_EQ(queue.cues.size(), 1u);
    EXPECT_EQ(take(queue, 1299), Paths{});
    EXPECT_EQ(take(queue, 1300), Paths{"a"});
    EXPECT_EQ(queue.nextVoiceTicks, 2300u);
    // Played, it stays until its expiry and keeps the same voice out.
    queue.push("a", 1400, 0, 1000, 0);
    EXPECT_EQ(take(queue, 1400), Paths{});
    EXPECT_EQ(queue.cues.size(), 1u);
    EXPECT_EQ(take(queue, 2300), Paths{});
    EXPECT_TRUE(queue.cues.empty());

    // Two due together: the second meets the first's spacing and is passed over for good.
    queue.push("b", 3000, 0, 1000, 0);
    queue.push("c", 3000, 0, 1000, 5000);
    EXPECT_EQ(take(queue, 3000), Paths{"b"});
    // By 4500 the spacing set by "b" is over, since 3000 + 1000 is 4000, and "c" still does not
    // play.
    EXPECT_EQ(take(queue, 4500), Paths{});
    // Without spacing the next one may follow at once.
    queue.push("d", 9000, 0, 0, 0);
    queue.push("e", 9000, 0, 0, 0);
    EXPECT_EQ(take(queue, 9000), (Paths{"d", "e"}));

    // Negative timings count as 0; the times saturate.
    VoiceQueue edge;
    edge.push("n", 500, -300, -1, -7);
    EXPECT_EQ(edge.cues.at(0).due, 500u);
    EXPECT_EQ(edge.cues.at(0).expiry, 500u);
    // Plain unsigned addition would wrap from max - 10 to 89 and make a far-off voice due at once.
    edge.push("far", std::numeric_limits<uint64_t>::max() - 10, 100, 100, 100);
    EXPECT_EQ(edge.cues.at(1).due, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(edge.cues.at(1).expiry, std::numeric_limits<uint64_t>::max());
}

} // namespace
} // namespace kavel
