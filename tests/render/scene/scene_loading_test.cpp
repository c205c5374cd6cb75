// Loading a level's banks: the plan honoured, the time warp, the orbit slots, the effect banks,
// the refusals; and the per-object display values.

#include "scene_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// A level with a player, a crate and a time-warp bank.
struct LoadFixture : SceneFixture {
    // Object 0 is the player and object 1 the crate. The backslashes and capitals are deliberate
    // input: banks are looked up under lower-case paths with forward slashes.
    LoadFixture() {
        addClass("Hero", "player", "OBJ\\HERO.GAF", 1);
        addClass("Crate", "thing", "OBJ\\CRATE.GAF", 2);
        set.addObject("Hero", 100, 100, "player");
        set.addObject("Crate", 200, 100);
        serve("OBJ\\HERO.GAF", makeBank(25));
        serve("OBJ\\CRATE.GAF", makeBank(3));
        servePath(kTimeWarpBankPath, makeBank(1));
    }
};

TEST(SceneLoading, LoadsBanksChannelsAndTheTimeWarp) {
    LoadFixture f;
    f.loadOrFail();
    EXPECT_TRUE(f.scene.banks.contains("common/data/obj/hero.gaf"));
    EXPECT_TRUE(f.scene.banks.contains("common/data/obj/crate.gaf"));
    ASSERT_TRUE(f.scene.banks.contains(kTimeWarpBankPath));
    for (const auto& [key, bank] : f.scene.banks) {
        // One zero handle per picture: loading decodes the banks but creates no textures, so it
        // runs without a GL context.
        EXPECT_EQ(bank.textures, std::vector<uint32_t>(bank.animation.images.size(), 0)) << key;
    }
    EXPECT_EQ(f.scene.actorCount, 2u);
    // The class asks for sequence 1, but the player's body starts at its own fixed sequence. The
    // crate keeps the index from its class.
    EXPECT_EQ(f.body(0).sequence, kPlayerBodySequence);
    EXPECT_EQ(f.body(1).sequence, 2u);
}

