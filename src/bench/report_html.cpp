/*
 * Turns a finished or broken-off BenchmarkReport into one HTML page and writes it next to the JSON
 * form. The page is built by appending to a single string from top to bottom: heading and score,
 * two tables with one row per scene, the settings, then the machine. Text taken from the report
 * passes through escapeHtml, while numbers are appended as they are. writeBenchmarkReport is the
 * step that touches the disk, and it builds both texts before it writes either.
 */
#include "bench/report_html.h"

#include "bench/number_text.h"
#include "bench/report_json.h"
#include "persist/atomic_file.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>

namespace kavel {

namespace {

// Both signs are spelled out as UTF-8 bytes, to match the charset the page declares whatever the
// encoding of the source file.
constexpr const char* kDot = " \xC2\xB7 ";   // blank, middle dot, blank
constexpr const char* kTimes = "\xC3\x97"; // multiplication sign

// A mean of 12.5 ms gives 1000 / 12.5 = 80.00. A mean so small that the division overflows to
// infinity is shown as N/A too.
void appendFrameRate(std::string& page, double frameMeanMs) {
    // No rate for a scene without a positive mean, as report.json and the results screen show it.
    const double fps = frameMeanMs > 0.0 ? 1000.0 / frameMeanMs : 0.0;
    if (frameMeanMs > 0.0 && std::isfinite(fps)) {
        appendFixedNumber(page, fps);
    } else {
        page += "N/A";
    }
}

// An empty value means there is no figure, which is kept apart from a measured 0.00.
void appendMemory(std::string& page, const std::optional<double>& mib) {
    if (mib) {
        appendFixedNumber(page, *mib);
    } else {
        page += "N/A";
    }
}

// Starts with the separator, so it has to follow other text in the same paragraph.
void appendSwitch(std::string& page, const char* label, bool on) {
    page += kDot;
    page += label;
    page += on ? " on" : " off";
}

// Any value other than 0 and 1 is named trilinear; the report reader admits 0 to 2.
const char* filterName(int32_t filtering) {
    if (filtering == 0) {
        return "nearest";
    }
    return filtering == 1 ? "bilinear" : "trilinear";
}

// failed starts as the create step, so the message speaks of opening the file unless the writer
// reports a later step. The writer's own error text is not passed on.
void writeReportFile(const std::filesystem::path& target, const std::string& text) {
    std::string error;
    AtomicWriteStep failed = AtomicWriteStep::create;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!writeFileAtomically(target, bytes, error, &failed)) {
        throw std::runtime_error((failed == AtomicWriteStep::create ? "Cannot open benchmark report: "
                                                                    : "Cannot finish benchmark report: ") +
                                 target.string());
    }
}

} // namespace

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b" becomes
// "a&lt;b". Both kinds of quote are covered, which makes the result fit for attribute values as
// well as for text.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Six significant digits drop the trailing zeros, so the first scene reads "CAVE/T1C2.3DG (5230,
// 1080)". The result is plain text, and the page escapes it when it is used.
std::string describeScenePosition(const BenchmarkSceneResult& scene) {
    std::string label = scene.map + " (";
    appendGeneralNumber(label, scene.x, 6);
    label += ", ";
    appendGeneralNumber(label, scene.y, 6);
    label += ")";
    return label;
}

