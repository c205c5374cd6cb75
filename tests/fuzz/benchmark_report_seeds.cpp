/*
 * Registers JSON seeds under the name benchmark_report. Fixture reports go through the real
 * writer, and the complete one is then altered by one text substitution per seed, so each variant
 * differs from it in one place. The last seeds are built by hand around nesting, value-count and
 * byte-size limits.
 */
#include "bench/report_fixture.h"
#include "bench/report_json.h"
#include "bench/report_reader.h"
#include "fuzz/seeds.h"

#include <string>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Changes the first match only. When nothing matches, the text comes back unaltered, so an edit
// whose pattern no longer fits the writer's spacing or the fixture's values just repeats
// complete.json under another name.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

kavel::fuzzseeds::Registration reg("benchmark_report", [](kavel::fuzzseeds::Sink& s) {
    namespace fixture = kavel::bench_fixture;
    const std::string complete = kavel::writeBenchmarkJson(fixture::completeReport());
    s.add("default.json", bytesOf(kavel::writeBenchmarkJson(kavel::BenchmarkReport{})));
    s.add("complete.json", bytesOf(complete));
    s.add("cancelled.json", bytesOf(kavel::writeBenchmarkJson(fixture::cancelledReport())));
    s.add("custom.json", bytesOf(kavel::writeBenchmarkJson(fixture::customReport())));
    // Both sides of the limits and the checks.
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } edits[] = {
        {"score-plus-one", "\"score\":1000", "\"score\":1001"},
        {"score-null", "\"score\":1000", "\"score\":null"},
        {"schema-2", "\"schema_version\":3", "\"schema_version\":2"},
        {"gamma-100", "\"gamma\":50", "\"gamma\":100"},
        {"gamma-101", "\"gamma\":50", "\"gamma\":101"},
        {"gamma-fraction", "\"gamma\":50", "\"gamma\":50.5"},
        {"hud-aspect-11", "\"hud_aspect\":0", "\"hud_aspect\":11"},
        {"hud-aspect-12", "\"hud_aspect\":0", "\"hud_aspect\":12"},
        {"duplicate-key", "\"build\":", "\"build\":\"x\",\"build\":"},
        {"trailing-comma", "}\n]}", "},\n]}"},
        {"leading-zero", "\"gamma\":50", "\"gamma\":050"},
        {"escapes", "\"build\":\"", "\"build\":\"\\ud83d\\ude00\\u0000\\t\\/"},
        {"memory-null", "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":null"},
        {"memory-negative", "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":-1"},
        {"timing-huge", "\"max_ms\":54.16666667}}", "\"max_ms\":1.7976931348623157e308}}"},
        {"position-limit", "\"x\":5230", "\"x\":100000000"},
        {"position-beyond", "\"x\":5230", "\"x\":100000001"},
        {"samples-36001", "\"samples\":1200", "\"samples\":36001"},
    };
    for (const auto& e : edits) {
        s.add(std::string(e.name) + ".json", bytesOf(replaced(complete, e.from, e.to)));
    }
    // With arrays = 2 this gives [[1]], so the argument is the bracket depth and the innermost
    // number adds none.
    const auto nested = [](size_t arrays) { return std::string(arrays, '[') + "1" + std::string(arrays, ']'); };
    s.add("nested-32.json", bytesOf(nested(32)));
    s.add("nested-33.json", bytesOf(nested(33)));
    // The loop brings the zeros to 19999; counting the enclosing array too makes 20000 values, and
    // the extra ",0" below makes 20001.
    std::string values = "[0";
    for (int i = 1; i < 19999; ++i) {
        values += ",0";
    }
    s.add("values-20000.json", bytesOf(values + "]"));
    s.add("values-20001.json", bytesOf(values + ",0]"));
    std::string big = complete;
    // Trailing spaces bring the report to exactly kMaxReportBytes without changing its JSON. The
    // complete report must not be longer than that, since the unsigned subtraction would wrap to a
    // huge count.
    big.append(kavel::kMaxReportBytes - big.size(), ' ');
    s.add("size-limit.json", bytesOf(big));
    s.add("size-over.json", bytesOf(big + " "));
});

} // namespace
