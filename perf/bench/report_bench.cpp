// The report reader on the largest document the main menu reads on its thread, and the timing
// statistics of the longest series a run can measure.

#include "bench/report_fixture.h"
#include "bench/report_json.h"
#include "bench/report_reader.h"
#include "bench/timing_stats.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A complete report grown to exactly 2 MiB: an unknown member of 19,000 long numbers (near the
// value limit) and a start time of text with an escape every 16 bytes.
std::string largestReport() {
    std::string text = kavel::writeBenchmarkJson(kavel::bench_fixture::completeReport());
    std::string extra = "\"extra\":[";
    for (int i = 0; i < 19000; ++i) {
        extra += i == 0 ? "" : ",";
        extra += "-12345.678901234567e-3";
    }
    extra += "],";
    const std::string before = "\"started_utc\":\"";
    const size_t at = text.find(before);
    text.insert(at, extra);
    std::string filler;
    const size_t room = kavel::kMaxReportBytes - text.size();
    while (filler.size() + 16 <= room) {
        filler += "Mesa \\u00e9 run, ";
    }
    filler.append(room - filler.size(), 'x');
    text.insert(text.find(before) + before.size(), filler);
    return text;
}

void BM_ParseReportJson(benchmark::State& state) {
    const std::string text = largestReport();
    for (auto _ : state) {
        kavel::JsonReader reader{text.data(), text.size(), 0, 0};
        benchmark::DoNotOptimize(kavel::parseReportJson(reader));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseReportJson)->Unit(benchmark::kMillisecond);

void BM_ReadBenchmarkReport(benchmark::State& state) {
    const std::string text = largestReport();
    std::string error;
    kavel::BenchmarkReport report;
    if (!kavel::readBenchmarkReport(text, report, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavel::readBenchmarkReport(text, report, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadBenchmarkReport)->Unit(benchmark::kMillisecond);

void BM_BenchmarkTimingStats(benchmark::State& state) {
    std::vector<double> samples;
    uint32_t seed = 12345;
    for (int i = 0; i < 36000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(4.0 + static_cast<double>(seed >> 8) / 16777216.0 * 12.0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavel::benchmarkTimingStats(samples));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 36000);
}
BENCHMARK(BM_BenchmarkTimingStats)->Unit(benchmark::kMicrosecond);

} // namespace
