// The strict report reader: every report the writer makes reads back, everything else is refused
// with its one message; and the search for the newest readable report.

#include "bench/report_fixture.h"
#include "bench/report_json.h"
#include "bench/report_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

namespace fs = std::filesystem;
using bench_fixture::TempFolder;

// Takes reports made by the writer, damages or reshapes them, and feeds them to the reader, the
// JSON parser beneath it and the search for the latest report. This helper returns the reader's
// message, or an empty string when the text is accepted. It presets both outputs with marker
// values, so a refusal that touches the report, or a success that leaves an old message behind,
// comes back as a text of its own. The later tests call the parser and the typed accessors
// directly, where failures are exceptions, and then build result folders with chosen write times.
std::string readError(std::string_view text) {
    BenchmarkReport out;
    out.build = "untouched";
    std::string error = "stale";
    if (readBenchmarkReport(text, out, error)) {
        return error.empty() ? "" : "accepted with an error";
    }
    return out.build == "untouched" ? error : "output changed";
}

// The written text is the only link between the two reports, so a member that the writer and
// reader treat differently shows up as a difference. The mean 3.14159265358979 is stored as
// 3.141592654, which gives 5305.16 points and so 5305.
TEST(BenchmarkReportReader, WriterReportsReadBack) {
    const struct {
        const char* name;
        BenchmarkReport report;
        std::optional<uint32_t> score;
    } cases[] = {
        {"default", BenchmarkReport{}, std::nullopt},
        {"complete", bench_fixture::completeReport(), 1000u},
        {"complete, other times", bench_fixture::completeReport(3.14159265358979), 5305u},
        {"cancelled", bench_fixture::cancelledReport(), std::nullopt},
        {"custom", bench_fixture::customReport(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text = writeBenchmarkJson(c.report);
        BenchmarkReport back;
        // Leftover scenes in the output must be replaced; a reader that appended would end up with
        // three too many.
        back.scenes.resize(3);
        std::string error = "stale";
        // Must stop the test on failure, as the checks below read what this call fills in.
        ASSERT_TRUE(readBenchmarkReport(text, back, error)) << c.name << ": " << error;
        EXPECT_EQ(error, "");
        // The score is computed again from the members read back, so it also shows that each input
        // of the rule survived the trip.
        EXPECT_EQ(benchmarkScore(back), c.score) << c.name;
        EXPECT_EQ(bench_fixture::differenceAfterReading(c.report, back), "") << c.name;
        EXPECT_EQ(back.options, c.report.options) << c.name;
    }
    // Whatever the text holds, a swap interval is not read back.
    BenchmarkReport swapping = bench_fixture::completeReport();
    // The other cases could not tell a skipped member from one read as zero, so this one writes a
    // 1.
    swapping.swapInterval = 1;
    BenchmarkReport back;
    std::string error;
    ASSERT_TRUE(readBenchmarkReport(writeBenchmarkJson(swapping), back, error));
    EXPECT_EQ(back.swapInterval, 0);
}

TEST(BenchmarkReportReader, RefusedReports) {
    using Edit = std::function<void(BenchmarkReport&)>;
    // Shared by the cases that change just the written text.
    const Edit none = [](BenchmarkReport&) {};
    // Each case breaks one rule, and its message tells which check refused it. Where a member gets
    // the wrong kind, its former value is kept under a new name, as in "scenes":{},"old":[ so the
    // text remains valid JSON; unknown members are accepted. Limits are tried on both sides: gamma
    // takes 100 and refuses 101, and 1e2 counts as the integer 100.
    const struct {
        const char* name;
        Edit edit; // on a complete report scoring 1000, before writing
        std::string from;
        // Since the first match is replaced, a timing or count edit lands in the first place the
        // writer puts it; the other scenes keep their values.
        std::string to; // the first occurrence of from in the text becomes to
        const char* error; // empty: accepted
    } cases[] = {
        {"score changed by one", none, "\"score\":1000", "\"score\":1001", "Inconsistent report score"},
        {"score where none is earned", none, "\"standard\":true,\"score\":1000", "\"standard\":false,\"score\":1000",
         "Inconsistent report score"},
        {"score as text", none, "\"score\":1000", "\"score\":\"1000\"", "Expected report number"},
        {"null on a scored run", none, "\"score\":1000", "\"score\":null", "Missing report score"},
        {"no score member", none, "\"score\":1000,", "", "Missing report field: score"},
        {"schema 2", none, "\"schema_version\":3", "\"schema_version\":2", "Unsupported benchmark report"},
        {"schema above its limit", none, "\"schema_version\":3", "\"schema_version\":10000001",
         "Invalid report integer"},
        {"another protocol", none, "ostra-bench-2", "ostra-bench-1", "Unsupported benchmark report"},
        {"complete with six scenes", [](BenchmarkReport& r) { r.scenes.pop_back(); }, "", "",
         "Invalid report scenes"},
        {"eight scenes",
         [](BenchmarkReport& r) {
             // Marked incomplete, so the refusal cannot come from the rule that a complete report
             // has exactly seven scenes: eight are too many for an incomplete one as well.
             r.complete = false;
             r.scenes.push_back(r.scenes[0]);
         },
         "", "", "Invalid report scenes"},
        {"scenes not an array", none, "\"scenes\":[", "\"scenes\":{},\"old\":[", "Invalid report scenes"},
        {"wrong order", [](BenchmarkReport& r) { std::swap(r.scenes[1], r.scenes[2]); }, "", "",
         "Unexpected report scene order"},
        {"a member twice", none, "\"build\":", "\"build\":\"x\",\"build\":", "Invalid benchmark JSON"},
        {"trailing comma in an object", none, "\"swap_interval\":0}", "\"swap_interval\":0,}",
         "Invalid benchmark JSON"},
        {"trailing comma in an array", none, "}\n]}", "},\n]}", "Invalid benchmark JSON"},
        {"1.", none, "\"gamma\":50", "\"gamma\":1.", "Invalid benchmark JSON"},
        {".5", none, "\"gamma\":50", "\"gamma\":.5", "Invalid benchmark JSON"},
        {"01", none, "\"gamma\":50", "\"gamma\":01", "Invalid benchmark JSON"},
        {"+50", none, "\"gamma\":50", "\"gamma\":+50", "Invalid benchmark JSON"},
        {"1e999", none, "\"gamma\":50", "\"gamma\":1e999", "Invalid benchmark JSON"},
        {"raw tab in a string", none, "\"build\":\"", "\"build\":\"\t", "Invalid benchmark JSON"},
        {"text after the document", none, "\n]}\n", "\n]}\n{}", "Invalid benchmark JSON"},
        {"gamma 100", none, "\"gamma\":50", "\"gamma\":100", ""},
        {"gamma 1e2", none, "\"gamma\":50", "\"gamma\":1e2", ""},
        {"gamma 101", none, "\"gamma\":50", "\"gamma\":101", "Invalid report integer"},
        {"gamma 50.5", none, "\"gamma\":50", "\"gamma\":50.5", "Invalid report integer"},
        {"gamma -1", none, "\"gamma\":50", "\"gamma\":-1", "Invalid report integer"},
        {"gamma \"50\"", none, "\"gamma\":50", "\"gamma\":\"50\"", "Expected report number"},
        {"hud aspect 11", none, "\"hud_aspect\":0", "\"hud_aspect\":11", ""},
        {"hud aspect 12", none, "\"hud_aspect\":0", "\"hud_aspect\":12", "Invalid report integer"},
        {"filtering 3", none, "\"filtering\":0", "\"filtering\":3", "Invalid report integer"},
        {"window mode 4", none, "\"window_mode\":0", "\"window_mode\":4", "Invalid report integer"},
        {"drawable 65537", none, "\"drawable_width\":640", "\"drawable_width\":65537", "Invalid report integer"},
        {"another preset", none, "\"settings_preset\":\"default\"", "\"settings_preset\":\"Default\"",
         "Unknown benchmark preset"},
        {"any source", none, "\"settings_source\":\"fixed-preset\"", "\"settings_source\":\"elsewhere\"", ""},
        {"complete as a number", none, "\"complete\":true", "\"complete\":1", "Expected report boolean"},
        {"start time as a number", none, "\"started_utc\":\"2026-12-14T18:30:00Z\"", "\"started_utc\":5",
         "Expected report string"},
        {"device not an object", none, "\"device\":{", "\"device\":[],\"old\":{", "Expected report object"},
        {"missing switch", none, "\"sharpen\":false,", "", "Missing report field: sharpen"},
        {"position at the limit", none, "\"x\":5230", "\"x\":-100000000", ""},
        {"position beyond", none, "\"x\":5230", "\"x\":100000001", "Invalid report position"},
        {"position as text", none, "\"x\":5230", "\"x\":\"5230\"", "Expected report number"},
        {"memory null", none, "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":null", ""},
        {"memory zero", none, "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":-0", ""},
        {"memory negative", none, "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":-1", "Invalid report memory"},
        {"memory as text", none, "\"startup_rss_mib\":180.25", "\"startup_rss_mib\":\"a\"", "Expected report number"},
        {"memory missing", none, "\"sampled_peak_rss_mib\":null,", "", "Missing report field: sampled_peak_rss_mib"},
        {"median above p95", none, "\"p50_ms\":1.875", "\"p50_ms\":4", "Invalid report timings"},
        {"mean above max", none, "\"mean_ms\":2.083333333", "\"mean_ms\":7", "Invalid report timings"},
        {"zero mean with samples", none, "\"mean_ms\":2.083333333", "\"mean_ms\":0", "Invalid report timings"},
        {"samples 36001", none, "\"samples\":1200", "\"samples\":36001", "Invalid report integer"},
        {"count above its limit", none, "\"final_rows\":431", "\"final_rows\":10000001", "Invalid report integer"},
        {"no frames in a scene",
         [](BenchmarkReport& r) {
             // An incomplete report may hold fewer scenes, which lets the reader get as far as the
             // frame check.
             r.complete = false;
             r.scenes.resize(2);
             // Clears the samples of the second scene, so the check has to look beyond the first
             // one.
             r.scenes[1].frame = BenchmarkTiming{};
         },
         "", "", "Missing report frames"},
        {"unknown members", none, "\"build\":", "\"extra\":[1,{\"a\":null},\"\\u00e9\"],\"build\":", ""},
        {"escapes in strings", none, "\"build\":\"", "\"build\":\"\\ud83d\\ude00\\u0000\\/", ""},
        {"lone low surrogate", none, "\"build\":\"", "\"build\":\"\\udc00", "Invalid benchmark JSON"},
        {"high surrogate alone", none, "\"build\":\"", "\"build\":\"\\ud83dx", "Invalid benchmark JSON"},
        {"unknown escape", none, "\"build\":\"", "\"build\":\"\\x", "Invalid benchmark JSON"},
        {"whitespace around", none, "{\n", " \t\r\n{\n", ""},
    };
    for (const auto& c : cases) {
        BenchmarkReport report = bench_fixture::completeReport();
        c.edit(report);
        // Written after the edit, so the score in the text is the one the edited report earns, and
        // a case from edit alone has no stale score to trip over.
        std::string text = writeBenchmarkJson(report);
        // An empty search text marks a case that needs no change to the text; find would match it
        // at position 0.
        if (!c.from.empty()) {
            const size_t at = text.find(c.from);
            // If the writer's format changes, this names the case; replace would throw
            // std::out_of_range for npos without saying which one it was.
            ASSERT_NE(at, std::string::npos) << c.name;
            text.replace(at, c.from.size(), c.to);
        }
        // An empty expected message means the text must be accepted, as readError returns an empty
        // string then.
        EXPECT_EQ(readError(text), c.error) << c.name;
    }
}

TEST(BenchmarkReportReader, DecodedStrings) {
    // A cancelled report carries a non-empty error, which gives the test a member to replace.
    std::string text = writeBenchmarkJson(bench_fixture::cancelledReport());
    const std::string from = "\"error\":\"Cancelled\"";
    // The two surrogates join to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8.
    // The hex digits may be upper case, and the raw 0xFF must pass through unchanged.
    text.replace(text.find(from), from.size(), "\"error\":\"\\ud83d\\ude00\\u00E9\\u0000\\b\\f\\/\xFF\"");
    BenchmarkReport back;
    std::string error;
    ASSERT_TRUE(readBenchmarkReport(text, back, error)) << error;
    // The length is needed because of the zero byte: 4 bytes for the pair, 2 for the accented
    // letter and 5 single ones make 11.
    EXPECT_EQ(back.error, std::string("\xF0\x9F\x98\x80\xC3\xA9\0\b\f/\xFF", 11));
}

TEST(BenchmarkReportParser, Limits) {
    // The number in the middle adds no level, so the argument is the nesting depth itself.
    const auto nested = [](int arrays) { return std::string(arrays, '[') + "1" + std::string(arrays, ']'); };
    // The array counts as a value too, so 19,999 items make exactly 20,000 values.
    const auto items = [](size_t count) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i) {
            text += i == 0 ? "0" : ",0";
        }
        return text + "]";
    };
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"32 nested arrays", nested(32), true},
        {"33 nested arrays", nested(33), false},
        {"20,000 values", items(19999), true},
        {"20,001 values", items(20000), false},
        {"literals", "[true,false,null,-0,0.5e-3,1E+2]", true},
        {"literal cut", "nul", false},
        {"literal followed by letters", "[truex]", false},
        {"minus alone", "-", false},
        {"exponent without digits", "1e", false},
        {"NaN", "NaN", false},
        {"Infinity", "-Infinity", false},
        {"empty text", "", false},
        {"only whitespace", " \n", false},
        {"unclosed object", "{\"a\":1", false},
        {"key without value", "{\"a\"}", false},
        {"non-string key", "{1:2}", false},
        {"unclosed string", "\"abc", false},
        {"escape at the end", "\"\\", false},
        {"short \\u", "\"\\u12\"", false},
        {"bad hex digit", "\"\\u12g4\"", false},
    };
    for (const auto& c : cases) {
        // A new reader starts from zero for every case, so nothing counted in one text weighs on
        // the next.
        JsonReader reader{c.text.data(), c.text.size(), 0, 0};
        bool accepted = true;
        // The parser reports failure by throwing, unlike readBenchmarkReport, which returns false
        // and fills in a message.
        try {
            parseReportJson(reader);
        } catch (const std::runtime_error& e) {
            accepted = false;
            // One message covers syntax errors and exceeded limits alike, so callers cannot tell
            // them apart by it.
            EXPECT_STREQ(e.what(), "Invalid benchmark JSON") << c.name;
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }

    // A report of exactly 2 MiB reads; one byte more does not.
    std::string text = writeBenchmarkJson(bench_fixture::completeReport());
    // Whitespace after the document is allowed, so padding changes the size and nothing else. The
    // subtraction is unsigned and relies on the fixture's report being shorter than the limit.
    text.append(kMaxReportBytes - text.size(), ' ');
    EXPECT_EQ(readError(text), "");
    text += ' ';
    // The extra byte is a harmless space, so the size alone causes the refusal.
    EXPECT_EQ(readError(text), "Invalid benchmark JSON");
}

TEST(BenchmarkReportParser, TypedAccess) {
    // Values are put together by hand here, so the accessors are tested without the parser.
    JsonValue object;
    object.kind = JsonKind::object;
    JsonValue number;
    number.kind = JsonKind::number;
    // The largest uint32_t is exact in a double, so a range check done on the double loses
    // nothing.
    number.number = 4294967295.0;
    object.members["n"] = number;
    // The limit itself is accepted; the same value against a limit one lower is refused below.
    EXPECT_EQ(readReportInteger(reportMember(object, "n"), 4294967295u), 4294967295u);
    // Turns an exception into its message. An empty result means nothing was thrown, which differs
    // from each text expected here.
    const auto message = [](const std::function<void()>& read) -> std::string {
        try {
            read();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message([&] { readReportInteger(object.members["n"], 4294967294u); }), "Invalid report integer");
    EXPECT_EQ(message([&] { reportMember(object, "m"); }), "Missing report field: m");
    // The kind is checked before the lookup, so a number is refused as such and not for a missing
    // field.
    EXPECT_EQ(message([&] { reportMember(number, "n"); }), "Expected report object");
    EXPECT_EQ(message([&] { readReportTiming(number); }), "Expected report object");
}

// Run folders under a results folder, each with its report written last at the given minute.
struct Results {
    TempFolder temp;
    // Taken once per object, so equal minutes give exactly equal write times. It lies an hour
    // back, which keeps minutes up to 59 in the past.
    const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    explicit Results(const std::string& name) : temp(name) {}

    // The start time serves as a free label: latest() prints it, which shows whose contents were
    // loaded.
    fs::path addRun(const std::string& folder, const std::string& startedUtc, int minute) {
        BenchmarkReport report = bench_fixture::completeReport();
        report.startedUtc = startedUtc;
        return addFile(folder, writeBenchmarkJson(report), minute);
    }
    fs::path addFile(const std::string& folder, const std::string& text, int minute) {
        const fs::path file = temp.path / folder / "report.json";
        bench_fixture::writeText(file, text);
        // Set after writing, because the write itself stamps the file with the current time.
        fs::last_write_time(file, base + std::chrono::minutes(minute));
        return file;
    }
    // Joins a value from inside the report with the folder's name, so a report paired with the
    // wrong run folder would show up.
    std::string latest() const {
        const std::optional<LoadedBenchmarkReport> found = loadLatestBenchmarkReport(temp.path);
        if (!found) {
            return "none";
        }
        return found->report.startedUtc + " in " + found->runFolder.filename().string();
    }
};

TEST(LatestBenchmarkReport, NewestReadableReportWins) {
    Results results("latest");
    EXPECT_EQ(results.latest(), "none");
    // Named against their write times, so neither the names nor the listing decide.
    results.addRun("20261214-180000", "newer", 20);
    results.addRun("20261214-190000", "older", 10);
    // A plain file among the run folders must neither stop the search nor be taken for a run.
    bench_fixture::writeText(results.temp.path / "notes.txt", "not a run");
    EXPECT_EQ(results.latest(), "newer in 20261214-180000");

    // The newest is damaged: the older one is shown.
    results.addFile("20261214-200000", "{\"schema_version\":3", 30);
    EXPECT_EQ(results.latest(), "newer in 20261214-180000");
    // Overwrites the former winner with empty text at the same minute. Now the two newest are
    // unreadable, so the search has to go back more than one step.
    results.addFile("20261214-180000", "", 20);
    EXPECT_EQ(results.latest(), "older in 20261214-190000");

    // A report.json that is a folder, or above 2 MiB, is passed over.
    fs::create_directories(results.temp.path / "20261214-210000" / "report.json");
    std::string big = writeBenchmarkJson(bench_fixture::completeReport());
    // One byte over the limit, and still a valid report apart from its size.
    big.append(kMaxReportBytes + 1 - big.size(), ' ');
    // At minute 50 this is newer than every readable report, so it would win if its size were
    // ignored.
    results.addFile("20261214-220000", big, 50);
    EXPECT_EQ(results.latest(), "older in 20261214-190000");
    // Dropping one space brings the text to exactly the limit, and the same folder now wins.
    big.pop_back();
    results.addFile("20261214-220000", big, 50);
    // This report was not made by addRun, so it shows the start time the fixture gives it.
    EXPECT_EQ(results.latest(), "2026-12-14T18:30:00Z in 20261214-220000");
}

// "20261214-180000-1" sorts after "20261214-180000" because a longer name follows its own prefix.
// The smallest name is added last, so the order of creation cannot explain the result either.
TEST(LatestBenchmarkReport, EqualTimesTakeTheGreaterName) {
    Results results("equal");
    results.addRun("20261214-180000", "first", 5);
    results.addRun("20261214-180000-1", "second", 5);
    results.addRun("20261214-175959", "earlier", 5);
    EXPECT_EQ(results.latest(), "second in 20261214-180000-1");
}

TEST(LatestBenchmarkReport, UnreadableResultsFolder) {
    const TempFolder temp("unreadable");
    // A missing results folder must give an empty result; an exception would escape and fail the
    // test.
    EXPECT_FALSE(loadLatestBenchmarkReport(temp.path / "missing").has_value());
    bench_fixture::writeText(temp.path / "file", "x");
    // The same holds when the path names a file, where listing a folder is impossible.
    EXPECT_FALSE(loadLatestBenchmarkReport(temp.path / "file").has_value());
}

} // namespace
} // namespace kavel
