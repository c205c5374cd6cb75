// The benchmark's fixed data: the scene table, the run options and the report's defaults.

#include "bench/benchmark_report.h"
#include "bench/benchmark_scenes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

// Every field of a run's options that the preset sets, then compared field by field with the
// defaults, so a field copied by mistake shows up.
GameOptions presetOver(GameOptions base) {
    base.width = 640;
    base.height = 480;
    base.vsync = false;
    base.frameCap = 0;
    base.groundDetails = false;
    base.music = false;
    base.fpsCounter = true;
    base.playerName = "Benchmark";
    return base;
}

TEST(BenchmarkOptions, PresetAndUserVideoSettings) {
    // Without player options the run takes the preset alone.
    EXPECT_EQ(makeBenchmarkOptions(nullptr), presetOver(GameOptions{}));

    using Edit = std::function<void(GameOptions&)>;
    const struct {
        const char* name;
        Edit user;     // what the player changed
        Edit expected; // what the run takes of it, over the preset
    } cases[] = {
        {"width", [](GameOptions& o) { o.width = 1920; }, [](GameOptions& o) { o.width = 1920; }},
        {"video settings",
         [](GameOptions& o) {
             o.height = 1080;
             o.windowMode = 2;
             o.gamma = 70;
             o.spriteFiltering = 2;
             o.hudAspect = 3;
             o.shadows = false;
             o.reactorFx = false;
             // Differs from the preset but not from what an untouched player setting gives, as the
             // expected values below show; the other edits here differ from both.
             o.groundDetails = true;
             o.vignette = false;
             o.crt = true;
             o.crtRetro = true;
             o.crtBright = true;
             o.smaa = true;
             o.bloom = true;
             o.sharpen = true;
         },
         [](GameOptions& o) {
             o.height = 1080;
             o.windowMode = 2;
             o.gamma = 70;
             o.spriteFiltering = 2;
             o.hudAspect = 3;
             o.shadows = false;
             o.reactorFx = false;
             o.groundDetails = true;
             o.vignette = false;
             o.crt = true;
             o.crtRetro = true;
             o.crtBright = true;
             o.smaa = true;
             o.bloom = true;
             o.sharpen = true;
         }},
        {"fxaa", [](GameOptions& o) { o.fxaa = true; }, [](GameOptions& o) { o.fxaa = true; }},
        {"pacing, audio, controls and session stay the preset's",
         [](GameOptions& o) {
             // None of these edits may reach the run. The expected edit is empty, so vsync stays
             // off, the frame cap stays 0, the name stays Benchmark, and fields the preset does
             // not set, such as difficulty and keys, keep their defaults.
             o.vsync = true;
             o.frameCap = 30;
             o.music = true;
             o.fpsCounter = false;
             o.playerName = "Ada";
             o.difficulty = 3;
             o.rate = 22050;
             o.effectsVolume = 0.25f;
             o.keys[0] = 100;
             o.deadzone = 40;
         },
         [](GameOptions&) {}},
    };
    for (const auto& c : cases) {
        // Fresh options per case, so one case's edits do not leak into the next.
        GameOptions user;
        c.user(user);
        // The player's untouched video settings are the defaults, which the run takes too.
        GameOptions expected = presetOver(GameOptions{});
        // With a player's options given, the preset's 640 by 480 and its switched-off ground
        // details give way to the player's values, here the defaults. A new video setting whose
        // default differs from the preset needs a line here too.
        expected.width = 1280;
        expected.height = 960;
        expected.groundDetails = true;
        // Applied last so that the case's own values win: the width case ends at 1920 by 960, not
        // 1280 by 960.
        c.expected(expected);
        EXPECT_EQ(makeBenchmarkOptions(&user), expected) << c.name;
    }
}

TEST(BenchmarkScenes, TableInRunOrder) {
    // ASSERT, because the lines below index up to row 6 and a shorter table would be read past its
    // end.
    ASSERT_EQ(benchmarkScenes.size(), 7u);
    EXPECT_EQ(benchmarkScenes[0].id, "cave");
    EXPECT_EQ(benchmarkScenes[0].map, "CAVE/T1C2.3DG");
    EXPECT_EQ(benchmarkScenes[0].x, 5230.0f);
    EXPECT_EQ(benchmarkScenes[6].id, "burner-crossfire");
    EXPECT_EQ(benchmarkScenes[6].y, 2841.0f);
    for (size_t i = 0; i < benchmarkScenes.size(); ++i) {
        // Exactly one row carries each flag, the second row the tour and the last row the
        // crossfire; a row inserted or moved breaks these checks.
        EXPECT_EQ(benchmarkScenes[i].generatorTour, i == 1) << i;
        EXPECT_EQ(benchmarkScenes[i].burnerCrossfire, i == 6) << i;
    }
}

TEST(BenchmarkReport, Defaults) {
    const BenchmarkReport report;
    EXPECT_FALSE(report.complete);
    EXPECT_TRUE(report.standard);
    EXPECT_EQ(report.settingsPreset, "default");
    EXPECT_EQ(report.settingsSource, "fixed-preset");
    // A report nobody filled already describes the fixed preset, in line with its preset and
    // source texts above.
    EXPECT_EQ(report.options, makeBenchmarkOptions(nullptr));
    EXPECT_EQ(report.warmupSteps, 120);
    EXPECT_EQ(report.measuredSteps, 1200);
    EXPECT_TRUE(report.scenes.empty());
    const BenchmarkSceneResult scene;
    // Empty means that no memory figure was taken, which is different from a figure of 0.
    EXPECT_FALSE(scene.startupRssMib.has_value());
    EXPECT_EQ(scene.frame.samples, 0u);
}

} // namespace
} // namespace kavel
