// Loading the HUD's banks, fonts and cursors from a reader, without a GL context.

#include "hud_fixtures.h"

#include "content/resource_store.h"
#include "render/hud/loading_screen.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_level_loading.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

using test::bankFile;
using test::HudFiles;
using test::hudFixtureFiles;
using test::MemoryReader;

// Prefix of the fixture keys that the tests erase or replace. The loader's error messages give the
// path without it, so a file stored under "COMMON/DATA/MENU/PAUSE.GAF" is reported as
// "MENU/PAUSE.GAF".
const std::string kCommon = "COMMON/DATA/";

// Builds an animation in which each inner list becomes one sequence and each number in it one step
// showing that zero-based picture. With 3 pictures, {{1}, {2}} gives two sequences of one step
// each and leaves picture 0 used by neither. An empty inner list gives a sequence without steps,
// which the refusal cases rely on.
GafAnimation animationWithSteps(size_t pictures, const std::vector<std::vector<uint32_t>>& sequenceImages) {
    GafAnimation animation = test::fixtureAnimation(pictures, 0);
    for (const std::vector<uint32_t>& images : sequenceImages) {
        GafSequence sequence;
        for (const uint32_t image : images) {
            sequence.steps.push_back(gafStep(image, 1));
        }
        animation.sequences.push_back(sequence);
    }
    return animation;
}

// Each case damages a single file of an otherwise complete set, so the message can only come from
// that file. A missing file and an undecodable one are reported with their path, while the checks
// on font and sequence counts mostly have a wording of their own.
TEST(HudResourcesTest, EveryFailureHasItsMessageAndKeepsTheReader) {
    struct Case {
        const char* name;
        std::function<void(HudFiles&)> damage;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"pulsar icon missing", [](HudFiles& f) { f.erase(kCommon + "OBJECT/ITEM/ICON-PULSAR.GAF"); },
         "missing HUD resource: OBJECT/ITEM/ICON-PULSAR.GAF"},
        {"pause picture missing", [](HudFiles& f) { f.erase(kCommon + "MENU/PAUSE.GAF"); },
         "missing HUD resource: MENU/PAUSE.GAF"},
        {"panel without fonts", [](HudFiles& f) { f[kCommon + "PANEL/PANEL.GAF"] = bankFile(4, 16); },
         "invalid HUD resource: PANEL/PANEL.GAF"},
        {"score bank undecodable", [](HudFiles& f) { f[kCommon + "EXTRA/SCORE.GAF"] = {1, 2, 3}; },
         "invalid HUD resource: EXTRA/SCORE.GAF"},
        {"five notification fonts", [](HudFiles& f) { f[kCommon + "EXTRA/V-BONUS.GAF"] = bankFile(3, 3, 5); },
         "invalid notification font or cursor"},
        // A GAF file holds at least one sequence: a file without one is refused by the decoder.
        {"cursor without a sequence", [](HudFiles& f) { f[kCommon + "MENU/CURSOR.GAF"] = bankFile(1, 0); },
         "invalid HUD resource: MENU/CURSOR.GAF"},
        {"no inventory font", [](HudFiles& f) { f[kCommon + "MENU/V-INVENTORY.GAF"] = bankFile(2, 1); },
         "invalid inventory font"},
        {"three menu fonts", [](HudFiles& f) { f[kCommon + "MENU/V-MENU.GAF"] = bankFile(3, 1, 3); },
         "invalid menu font"},
        {"icon without a sequence", [](HudFiles& f) { f[kCommon + "OBJECT/ITEM/ICON-MINE.GAF"] = bankFile(2, 0); },
         "invalid HUD resource: OBJECT/ITEM/ICON-MINE.GAF"},
        {"menu with seven sequences", [](HudFiles& f) { f[kCommon + "MENU/MENU.GAF"] = bankFile(3, 7); },
         "invalid menu cursor"},
        {"menu pointer sequence empty",
         [](HudFiles& f) {
             // Eight sequences are enough to pass the count that the seven-sequence case fails.
             // Only the last one, which has no steps, can cause the refusal here.
             f[kCommon + "MENU/MENU.GAF"] =
                 writeGaf(animationWithSteps(1, {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {}}));
         },
         "invalid menu cursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case keeps the damage of one from reaching the next.
        MemoryReader memory{hudFixtureFiles(), {}};
        c.damage(memory.files);
        HudRenderer hud;
        std::string error;
        EXPECT_FALSE(hud.loadResources(memory.reader(), "CAVE", error));
        EXPECT_EQ(error, c.error);
        // The renderer must hold its reader even after a failed load.
        EXPECT_TRUE(static_cast<bool>(hud.resourceReader));
    }
}

