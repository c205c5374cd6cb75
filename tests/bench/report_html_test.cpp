// report.html's exact page, and the writing of both report files into a run folder.

#include "bench/report_fixture.h"
#include "bench/report_html.h"
#include "bench/report_json.h"
#include "bench/report_reader.h"
#include "persist/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using bench_fixture::TempFolder;

// A middle dot between spaces, in UTF-8. As a macro it joins the string literals around it at
// compile time. Being a literal of its own also ends the hex escape: written in one piece, the
// multiplication sign below would take the digits of a following "480" into its last escape.
#define DOT " \xC2\xB7 "
#define TIMES "\xC3\x97"

// The page up to and including the protocol name, where nothing depends on the report.
const std::string kHead =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>Ostra benchmark</title><style>body{font:16px/1.5 "
    "system-ui,sans-serif;background:#101617;color:#e6efec;max-width:1050px;margin:40px auto;padding:0 18px}"
    "h1{margin-bottom:0}.score{font-size:52px;color:#a2ed8c;font-weight:700;margin:12px 0}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%;margin:20px 0}"
    "th,td{padding:10px;text-align:right;border-bottom:1px solid #35403c}th:first-child,td:first-child"
    "{text-align:left}small,.note{color:#b3c2ba}a{color:#a2ed8c}</style>"
    "<h1>Ostra benchmark</h1><p class=\"note\">ostra-bench-2" DOT;

// A report with defaults alone, compared as a whole page, so a change of wording, spacing or order
// anywhere fails here. Empty fields do not remove their separators: with no platform, processor or
// graphics names, the dots and line breaks still stand.
TEST(BenchmarkHtml, EmptyReportPage) {
    const std::string expected =
        kHead +
        "</p><div class=\"score\">Unscored run</div><p>Incomplete" DOT "0/7 scenes</p>"
        "<p>1,000 points = 60 benchmark steps/second. Equal scene weighting using the geometric mean of each "
        "scene's mean throughput. Higher is faster.</p>"
        "<div class=\"scroll\"><table><thead><tr><th>Map / start position</th><th>Benchmark FPS</th>"
        "<th>Enemies nearby</th><th>RSS at start (MiB)</th><th>Sampled peak RSS (MiB)</th></tr></thead><tbody>"
        "</tbody></table></div><p class=\"note\">Nearby = alive enemies within 1,000 world units at spawn, not all "
        "awake or on screen. RSS is process memory, not total GPU/system RAM; sampled peaks can miss shorter "
        "spikes.</p>"
        "<div class=\"scroll\"><table><thead><tr><th>Map / start position</th><th>World</th><th>Animation</th>"
        "<th>Audio</th><th>CPU total</th><th>Render / present</th><th>Frame</th></tr></thead><tbody>"
        "</tbody></table></div><p class=\"note\">Mean milliseconds; CPU total includes World, animation and audio. "
        "One 1/60-second simulation tick plus one rendered/presented frame per step, uncapped. This is benchmark "
        "throughput, not ordinary catch-up gameplay FPS. Warmup 120 steps, then 1200 measured steps per scene. "
        "Load time, control changes, event polling, benchmark population/RSS sampling and report writing are "
        "outside measured frames. The progress/FPS overlay is included in rendering.</p>"
        "<p><strong>Default benchmark preset</strong>" DOT "requested 640" TIMES "480" DOT "actual 0" TIMES
        "0" DOT "window mode 0" DOT "brightness 50" DOT "HUD aspect 0" DOT "nearest sprites" DOT "shadows on" DOT
        "reactor on" DOT "vignette on" DOT "ground details off" DOT "CRT off" DOT "CRT retro off" DOT
        "CRT bright off" DOT "FXAA off" DOT "SMAA off" DOT "bloom off" DOT "sharpen off"
        "</p><p>VSync off" DOT "uncapped" DOT "music off" DOT "Normal difficulty" DOT
        "invulnerable player; held fire except Burner crossfire"
        "</p><p>" DOT DOT "<br><br>Audio: " DOT "Build: </p>"
        "<p><a href=\"report.json\">Full JSON report: medians, p95, p99, maxima and populations</a></p>"
        "<small>Compare scores only at matching effective video settings, actual resolution, protocol and map "
        "fingerprints. Game-menu video settings are read only; no settings, saves or leaderboard files are "
        "written. No external fonts, scripts or network access are needed to view this report.</small></html>";
    EXPECT_EQ(writeBenchmarkHtml(BenchmarkReport{}), expected);
}

TEST(BenchmarkHtml, RowsStatusAndSettings) {
    BenchmarkReport cancelled = bench_fixture::cancelledReport();
    // The reason and the error both join the status line, in this order, after the scene count.
    cancelled.addNonstandardReason("audio unavailable");
    cancelled.error = "a<b & 'c' \"d\"";
    BenchmarkSceneResult& scene = cancelled.scenes[0];
    // 1000 / 0.5 ms gives the 2000.00 FPS expected below. The other means still derive from the
    // original frame of 16.67 ms, so animation is 16.67 / 16 = 1.04 and the CPU total 16.67 / 4 =
    // 4.17.
    scene.frame.meanMs = 0.5;
    scene.startupRssMib = 123.456;
    // An absent figure is shown as N/A, not as 0.
    scene.sampledPeakRssMib.reset();
    // Expected as 1.00, not 1.01: the nearest double to 1.005 lies slightly below it, so two
    // decimals round down.
    scene.world.meanMs = 1.005;
    const std::string page = writeBenchmarkHtml(cancelled);
    for (const char* piece : {
             "<div class=\"score\">Unscored run</div>",
             "<p>Incomplete" DOT "1/7 scenes" DOT "audio unavailable" DOT "a&lt;b &amp; &#39;c&#39; &quot;d&quot;</p>",
             "<tr><td>CAVE/T1C2.3DG (5230, 1080)</td><td>2000.00</td><td>12</td><td>123.46</td><td>N/A</td></tr>",
             "<tr><td>CAVE/T1C2.3DG (5230, 1080)</td><td>1.00</td><td>1.04</td><td>0.52</td><td>4.17</td>"
             "<td>8.33</td><td>0.50</td></tr>",
         }) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }

    // 8.33 ms per step is 120 steps per second, twice the 60 that earn 1,000 points.
    const BenchmarkReport scored = bench_fixture::completeReport(8.3333333333);
    EXPECT_NE(writeBenchmarkHtml(scored).find("<div class=\"score\">2000 points</div><p>Completed" DOT "7/7 scenes</p>"),
              std::string::npos);

    using Edit = std::function<void(BenchmarkReport&)>;
    // One edit and one piece of the page per case. The flag lets a case demand that the piece is
    // absent. Of the two frame means shown as N/A, 0 has no rate, and 1e-320 is positive but so
    // small that 1000 divided by it overflows to infinity. A filter number above 2 reads as
    // trilinear.
    const struct {
        Edit edit;
        const char* piece;
        bool present;
    } cases[] = {
        {[](BenchmarkReport& r) { r.scenes[0].frame.meanMs = 0.0; }, "<td>N/A</td><td>12</td>", true},
        {[](BenchmarkReport& r) { r.scenes[0].frame.meanMs = 1e-320; }, "<td>N/A</td><td>12</td>", true},
        {[](BenchmarkReport& r) { r.options.spriteFiltering = 1; }, DOT "bilinear sprites", true},
        {[](BenchmarkReport& r) { r.options.spriteFiltering = 2; }, DOT "trilinear sprites", true},
        {[](BenchmarkReport& r) { r.options.spriteFiltering = 7; }, DOT "trilinear sprites", true},
        {[](BenchmarkReport& r) {
             // The heading depends on the preset and the note about options.cfg on the source. The
             // next two cases change the source alone, and the note appears for "game-defaults"
             // but not for "game-menu".
             r.settingsPreset = "user";
             r.settingsSource = "game-defaults";
         },
         "<strong>Game-menu video settings</strong>", true},
        {[](BenchmarkReport& r) { r.settingsSource = "game-defaults"; },
         "held fire except Burner crossfire" DOT "no options.cfg found; game video defaults used</p>", true},
        {[](BenchmarkReport& r) { r.settingsSource = "game-menu"; }, "no options.cfg found", false},
        {[](BenchmarkReport& r) {
             // The requested size comes from the options and the actual one from the drawable;
             // they may differ, so the page shows both.
             r.options.width = 1920;
             r.options.height = 1080;
             r.drawableWidth = 1918;
             r.drawableHeight = 1057;
             r.options.crtRetro = true;
             r.options.shadows = false;
         },
         "requested 1920" TIMES "1080" DOT "actual 1918" TIMES "1057", true},
        {[](BenchmarkReport& r) { r.options.crtRetro = true; }, DOT "CRT off" DOT "CRT retro on" DOT "CRT bright off",
         true},
        {[](BenchmarkReport& r) { r.platform = "<Linux>"; r.build = "\"b\""; },
         "<p>&lt;Linux&gt;" DOT "Test CPU @ 3.0 GHz" DOT "llvmpipe (LLVM 15.0.6, 256 bits)<br>2.1 Mesa 22.3.6<br>"
         "Audio: pulseaudio" DOT "Build: &quot;b&quot;</p>",
         true},
    };
    for (const auto& c : cases) {
        // A fresh report per case. The cancelled one has a single scene, enough for the edits that
        // touch the first.
        BenchmarkReport report = bench_fixture::cancelledReport();
        c.edit(report);
        EXPECT_EQ(writeBenchmarkHtml(report).find(c.piece) != std::string::npos, c.present) << c.piece;
    }
}

