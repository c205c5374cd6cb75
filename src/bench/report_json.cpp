/*
 * Writes a BenchmarkReport as JSON text by streaming the members in a fixed order: run, device,
 * conditions, scenes. The small writers for timings and flags put a comma before their member, so
 * they can only follow another member of the same object. Strings pass through quoteJsonString and
 * fractions through number, which keeps the text valid JSON under any locale. The member names are
 * a contract with the report reader, which throws when one that it looks up is missing.
 */
#include "bench/report_json.h"

#include "bench/number_text.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace kavel {

namespace {

// Ten significant digits: 1000 / 60 becomes 16.66666667 and 5230.0 becomes 5230. asStoredInReport
// rounds by the same constant, so its result equals what a reader gets back from this text.
std::string number(double value) {
    std::string text;
    appendGeneralNumber(text, value, kReportNumberDigits);
    return text;
}

// JSON has no form for infinity or NaN, so these become null just like an empty value.
std::string optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? number(*value) : "null";
}

// Writes one timing as a nested object. There is no null form here: readReportTiming accepts
// nothing but numbers for these figures.
void writeTiming(std::ostream& out, const char* name, const BenchmarkTiming& timing) {
    out << ',' << quoteJsonString(name) << ":{\"samples\":" << timing.samples << ",\"mean_ms\":" << number(timing.meanMs)
        << ",\"p50_ms\":" << number(timing.p50Ms) << ",\"p95_ms\":" << number(timing.p95Ms)
        << ",\"p99_ms\":" << number(timing.p99Ms) << ",\"max_ms\":" << number(timing.maxMs) << '}';
}

// Writes one whole object without a comma around it; the caller places the commas between scenes.
void writeScene(std::ostream& out, const BenchmarkSceneResult& scene) {
    out << "{\"id\":" << quoteJsonString(scene.id) << ",\"map\":" << quoteJsonString(scene.map)
        << ",\"map_fingerprint_fnv1a64\":" << quoteJsonString(scene.mapFingerprint) << ",\"x\":" << number(scene.x)
        << ",\"y\":" << number(scene.y) << ",\"nearby_enemies_at_start\":" << scene.nearbyEnemiesAtStart
        << ",\"nearby_radius\":1000,\"initial_rows\":" << scene.initialRows << ",\"final_rows\":" << scene.finalRows
        << ",\"final_live\":" << scene.finalLive << ",\"max_projectiles\":" << scene.maxProjectiles;
    writeJsonBoolMember(out, "burner_crossfire", scene.burnerCrossfire);
    out << ",\"max_burners_firing_recent_100ms\":" << scene.maxBurnersFiringRecent100ms
        << ",\"steps_with_two_burners_firing\":" << scene.stepsWithTwoBurnersFiring
        << ",\"startup_rss_mib\":" << optionalNumber(scene.startupRssMib)
        << ",\"sampled_peak_rss_mib\":" << optionalNumber(scene.sampledPeakRssMib) << ",\"benchmark_fps\":";
    // Follows the same rule as the page: no rate without a positive mean, and null when the
    // division overflows. The reader does not look at this member and works from the frame timing.
    const double fps = scene.frame.meanMs > 0.0 ? 1000.0 / scene.frame.meanMs : 0.0;
    out << (scene.frame.meanMs > 0.0 && std::isfinite(fps) ? number(fps) : "null");
    writeTiming(out, "world", scene.world);
    writeTiming(out, "animation", scene.animation);
    writeTiming(out, "audio", scene.audio);
    writeTiming(out, "cpu_update_total", scene.cpuUpdateTotal);
    writeTiming(out, "render_present", scene.renderPresent);
    writeTiming(out, "frame", scene.frame);
    out << '}';
}

} // namespace

std::string quoteJsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below. The cast keeps UTF-8 text whole.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x22: out += "\\\""; break;
        case 0x5C: out += "\\\\"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void writeJsonBoolMember(std::ostream& out, std::string_view name, bool value) {
    out << ',' << quoteJsonString(name) << ':' << (value ? "true" : "false");
}