// Loading stops at the first missing file and does not roll back what came before it. The pulsar
// icon has index 7, so icons 0 to 6 must be filled with their cursors started, and slot 7 must
// still be empty.
TEST(HudResourcesTest, IconsBeforeAMissingOneStayLoaded) {
    MemoryReader memory{hudFixtureFiles(), {}};
    memory.files.erase(kCommon + "OBJECT/ITEM/ICON-PULSAR.GAF");
    HudRenderer hud;
    std::string error;
    ASSERT_FALSE(hud.loadResources(memory.reader(), "CAVE", error));
    for (size_t w = 0; w < 7; ++w) {
        EXPECT_EQ(hud.weaponIcons[w].animation.sequences.size(), 2u) << w;
        EXPECT_EQ(hud.weaponIconCursors[w].number, 1u) << w;
    }
    EXPECT_TRUE(hud.weaponIcons[7].animation.sequences.empty());
    // The last name asked for is the COMMON copy of the missing icon, which shows that nothing is
    // requested after the failure.
    EXPECT_EQ(memory.asked.back(), kCommon + "OBJECT/ITEM/ICON-PULSAR.GAF");
}

TEST(HudResourcesTest, ACompleteSetFillsTheRecordAndStartsTheCursors) {
    MemoryReader memory{hudFixtureFiles(), {}};
    HudRenderer hud;
    // A marker value that loading does not produce. A started cursor has number 1, so a slot still
    // holding 77 afterwards was not written at all.
    AnimationCursorState untouched;
    untouched.number = 77;
    hud.panelCursors.fill(untouched);
    std::string error;
    ASSERT_TRUE(hud.loadResources(memory.reader(), "CAVE", error)) << error;

    EXPECT_EQ(hud.panelFonts.size(), 1u);
    EXPECT_EQ(hud.notificationFonts.size(), 6u);
    EXPECT_EQ(hud.inventoryFonts.size(), 1u);
    EXPECT_EQ(hud.menuFonts.size(), 4u);
    for (const HudBank* bank : {&hud.vPanel, &hud.menu, &hud.panel, &hud.vBonus, &hud.weaponIcons[8]}) {
        // Loading sizes the texture list to the bank's pictures, one zero for each, and creates no
        // textures itself.
        EXPECT_EQ(bank->textures, std::vector<uint32_t>(bank->animation.images.size(), 0u));
    }
    EXPECT_EQ(hud.menu.animation.sequences.size(), 8u);
    EXPECT_EQ(hud.menuPointerCursor.number, 1u);
    // Sixteen panel sequences start sixteen cursors; the other slots are left as they were.
    for (size_t i = 0; i < kPanelCursorCount; ++i) {
        EXPECT_EQ(hud.panelCursors[i].number, i < 16 ? 1u : 77u) << i;
    }
    EXPECT_EQ(hud.scrollArrowCursors[0].number, 1u);
    EXPECT_EQ(hud.scrollArrowCursors[1].number, 1u);
    // The world's folder is asked first, then COMMON, in table order.
    ASSERT_GE(memory.asked.size(), 2u);
    EXPECT_EQ(memory.asked[0], "CAVE/DATA/PANEL/V-PANEL.GAF");
    EXPECT_EQ(memory.asked[1], "COMMON/DATA/PANEL/V-PANEL.GAF");
}