// Each case spoils one thing in an otherwise loadable level and expects a refusal with the exact
// message. The damage must come before load, which is where the classes and files are read.
TEST(SceneLoading, Refusals) {
    struct Case {
        const char* what;
        void (*damage)(LoadFixture&);
        const char* error;
    };
    // Four different faults of the time warp share one message, among them a bank that decodes but
    // has nothing to play. The other messages name the file in capitals, although the served files
    // are keyed in lower case.
    const Case cases[] = {
        {"time warp missing", [](LoadFixture& f) { f.files.erase(kTimeWarpBankPath); },
         "cannot decode Time Warp effect"},
        {"time warp without sequences", [](LoadFixture& f) { f.servePath(kTimeWarpBankPath, makeBank(0)); },
         "cannot decode Time Warp effect"},
        {"time warp with an empty first sequence",
         [](LoadFixture& f) { f.servePath(kTimeWarpBankPath, makeBank(2, 0)); }, "cannot decode Time Warp effect"},
        {"time warp undecodable", [](LoadFixture& f) { f.files[kTimeWarpBankPath] = {1, 2, 3}; },
         "cannot decode Time Warp effect"},
        {"placed sprite missing", [](LoadFixture& f) { f.files.erase(f.dataPath("OBJ\\CRATE.GAF")); },
         "cannot decode placed sprite: COMMON/DATA/OBJ/CRATE.GAF"},
        {"orbit effect missing",
         [](LoadFixture& f) { f.addClass("Invulnerability-FX-2", "fx", "FX\\SHINE.GAF", 1); },
         "cannot decode orbit effect: COMMON/DATA/FX/SHINE.GAF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFixture f;
        c.damage(f);
        std::string error;
        // A failure in the content itself throws in readContent, so it cannot pass for the
        // expected refusal.
        EXPECT_FALSE(f.load(error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SceneLoading, SecondLoadIsRefusedAndChangesNothing) {
    LoadFixture f;
    f.loadOrFail();
    const size_t banks = f.scene.banks.size();
    const size_t channels = f.scene.channels.size();
    std::string error;
    // The renderer is called directly because the fixture's load would first read the content
    // again and reset the actors.
    EXPECT_FALSE(f.scene.load(f.content, f.reader(), error));
    EXPECT_EQ(error, "scene renderer must be cleared before reload");
    EXPECT_EQ(f.scene.banks.size(), banks);
    EXPECT_EQ(f.scene.channels.size(), channels);
}

TEST(SceneLoading, WithoutAPlayerNoTimeWarpIsDecoded) {
    // The base fixture still serves the time-warp file, so its absence from the banks means it was
    // not decoded, not that it was missing. The plan lists its first sequence all the same.
    SceneFixture f;
    f.addClass("Crate", "thing", "OBJ\\CRATE.GAF", 2);
    f.set.addObject("Crate", 200, 100);
    f.serve("OBJ\\CRATE.GAF", makeBank(3));
    f.loadOrFail();
    EXPECT_FALSE(f.scene.banks.contains(kTimeWarpBankPath));
    EXPECT_EQ(f.scene.bankPlan.at(kTimeWarpBankPath).sequences, (std::set<int32_t>{1}));
}

TEST(SceneLoading, OrbitSlots) {
    LoadFixture f;
    // The name is in lower case here and still finds its slot. The altitude 7.8 is expected as 7,
    // without its fraction, and the oscillation values come from the nested block.
    f.addClass("invulnerability-fx-3", "fx", "FX\\ORBIT.GAF", 2,
               {textAssign("Altitude", {"7.8"}),
                textBlock("type", {"fx"}, {textAssign("vertical-amplitude", {"3"}), textAssign("only-when-visible", {"yes"})})});
    f.addClass("Touch-And-Destroy-FX-1", "fx", "FX\\ORBIT.GAF", 4);
    // Matching by prefix would take this for FX-1. Its file is not served, so an attempt to decode
    // it would also show up in the read counts checked at the end.
    f.addClass("Touch-And-Destroy-FX-10", "fx", "FX\\OTHER.GAF", 1); // longer name: no slot
    f.addClass("Shine", "fx", "OBJ\\CRATE.GAF", 1);
    f.addClass("No-Inertia-Control-FX-1", "fx", "OBJ\\CRATE.GAF", 3); // already decoded by the sync
    f.serve("FX\\ORBIT.GAF", makeBank(5));
    f.loadOrFail();
    EXPECT_EQ(f.scene.orbitBanks[3], (std::pair<std::string, uint32_t>{"COMMON/DATA/FX/ORBIT.GAF", 2}));
    EXPECT_EQ(f.scene.orbitOscillation[3].altitude, 7.0f);
    EXPECT_EQ(f.scene.orbitOscillation[3].amplitude, 3.0f);
    EXPECT_TRUE(f.scene.orbitOscillation[3].onlyWhenVisible);
    EXPECT_EQ(f.scene.orbitBanks[6], (std::pair<std::string, uint32_t>{"COMMON/DATA/FX/ORBIT.GAF", 4}));
    // The index belongs to the slot, not the bank: this slot plays sequence 3 of the same file
    // whose sequence 2 is the crate's body.
    EXPECT_EQ(f.scene.orbitBanks[0].second, 3u);
    for (const size_t empty : {1u, 2u, 4u, 5u, 7u, 8u}) {
        EXPECT_TRUE(f.scene.orbitBanks[empty].first.empty()) << empty;
        EXPECT_EQ(f.scene.orbitBanks[empty].second, 0u) << empty;
    }
    // Each bank is read once, whoever asks for it first.
    EXPECT_EQ(f.reads.at("common/data/fx/orbit.gaf"), 1);
    EXPECT_EQ(f.reads.at("common/data/obj/crate.gaf"), 1);
    EXPECT_FALSE(f.reads.contains("common/data/fx/other.gaf"));
}

TEST(SceneLoading, DecodeHonoursThePlan) {
    LoadFixture f;
    GafAnimation bank;
    // Each sequence shows its own picture, so the pictures that keep their pixels reveal which
    // sequences were decoded.
    for (uint32_t i = 0; i < 3; ++i) {
        bank.images.push_back(gafImageFromPixels(1, 1, {static_cast<uint16_t>(i + 1)}));
        GafSequence sequence;
        sequence.steps.push_back(gafStep(i, 1));
        bank.sequences.push_back(sequence);
    }
    f.serve("OBJ\\CRATE.GAF", bank);
    f.loadOrFail();
    const GafAnimation& crate = f.scene.banks.at("common/data/obj/crate.gaf").animation;
    // Unplanned pictures lose their pixels but keep their place in the list, so the picture
    // numbers in the steps stay valid. The crate uses sequence 2, hence picture 1.
    ASSERT_EQ(crate.images.size(), 3u);
    EXPECT_TRUE(crate.images[0].pixels.empty());
    EXPECT_FALSE(crate.images[1].pixels.empty());
    EXPECT_TRUE(crate.images[2].pixels.empty());

    GafAnimation out;
    // This renderer was never loaded, so it was never given a file reader and has to report
    // failure.
    SceneRenderer unread;
    EXPECT_FALSE(unread.decodeBank("COMMON/DATA/OBJ/CRATE.GAF", out));
}

TEST(SceneLoading, EffectBanksAreDecodedOnceAndFailuresSkipped) {
    LoadFixture f;
    // The weapon block names Shell as its ammo, and that reference brings the shell's bank in.
    // Nothing refers to Lonely, so its bank stays out although the file is served.
    f.addClass("Gun", "thing", {}, 1, {textBlock("type", {"weapon"}, {textAssign("Ammo", {"Shell"})})});
    f.addClass("Shell", "ammo", "AMMO\\SHELL.GAF", 1,
               {textAssign("shadow-gaf", {"AMMO\\GONE.GAF"}), textAssign("shadow-index", {"1"})});
    f.addClass("Lonely", "fx", "FX\\LONELY.GAF", 1);
    f.serve("AMMO\\SHELL.GAF", makeBank(2));
    f.serve("FX\\LONELY.GAF", makeBank(2));
    f.loadOrFail();
    f.scene.loadEffectBanks(f.content);
    // The second call finds the shell's bank already present and does not read it again. A failed
    // bank leaves nothing behind to find, so it is tried anew.
    f.scene.loadEffectBanks(f.content);
    EXPECT_TRUE(f.scene.banks.contains("common/data/ammo/shell.gaf"));
    EXPECT_FALSE(f.scene.banks.contains("common/data/ammo/gone.gaf"));
    EXPECT_FALSE(f.scene.banks.contains("common/data/fx/lonely.gaf"));
    EXPECT_EQ(f.reads.at("common/data/ammo/shell.gaf"), 1);
    EXPECT_EQ(f.reads.at("common/data/ammo/gone.gaf"), 2); // once per call
}

TEST(SceneLoading, DisplayValuesFollowThePropertyList) {
    LoadFixture f;
    // The trailing letter separates the two altitude readings: one takes the leading number, 12.5,
    // while the checked one demands a complete number and falls back to 0.
    f.set.objects[1].statements = {textAssign("Altitude", {"12.5x"}),
                                   textBlock("Thrust", {}, {textAssign("Max", {"3.5"})}),
                                   textAssign("Use-delta-packing", {"yes"})};
    f.loadOrFail();
    const ObjectDisplayCache& info = f.scene.renderInfoForObject(f.content.objects[1]);
    EXPECT_EQ(info.altitude, 12.5f);
    EXPECT_EQ(info.altitudeChecked, 0.0f); // not a number as a whole
    EXPECT_EQ(info.thrustMax, 3.5f);
    EXPECT_TRUE(info.useDeltaPacking);
    // The copy differs from the original only in its property list. Values kept by object alone
    // would give the old 0 here instead of 4, and delta packing would stay on although the new
    // list does not mention it.
    ContentObject changed = f.content.objects[1];
    changed.properties = std::make_shared<TextNodeList>(TextNodeList{textAssign("Altitude", {"4"})});
    EXPECT_EQ(f.scene.renderInfoForObject(changed).altitudeChecked, 4.0f);
    EXPECT_FALSE(f.scene.renderInfoForObject(changed).useDeltaPacking);
}

} // namespace
} // namespace kavel