std::string writeBenchmarkJson(const BenchmarkReport& report) {
    std::ostringstream out;
    // A new stream takes the global locale, which may group digits and turn a width of 1920 into
    // "1,920". The classic locale prevents that.
    out.imbue(std::locale::classic());
    // Without a score the member is still written, as null, because the reader requires it and
    // checks it against its own calculation.
    const std::optional<uint32_t> score = benchmarkScore(report);
    out << "{\n\"schema_version\":" << kBenchmarkSchemaVersion << ",\"protocol\":" << quoteJsonString(kBenchmarkProtocol)
        << ",\"started_utc\":" << quoteJsonString(report.startedUtc) << ",\"build\":" << quoteJsonString(report.build);
    writeJsonBoolMember(out, "complete", report.complete);
    writeJsonBoolMember(out, "standard", report.standard);
    out << ",\"score\":";
    if (score) {
        out << *score;
    } else {
        out << "null";
    }
    out << ",\"score_rule\":\"1000 points at 60 steps/s; geometric mean of per-scene mean frame throughput\""
        << ",\"error\":" << quoteJsonString(report.error)
        << ",\"nonstandard_reason\":" << quoteJsonString(report.nonstandardReason) << ",\n";

    out << "\"device\":{\"platform\":" << quoteJsonString(report.platform) << ",\"cpu\":" << quoteJsonString(report.cpu)
        << ",\"gpu\":" << quoteJsonString(report.gpu) << ",\"gl_version\":" << quoteJsonString(report.glVersion)
        << ",\"audio_backend\":" << quoteJsonString(report.audioBackend) << ",\"drawable_width\":" << report.drawableWidth
        << ",\"drawable_height\":" << report.drawableHeight << ",\"swap_interval\":" << report.swapInterval << "},\n";

    // The literal values among the conditions, such as the frame cap and the difficulty, are
    // constants of the benchmark and are not taken from the options.
    const GameOptions& o = report.options;
    out << "\"conditions\":{\"settings_preset\":" << quoteJsonString(report.settingsPreset)
        << ",\"settings_source\":" << quoteJsonString(report.settingsSource) << ",\"width\":" << o.width
        << ",\"height\":" << o.height << ",\"window_mode\":" << o.windowMode << ",\"gamma\":" << o.gamma
        << ",\"hud_aspect\":" << o.hudAspect
        << ",\"vsync_requested\":false,\"frame_cap\":0,\"fixed_dt_seconds\":0.01666666667,\"frames_per_tick\":1,"
        << "\"warmup_steps\":" << report.warmupSteps << ",\"measured_steps\":" << report.measuredSteps
        << ",\"difficulty\":1,\"filtering\":" << o.spriteFiltering;
    writeJsonBoolMember(out, "shadows", o.shadows);
    writeJsonBoolMember(out, "reactor", o.reactorFx);
    writeJsonBoolMember(out, "vignette", o.vignette);
    writeJsonBoolMember(out, "ground_details", o.groundDetails);
    writeJsonBoolMember(out, "crt", o.crt);
    writeJsonBoolMember(out, "crt_retro", o.crtRetro);
    writeJsonBoolMember(out, "crt_bright", o.crtBright);
    writeJsonBoolMember(out, "fxaa", o.fxaa);
    writeJsonBoolMember(out, "smaa", o.smaa);
    writeJsonBoolMember(out, "bloom", o.bloom);
    writeJsonBoolMember(out, "sharpen", o.sharpen);
    out << ",\"music\":false,\"god_mode\":true,\"player_fire\":\"held except Burner crossfire\"},\n";

    out << "\"scenes\":[\n";
    // The comma goes before each scene but the first, so there is no trailing comma, and a run
    // without scenes gives a valid empty array.
    for (size_t i = 0; i < report.scenes.size(); ++i) {
        if (i > 0) {
            out << ",\n";
        }
        writeScene(out, report.scenes[i]);
    }
    out << "\n]}\n";
    return out.str();
}

} // namespace kavel