// The number of panel cursors started is the smaller of the bank's sequence count and the 26
// slots: 30 sequences start 26 cursors, 10 start 10. The second scroll arrow needs a third bonus
// sequence, and with two it keeps its default state without making the load fail.
TEST(HudResourcesTest, CursorCountsFollowTheBanks) {
    struct Case {
        size_t panelSequences;
        size_t bonusSequences;
        size_t panelStarted;
        bool secondArrow;
    };
    for (const Case c : {Case{30, 3, 26, true}, Case{10, 2, 10, false}}) {
        SCOPED_TRACE(c.panelSequences);
        MemoryReader memory{hudFixtureFiles(), {}};
        // The font counts, 1 here and 6 for the bonus bank, stay at values the loader accepts, so
        // only the sequence counts differ between the cases.
        memory.files[kCommon + "PANEL/PANEL.GAF"] = bankFile(4, c.panelSequences, 1);
        memory.files[kCommon + "EXTRA/V-BONUS.GAF"] = bankFile(3, c.bonusSequences, 6);
        HudRenderer hud;
        std::string error;
        ASSERT_TRUE(hud.loadResources(memory.reader(), "CAVE", error)) << error;
        size_t started = 0;
        for (const AnimationCursorState& cursor : hud.panelCursors) {
            started += cursor.number == 1 ? 1 : 0;
        }
        EXPECT_EQ(started, c.panelStarted);
        EXPECT_EQ(hud.scrollArrowCursors[0].number, 1u);
        EXPECT_EQ(hud.scrollArrowCursors[1] == AnimationCursorState{}, !c.secondArrow);
    }
}

TEST(HudResourcesTest, TheWorldsCopyWinsAndAPlainNameFallsBackToCommon) {
    MemoryReader memory{hudFixtureFiles(), {}};
    // Nine sequences instead of the eight in the COMMON fixture make it visible which copy was
    // loaded. The menu check accepts the larger count.
    memory.files["UNDERGROUND/DATA/MENU/MENU.GAF"] = bankFile(3, 9);
    HudRenderer hud;
    std::string error;
    ASSERT_TRUE(hud.loadResources(memory.reader(), "UNDERGROUND", error)) << error;
    EXPECT_EQ(hud.menu.animation.sequences.size(), 9u);

    // A level path without a separator is its own world folder, which holds nothing.
    memory.asked.clear();
    HudRenderer plain;
    ASSERT_TRUE(plain.loadResources(memory.reader(), "T1U1.3DG", error)) << error;
    EXPECT_EQ(plain.menu.animation.sequences.size(), 8u);
    // As the folder holds nothing, each resource costs two requests. Even positions hold the
    // world's path and odd ones the COMMON path.
    ASSERT_EQ(memory.asked.size() % 2, 0u);
    for (size_t i = 0; i < memory.asked.size(); i += 2) {
        // A search with rfind limited to position 0 returns 0 only when the name starts with the
        // prefix.
        EXPECT_EQ(memory.asked[i].rfind("T1U1.3DG/DATA/", 0), 0u) << memory.asked[i];
        EXPECT_EQ(memory.asked[i + 1].rfind(kCommon, 0), 0u) << memory.asked[i + 1];
    }
}