// Works from the report alone and reads no file, clock or global option, so the same report gives
// the same page.
std::string writeBenchmarkHtml(const BenchmarkReport& report) {
    const GameOptions& o = report.options;
    std::string page;
    // The reserved size only saves reallocations; the string grows past it when needed.
    page.reserve(8192);
    page += "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
            "content=\"width=device-width,initial-scale=1\">";
    page += "<title>Ostra benchmark</title><style>body{font:16px/1.5 system-ui,sans-serif;background:#101617;"
            "color:#e6efec;max-width:1050px;margin:40px auto;padding:0 18px}";
    page += "h1{margin-bottom:0}.score{font-size:52px;color:#a2ed8c;font-weight:700;margin:12px 0}"
            ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%;margin:20px 0}";
    page += "th,td{padding:10px;text-align:right;border-bottom:1px solid #35403c}th:first-child,td:first-child"
            "{text-align:left}small,.note{color:#b3c2ba}a{color:#a2ed8c}</style>";

    page += "<h1>Ostra benchmark</h1><p class=\"note\">";
    page += escapeHtml(kBenchmarkProtocol);
    page += kDot;
    page += escapeHtml(report.startedUtc);
    page += "</p><div class=\"score\">";

    // The score is worked out here from the report and not stored in it, just as
    // writeBenchmarkJson does, so both files show the same result.
    if (const std::optional<uint32_t> score = benchmarkScore(report)) {
        page += std::to_string(*score) + " points";
    } else {
        page += "Unscored run";
    }

    page += "</div><p>";
    page += report.complete ? "Completed" : "Incomplete";
    page += kDot;
    // An incomplete run shows how far it came, for example "3/7 scenes".
    page += std::to_string(report.scenes.size()) + "/" + std::to_string(benchmarkScenes.size()) + " scenes";
    if (!report.nonstandardReason.empty()) {
        page += kDot;
        page += escapeHtml(report.nonstandardReason);
    }
    if (!report.error.empty()) {
        page += kDot;
        page += escapeHtml(report.error);
    }

    page += "</p><p>1,000 points = 60 benchmark steps/second. Equal scene weighting using the geometric mean of "
            "each scene's mean throughput. Higher is faster.</p>";

    page += "<div class=\"scroll\"><table><thead><tr><th>Map / start position</th><th>Benchmark FPS</th>"
            "<th>Enemies nearby</th><th>RSS at start (MiB)</th><th>Sampled peak RSS (MiB)</th></tr></thead><tbody>";
    // The cells have to follow the order of the header row above. With no scenes the table keeps
    // its header and has an empty body.
    for (const BenchmarkSceneResult& scene : report.scenes) {
        page += "<tr><td>";
        page += escapeHtml(describeScenePosition(scene));
        page += "</td><td>";
        appendFrameRate(page, scene.frame.meanMs);
        page += "</td><td>";
        page += std::to_string(scene.nearbyEnemiesAtStart);
        page += "</td><td>";
        appendMemory(page, scene.startupRssMib);
        page += "</td><td>";
        appendMemory(page, scene.sampledPeakRssMib);
        page += "</td></tr>";
    }
    page += "</tbody></table></div><p class=\"note\">Nearby = alive enemies within 1,000 world units at spawn, not "
            "all awake or on screen. RSS is process memory, not total GPU/system RAM; sampled peaks can miss "
            "shorter spikes.</p>";

    page += "<div class=\"scroll\"><table><thead><tr><th>Map / start position</th><th>World</th><th>Animation</th>"
            "<th>Audio</th><th>CPU total</th><th>Render / present</th><th>Frame</th></tr></thead><tbody>";
    for (const BenchmarkSceneResult& scene : report.scenes) {
        page += "<tr><td>";
        page += escapeHtml(describeScenePosition(scene));
        // This list sets the column order and has to match the header row above: a timing added to
        // one needs its column in the other.
        for (const BenchmarkTiming* timing : {&scene.world, &scene.animation, &scene.audio, &scene.cpuUpdateTotal,
                                              &scene.renderPresent, &scene.frame}) {
            page += "</td><td>";
            appendFixedNumber(page, timing->meanMs);
        }
        page += "</td></tr>";
    }

    page += "</tbody></table></div><p class=\"note\">Mean milliseconds; CPU total includes World, animation and "
            "audio. One 1/60-second simulation tick plus one rendered/presented frame per step, uncapped. This is "
            "benchmark throughput, not ordinary catch-up gameplay FPS. Warmup ";
    page += std::to_string(report.warmupSteps);
    page += " steps, then ";
    page += std::to_string(report.measuredSteps);
    page += " measured steps per scene. Load time, control changes, event polling, benchmark population/RSS "
            "sampling and report writing are outside measured frames. The progress/FPS overlay is included in "
            "rendering.</p>";

    page += "<p><strong>";
    // Any preset name other than "default" gets the game-menu label; the report reader accepts
    // only "default" and "user".
    page += report.settingsPreset == "default" ? "Default benchmark preset" : "Game-menu video settings";
    page += "</strong>";
    page += kDot;
    // The requested size comes from the options and the actual size from the drawable, so the page
    // shows when the two differ.
    page += "requested " + std::to_string(o.width) + kTimes + std::to_string(o.height);
    page += kDot;
    page += "actual " + std::to_string(report.drawableWidth) + kTimes + std::to_string(report.drawableHeight);
    page += kDot;
    page += "window mode " + std::to_string(o.windowMode);
    page += kDot;
    page += "brightness " + std::to_string(o.gamma);
    page += kDot;
    page += "HUD aspect " + std::to_string(o.hudAspect);
    page += kDot;
    page += filterName(o.spriteFiltering);
    page += " sprites";

    appendSwitch(page, "shadows", o.shadows);
    appendSwitch(page, "reactor", o.reactorFx);
    appendSwitch(page, "vignette", o.vignette);
    appendSwitch(page, "ground details", o.groundDetails);
    appendSwitch(page, "CRT", o.crt);
    appendSwitch(page, "CRT retro", o.crtRetro);
    appendSwitch(page, "CRT bright", o.crtBright);
    appendSwitch(page, "FXAA", o.fxaa);
    appendSwitch(page, "SMAA", o.smaa);
    appendSwitch(page, "bloom", o.bloom);
    appendSwitch(page, "sharpen", o.sharpen);

    // These conditions are fixed text and are not read from the options. They state what
    // makeBenchmarkOptions sets for VSync, frame cap and music, so a change there has to be made
    // here and in writeBenchmarkJson as well.
    page += "</p><p>VSync off";
    page += kDot;
    page += "uncapped";
    page += kDot;
    page += "music off";
    page += kDot;
    page += "Normal difficulty";
    page += kDot;
    page += "invulnerable player; held fire except Burner crossfire";
    if (report.settingsSource == "game-defaults") {
        page += kDot;
        page += "no options.cfg found; game video defaults used";
    }

    page += "</p><p>";
    // Names of hardware, drivers and builds can hold any character, so each one is escaped.
    page += escapeHtml(report.platform);
    page += kDot;
    page += escapeHtml(report.cpu);
    page += kDot;
    page += escapeHtml(report.gpu);
    page += "<br>";
    page += escapeHtml(report.glVersion);
    page += "<br>Audio: ";
    page += escapeHtml(report.audioBackend);
    page += kDot;
    page += "Build: ";
    page += escapeHtml(report.build);
    page += "</p>";

    // The relative link works because writeBenchmarkReport puts both files into the same folder.
    page += "<p><a href=\"report.json\">Full JSON report: medians, p95, p99, maxima and populations</a></p>";
    page += "<small>Compare scores only at matching effective video settings, actual resolution, protocol and map "
            "fingerprints. Game-menu video settings are read only; no settings, saves or leaderboard files are "
            "written. No external fonts, scripts or network access are needed to view this report.</small></html>";
    return page;
}

void writeBenchmarkReport(const std::filesystem::path& runFolder, const BenchmarkReport& report) {
    // Both texts are complete before the first file is written, so a failure while building them
    // leaves no file behind.
    const std::string json = writeBenchmarkJson(report);
    const std::string html = writeBenchmarkHtml(report);
    writeReportFile(runFolder / "report.json", json);
    // If this second write throws, report.json stays in the folder and the line below is not
    // printed.
    writeReportFile(runFolder / "report.html", html);
    std::printf("REPORT_DIRECTORY %s\n", runFolder.string().c_str());
    // Output to a pipe is usually buffered, so the flush lets a waiting program see the folder at
    // once.
    std::fflush(stdout);
}

} // namespace kavel