TEST(BenchmarkHtml, EscapeAndPositionLabel) {
    // An ampersand in the text is escaped once, and those that the other replacements bring in
    // stay as they are: "<" gives "&lt;", not "&amp;lt;".
    EXPECT_EQ(escapeHtml("a<b & 'c'"), "a&lt;b &amp; &#39;c&#39;");
    // Bytes beyond ASCII pass through unchanged.
    EXPECT_EQ(escapeHtml("\"x\" > y \xC3\xA9"), "&quot;x&quot; &gt; y \xC3\xA9");
    BenchmarkSceneResult scene;
    scene.map = "HITEK/T1H1.3DG";
    scene.x = 3670.5f;
    scene.y = -0.25f;
    EXPECT_EQ(describeScenePosition(scene), "HITEK/T1H1.3DG (3670.5, -0.25)");
    // Coordinates carry six significant digits without trailing zeros, so 5230 has no decimals,
    // 3670.5 keeps one, and a value of eight digits turns to exponent form.
    scene.x = 12345678.0f;
    EXPECT_EQ(describeScenePosition(scene), "HITEK/T1H1.3DG (1.23457e+07, -0.25)");
}

// The fault seam of the atomic writer: fails the given step of the given write (1-based).
AtomicWriteStep failingStep = AtomicWriteStep::move;
// Globals, because the hook is a plain function and cannot carry state of its own.
int failingWrite = 0;
int writesSeen = 0;
// A create step marks the start of a write and is counted before the comparison, so that create
// itself can be the failing step. To fail the move of write 2, the first create sets the count to
// 1 and its move passes; the second create sets it to 2 and its move gets EIO. Returning 0 lets a
// step go on.
int failStep(AtomicWriteStep step, const std::string&, size_t) {
    if (step == AtomicWriteStep::create) {
        ++writesSeen;
    }
    return step == failingStep && writesSeen == failingWrite ? EIO : 0;
}

