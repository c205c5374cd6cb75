// report.json's exact text and the one score rule.

#include "bench/report_json.h"
#include "bench/report_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <locale>

namespace kavel {
namespace {

using bench_fixture::completeReport;

// Fills benchmark reports by hand or from the fixture and compares the writer's text and the score
// rule with exact expectations. The first tests pin the layout, the number and null forms and the
// string escapes, so a changed byte in the format shows up here. The score tests start from a
// complete report that earns a score, change one thing, and expect either a rounded number or no
// score. The locale test changes state of the whole process and puts it back before it checks
// anything.
TEST(BenchmarkJson, DefaultReportText) {
    // Newlines separate the top-level sections, and the empty scene list still leaves its blank
    // line between the brackets. Doubles carry ten significant digits: 1/60 is written as
    // 0.01666666667.
    const std::string expected =
        "{\n"
        "\"schema_version\":3,\"protocol\":\"ostra-bench-2\",\"started_utc\":\"\",\"build\":\"\","
        "\"complete\":false,\"standard\":true,\"score\":null,"
        "\"score_rule\":\"1000 points at 60 steps/s; geometric mean of per-scene mean frame throughput\","
        "\"error\":\"\",\"nonstandard_reason\":\"\",\n"
        "\"device\":{\"platform\":\"\",\"cpu\":\"\",\"gpu\":\"\",\"gl_version\":\"\",\"audio_backend\":\"\","
        "\"drawable_width\":0,\"drawable_height\":0,\"swap_interval\":0},\n"
        "\"conditions\":{\"settings_preset\":\"default\",\"settings_source\":\"fixed-preset\",\"width\":640,"
        "\"height\":480,\"window_mode\":0,\"gamma\":50,\"hud_aspect\":0,\"vsync_requested\":false,\"frame_cap\":0,"
        "\"fixed_dt_seconds\":0.01666666667,\"frames_per_tick\":1,\"warmup_steps\":120,\"measured_steps\":1200,"
        "\"difficulty\":1,\"filtering\":0,\"shadows\":true,\"reactor\":true,\"vignette\":true,"
        "\"ground_details\":false,\"crt\":false,\"crt_retro\":false,\"crt_bright\":false,\"fxaa\":false,"
        "\"smaa\":false,\"bloom\":false,\"sharpen\":false,\"music\":false,\"god_mode\":true,"
        "\"player_fire\":\"held except Burner crossfire\"},\n"
        "\"scenes\":[\n"
        "\n"
        "]}\n";
    EXPECT_EQ(writeBenchmarkJson(BenchmarkReport{}), expected);
}

TEST(BenchmarkJson, SceneLine) {
    BenchmarkReport report;
    BenchmarkSceneResult scene;
    scene.id = "cave";
    scene.map = "CAVE/T1C2.3DG";
    scene.mapFingerprint = "00000000000000ff";
    scene.x = 5230.0f;
    scene.y = 1080.0f;
    scene.nearbyEnemiesAtStart = 4;
    scene.initialRows = 10;
    scene.finalRows = 11;
    scene.finalLive = 9;
    // The largest 64-bit count must come out with all its digits. Passing through a ten-digit
    // double it would read 1.844674407e+19.
    scene.maxProjectiles = 18446744073709551615u;
    // JSON has no infinity, so the writer puts null for it.
    scene.sampledPeakRssMib = std::numeric_limits<double>::infinity();
    scene.startupRssMib = 0.5;
    // The values are samples, mean, p50, p95, p99 and max, each chosen for one number form:
    // 16.66666666666 is cut to ten digits, 1e-7 gains a two-digit exponent, and 123456789012
    // becomes 1.23456789e+11 with its trailing zero dropped. The mean also gives benchmark_fps,
    // 1000 / 16.66666666666, which rounds to 60.
    scene.frame = {2, 16.66666666666, 0.25, 1e-7, 123456789012.0, 1e300};
    // The same scene twice shows the separator: a comma and newline between scenes, no comma after
    // the last.
    report.scenes = {scene, scene};
    const std::string line =
        "{\"id\":\"cave\",\"map\":\"CAVE/T1C2.3DG\",\"map_fingerprint_fnv1a64\":\"00000000000000ff\",\"x\":5230,"
        "\"y\":1080,\"nearby_enemies_at_start\":4,\"nearby_radius\":1000,\"initial_rows\":10,\"final_rows\":11,"
        "\"final_live\":9,\"max_projectiles\":18446744073709551615,\"burner_crossfire\":false,"
        "\"max_burners_firing_recent_100ms\":0,\"steps_with_two_burners_firing\":0,\"startup_rss_mib\":0.5,"
        "\"sampled_peak_rss_mib\":null,\"benchmark_fps\":60,"
        "\"world\":{\"samples\":0,\"mean_ms\":0,\"p50_ms\":0,\"p95_ms\":0,\"p99_ms\":0,\"max_ms\":0},"
        "\"animation\":{\"samples\":0,\"mean_ms\":0,\"p50_ms\":0,\"p95_ms\":0,\"p99_ms\":0,\"max_ms\":0},"
        "\"audio\":{\"samples\":0,\"mean_ms\":0,\"p50_ms\":0,\"p95_ms\":0,\"p99_ms\":0,\"max_ms\":0},"
        "\"cpu_update_total\":{\"samples\":0,\"mean_ms\":0,\"p50_ms\":0,\"p95_ms\":0,\"p99_ms\":0,\"max_ms\":0},"
        "\"render_present\":{\"samples\":0,\"mean_ms\":0,\"p50_ms\":0,\"p95_ms\":0,\"p99_ms\":0,\"max_ms\":0},"
        "\"frame\":{\"samples\":2,\"mean_ms\":16.66666667,\"p50_ms\":0.25,\"p95_ms\":1e-07,"
        "\"p99_ms\":1.23456789e+11,\"max_ms\":1e+300}}";
    const std::string text = writeBenchmarkJson(report);
    EXPECT_NE(text.find("\"scenes\":[\n" + line + ",\n" + line + "\n]}\n"), std::string::npos) << text;
}

TEST(BenchmarkJson, NullFrameRateAndMemory) {
    BenchmarkReport report;
    report.scenes.resize(1);
    // Each mean has no usable rate. 1e-320 is positive, but 1000 / 1e-320 is about 1e323, beyond
    // the largest double (about 1.8e308), so the quotient is infinite and is written as null too.
    for (const double mean : {0.0, -1.0, std::nan(""), 1e-320}) {
        report.scenes[0].frame.meanMs = mean;
        report.scenes[0].startupRssMib = std::nan("");
        const std::string text = writeBenchmarkJson(report);
        // The sampled peak is not set in this test, so its null comes from the field's default.
        EXPECT_NE(text.find("\"startup_rss_mib\":null,\"sampled_peak_rss_mib\":null,\"benchmark_fps\":null,"),
                  std::string::npos)
            << mean;
    }
}

TEST(BenchmarkJson, QuotedStrings) {
    const struct {
        // Texts holding a zero byte need the explicit length, because a std::string made from a
        // plain literal ends at the first zero.
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {std::string("a\x01z", 3), "\"a\\u0001z\""},
        {std::string("\0\x1f\x7f", 3), "\"\\u0000\\u001f\x7f\""},
        {"\t\n\r\"\\/\b\f", "\"\\t\\n\\r\\\"\\\\/\\u0008\\u000c\""},
        {"\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xFF", "\"\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xFF\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoteJsonString(c.text), c.quoted);
    }
    BenchmarkReport report;
    report.error = "\x01";
    // Shows that the report writer escapes its string members as well, not just the helper called
    // directly.
    EXPECT_NE(writeBenchmarkJson(report).find("\"error\":\"\\u0001\""), std::string::npos);
}

// A locale that writes 1.200,5 for 1200.5.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value three, not the character '3', asks for groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

// The numbers are the classic form whatever the program's global locale is.
TEST(BenchmarkJson, ClassicNumbersUnderAnotherLocale) {
    const BenchmarkReport report = completeReport(16.5);
    const std::string before = writeBenchmarkJson(report);
    // The new locale takes ownership of the facet and deletes it with its last copy, so there is
    // no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string after = writeBenchmarkJson(report);
    // Restored before the checks, so neither their messages nor later tests run under the comma
    // locale.
    std::locale::global(previous);
    EXPECT_EQ(after, before);
    // Equal texts alone could both be wrong. Under the other locale these two numbers would read
    // 1.200 and 16,5.
    EXPECT_NE(before.find("\"measured_steps\":1200,"), std::string::npos);
    EXPECT_NE(before.find("\"mean_ms\":16.5,"), std::string::npos);
}

// Points are 1000 * (1000 / mean) / 60, rounded, with the geometric mean taken over the seven
// scenes. A 16 ms mean gives 1041.67 points, hence 1042.
TEST(BenchmarkScore, Rules) {
    using Edit = std::function<void(BenchmarkReport&)>;
    const struct {
        const char* name;
        // The two tiny means differ by one in their tenth digit, about 1.1 points at this size.
        // The first gives about 4294967294.41 points and rounds down; the second gives about
        // 4294967295.52, which rounds to 4294967296 and no longer fits uint32_t.
        double frameMeanMs;
        Edit edit;
        std::optional<uint32_t> score;
    } cases[] = {
        {"60 steps per second", 16.6667, [](BenchmarkReport&) {}, 1000u},
        {"twice as fast", 8.3333333333, [](BenchmarkReport&) {}, 2000u},
        {"rounding just below the largest score", 3.880510729e-06, [](BenchmarkReport&) {}, 4294967294u},
        {"above the largest score", 3.880510728e-06, [](BenchmarkReport&) {}, std::nullopt},
        {"geometric mean",
         16.0,
         [](BenchmarkReport& r) {
             // 4 * 64 equals 16 * 16, so the geometric mean stays at 16 ms. An arithmetic mean of
             // the times would move the score.
             r.scenes[0].frame.meanMs = 4.0;
             r.scenes[1].frame.meanMs = 64.0;
         },
         1042u},
        {"six scenes", 16.0, [](BenchmarkReport& r) { r.scenes.pop_back(); }, std::nullopt},
        {"incomplete", 16.0, [](BenchmarkReport& r) { r.complete = false; }, std::nullopt},
        {"a reason", 16.0, [](BenchmarkReport& r) { r.addNonstandardReason("audio unavailable"); }, std::nullopt},
        {"600 measured steps",
         16.0,
         [](BenchmarkReport& r) {
             // The samples are changed along with the step count, so the report agrees with itself
             // and loses its score for its non-standard length alone.
             r.measuredSteps = 600;
             for (auto& s : r.scenes) {
                 s.frame.samples = 600;
             }
         },
         std::nullopt},
        {"another warm-up", 16.0, [](BenchmarkReport& r) { r.warmupSteps = 60; }, std::nullopt},
        {"wrong id order", 16.0, [](BenchmarkReport& r) { std::swap(r.scenes[2], r.scenes[3]); }, std::nullopt},
        {"id with a suffix", 16.0, [](BenchmarkReport& r) { r.scenes[0].id = "cave "; }, std::nullopt},
        {"1199 frame samples", 16.0, [](BenchmarkReport& r) { r.scenes[4].frame.samples = 1199; }, std::nullopt},
        {"crossfire flag elsewhere", 16.0, [](BenchmarkReport& r) { r.scenes[5].burnerCrossfire = true; },
         std::nullopt},
        {"one burner firing", 16.0, [](BenchmarkReport& r) { r.scenes[6].maxBurnersFiringRecent100ms = 1; },
         std::nullopt},
        {"no overlapping step", 16.0, [](BenchmarkReport& r) { r.scenes[6].stepsWithTwoBurnersFiring = 0; },
         std::nullopt},
        {"zero mean", 16.0, [](BenchmarkReport& r) { r.scenes[3].frame.meanMs = 0.0; }, std::nullopt},
        {"NaN mean", 16.0, [](BenchmarkReport& r) { r.scenes[3].frame.meanMs = std::nan(""); }, std::nullopt},
        {"infinite mean", 16.0,
         [](BenchmarkReport& r) { r.scenes[3].frame.meanMs = std::numeric_limits<double>::infinity(); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case edits a fresh report, so no edit reaches the next case.
        BenchmarkReport report = completeReport(c.frameMeanMs);
        c.edit(report);
        EXPECT_EQ(benchmarkScore(report), c.score) << c.name;
    }
}

// The score follows the frame means as report.json stores them (ten digits), so the file's own
// score is the one its reader computes again.
TEST(BenchmarkScore, FromTheStoredMeans) {
    // 15.987210233 ms gives 1042.49999992 points, but the file holds 15.98721023 ms: 1042.50000012.
    EXPECT_EQ(benchmarkScore(completeReport(15.987210233)), 1043u);
    // This mean already has ten digits, so storing it changes nothing and both calls must agree.
    EXPECT_EQ(benchmarkScore(completeReport(15.98721023)), 1043u);
}

} // namespace
} // namespace kavel