// The same probe is stored under seven paths, and the set of decoded pictures tells the modes
// apart. {false, true, true} means the pictures that sequences use, {true, false, false} the first
// picture alone, {false, true, false} the first sequence's picture, and {true, true, true} all of
// them.
TEST(HudResourcesTest, DecodeModesKeepOnlyThePicturesTheHudDraws) {
    // Sequence 0 shows picture 1, sequence 1 picture 2: every mode keeps a different set.
    const std::vector<uint8_t> probe = writeGaf(animationWithSteps(3, {{1}, {2}}));
    struct Case {
        const char* path;
        // A pointer to member lets each row name the bank its path must fill, so one loop can
        // check them all.
        HudBank HudRenderer::*bank;
        std::vector<bool> decoded;
    };
    const std::vector<Case> cases = {
        {"PANEL/V-PANEL.GAF", &HudRenderer::vPanel, {false, true, true}},
        {"MENU/PAUSE.GAF", &HudRenderer::pause, {true, false, false}},
        {"EXTRA/SCORE.GAF", &HudRenderer::score, {false, true, false}},
        {"MENU/CURSOR.GAF", &HudRenderer::cursor, {false, true, false}},
        {"EXTRA/COINS.GAF", &HudRenderer::coins, {false, true, true}},
        {"OBJECT/FX/DARKZONE.GAF", &HudRenderer::darkZone, {true, false, false}},
        {"OBJECT/ITEM/SURPRISE.GAF", &HudRenderer::surprise, {true, true, true}},
    };
    MemoryReader memory{hudFixtureFiles(), {}};
    for (const Case& c : cases) {
        memory.files[kCommon + c.path] = probe;
    }
    HudRenderer hud;
    std::string error;
    ASSERT_TRUE(hud.loadResources(memory.reader(), "CAVE", error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<GafImage>& images = (hud.*c.bank).animation.images;
        // A picture that is not decoded keeps its slot with empty pixels, so the picture numbers
        // in the steps stay valid.
        ASSERT_EQ(images.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(!images[i].pixels.empty(), c.decoded[i]) << i;
        }
    }
}

// A missing file, an undecodable one and a wrong sequence count share one message. A file with the
// right count but an unusable sequence gets the other. After any of these the animation must be
// empty, not partly filled.
TEST(LoadingScreenTest, LoadRefusesAFileItCannotShow) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Separates a file that is absent from one that exists with bad content. When false, the
        // bytes are not stored.
        bool present;
        std::string error;
    };
    const std::string first = "missing or invalid loading resource: COMMON/DATA/MENU/LOADSCREEN.GAF";
    // Both four and six sequences are refused, so the count must be exactly five. In the
    // missing-picture case the fifth sequence has a valid second step, which does not make up for
    // a first step without a picture.
    const std::vector<Case> cases = {
        {"missing", {}, false, first},
        {"undecodable", {0, 1, 2}, true, first},
        {"six sequences", bankFile(5, 6), true, first},
        {"four sequences", bankFile(5, 4), true, first},
        {"missing first picture", writeGaf(animationWithSteps(4, {{0}, {1}, {2}, {3}, {kGafNoImage, 0}})), true,
         "invalid loading resource sequence"},
        {"sequence without steps", writeGaf(animationWithSteps(5, {{0}, {1}, {}, {3}, {4}})), true,
         "invalid loading resource sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReader memory;
        if (c.present) {
            memory.files[kLoadingScreenPath] = c.bytes;
        }
        LoadingScreen screen;
        std::string error;
        EXPECT_FALSE(screen.load(memory.reader(), error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(screen.animation.images.empty());
        EXPECT_TRUE(screen.animation.sequences.empty());
    }
}

// Calling load again on a filled screen succeeds without reading the file, so five loads leave one
// entry in the log. The phase runs through 0, 1, 2, 3 and returns to 0 on the fifth advance,
// although the file has five sequences.
TEST(LoadingScreenTest, LoadsOnceAndCyclesItsPictures) {
    MemoryReader memory;
    memory.files[kLoadingScreenPath] = bankFile(5, 5);
    LoadingScreen screen;
    std::string error;
    std::vector<size_t> shown;
    for (int load = 0; load < 5; ++load) {
        ASSERT_TRUE(screen.load(memory.reader(), error)) << error;
        screen.advanceSpinner(true);
        shown.push_back(screen.phase);
    }
    EXPECT_EQ(shown, (std::vector<size_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(memory.asked, std::vector<std::string>{kLoadingScreenPath});
    EXPECT_EQ(screen.textures, std::vector<uint32_t>(5, 0u));
}

TEST(HudSampleWorldTest, EveryWorldFolderLoadsItsHud) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << store.error;
    const HudResourceReader reader = sample_levels::storeReader(store);
    std::vector<uint8_t> commonMenu;
    std::vector<uint8_t> ownMenu;
    ASSERT_TRUE(store.read("COMMON/DATA/MENU/MENU.GAF", commonMenu));
    ASSERT_TRUE(store.read("UNDERGROUND/DATA/MENU/MENU.GAF", ownMenu));
    GafAnimation common;
    GafAnimation own;
    ASSERT_TRUE(decodeGaf(commonMenu, common, kGafModeAll));
    ASSERT_TRUE(decodeGaf(ownMenu, own, kGafModeAll));
    // If the two menus were equal, the comparison in the loop could not tell which copy a world
    // had received.
    ASSERT_NE(common, own);
    for (const auto& entry : sampleLevelCatalogue()) {
        SCOPED_TRACE(entry.mapPath());
        const std::string& world = entry.folder;
        HudRenderer hud;
        std::string error;
        ASSERT_TRUE(hud.loadResources(reader, world, error)) << error;
        // UNDERGROUND must get its own menu, and the other folders in the catalogue must fall back
        // to the COMMON one.
        EXPECT_EQ(hud.menu.animation, world == "UNDERGROUND" ? own : common);
    }

    LoadingScreen screen;
    std::string error;
    EXPECT_TRUE(screen.load(reader, error)) << error;
    EXPECT_EQ(screen.animation.sequences.size(), kLoadingScreenSequences);
}

} // namespace
} // namespace kavel