// Sets the target and restarts the count before the hook goes in, and takes the hook out at the
// end of the scope so that later writes run normally. Two guards must not overlap: they share the
// globals, and the first to end removes the hook for both.
struct HookGuard {
    explicit HookGuard(AtomicWriteStep step, int write) {
        failingStep = step;
        failingWrite = write;
        writesSeen = 0;
        atomicWriteTestHook = failStep;
    }
    ~HookGuard() { atomicWriteTestHook = nullptr; }
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BenchmarkReportFiles, WrittenAndReadBack) {
    const TempFolder temp("files");
    const BenchmarkReport report = bench_fixture::completeReport(8.3333333333);
    // Writing prints the folder's path to stdout; it is captured here so that the exact line can
    // be checked.
    testing::internal::CaptureStdout();
    writeBenchmarkReport(temp.path, report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "REPORT_DIRECTORY " + temp.path.string() + "\n");
    // Exactly the two reports: no temporary file of the atomic writer may remain.
    EXPECT_EQ(namesIn(temp.path), (std::vector<std::string>{"report.html", "report.json"}));
    EXPECT_EQ(bench_fixture::readText(temp.path / "report.html"), writeBenchmarkHtml(report));
    BenchmarkReport back;
    std::string error;
    ASSERT_TRUE(readBenchmarkReport(bench_fixture::readText(temp.path / "report.json"), back, error)) << error;
    // The score survives the trip through the file, computed from the values as stored.
    EXPECT_EQ(benchmarkScore(back), 2000u);

    // Written again over the old files, whole.
    BenchmarkReport cancelled = bench_fixture::cancelledReport();
    testing::internal::CaptureStdout();
    writeBenchmarkReport(temp.path, cancelled);
    // Ends the second capture; its text was checked above.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bench_fixture::readText(temp.path / "report.json"), writeBenchmarkJson(cancelled));
}

TEST(BenchmarkReportFiles, Failures) {
    const TempFolder temp("failures");
    const BenchmarkReport report = bench_fixture::completeReport();
    // A call that does not throw yields "written", which matches none of the expected messages and
    // so fails the check with a readable text.
    const auto messageOf = [&](const fs::path& folder) -> std::string {
        try {
            writeBenchmarkReport(folder, report);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "written";
    };

    // A missing run folder is an error and is not created. The message names report.json, the
    // first file to be written.
    EXPECT_EQ(messageOf(temp.path / "removed"), "Cannot open benchmark report: " + (temp.path / "removed/report.json").string());
    bench_fixture::writeText(temp.path / "file", "x");
    EXPECT_EQ(messageOf(temp.path / "file"), "Cannot open benchmark report: " + (temp.path / "file/report.json").string());

    const fs::path run = temp.path / "run";
    // A file that cannot be created is one that cannot be opened; any later step cannot finish it.
    for (const AtomicWriteStep step : {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::flush,
                                       AtomicWriteStep::move}) {
        const std::string verb = step == AtomicWriteStep::create ? "Cannot open" : "Cannot finish";
        // Starts from an empty folder for each step, so files of the previous round cannot hide or
        // fake a leftover.
        fs::remove_all(run);
        fs::create_directories(run);
        {
            // The inner scope ends this guard before the next one is made below.
            const HookGuard guard(step, 1);
            EXPECT_EQ(messageOf(run), verb + " benchmark report: " + (run / "report.json").string());
        }
        // When the first write fails, nothing is left behind: no partial or temporary file, and no
        // HTML page without its JSON.
        EXPECT_TRUE(namesIn(run).empty()) << static_cast<int>(step);

        // The new guard restarts the count, so write 2 is the HTML page of this call.
        const HookGuard guard(step, 2);
        EXPECT_EQ(messageOf(run), verb + " benchmark report: " + (run / "report.html").string());
        // The JSON report was finished before the page failed and stays in place.
        EXPECT_EQ(namesIn(run), std::vector<std::string>{"report.json"}) << static_cast<int>(step);
    }
}

} // namespace
} // namespace kavel
