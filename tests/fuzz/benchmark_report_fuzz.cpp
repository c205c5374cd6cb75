// fuzz-link: kavel_bench_data kavel_writers
// report.json: any bytes are read or refused cleanly, a refused text leaves the record alone, and
// an accepted report, written again, reads back to the same fields.

#include "bench/report_fixture.h"
#include "bench/report_json.h"
#include "bench/report_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Ten digits cannot hold a value within 5e298 of the largest double: such a time, never
// measured, would be written as a number no reader accepts.
bool storable(const kavel::BenchmarkReport& report) {
    const auto fits = [](double value) { return std::isfinite(kavel::asStoredInReport(value)); };
    for (const kavel::BenchmarkSceneResult& scene : report.scenes) {
        for (const kavel::BenchmarkTiming* t : {&scene.world, &scene.animation, &scene.audio, &scene.cpuUpdateTotal,
                                                &scene.renderPresent, &scene.frame}) {
            if (!fits(t->meanMs) || !fits(t->p50Ms) || !fits(t->p95Ms) || !fits(t->p99Ms) || !fits(t->maxMs)) {
                return false;
            }
        }
        for (const auto& memory : {scene.startupRssMib, scene.sampledPeakRssMib}) {
            if (memory && !fits(*memory)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kavel::BenchmarkReport report;
    report.build = "untouched";
    std::string error;
    if (!kavel::readBenchmarkReport(text, report, error)) {
        if (error.empty() || report.build != "untouched" || !report.scenes.empty()) {
            std::abort();
        }
        return 0;
    }
    if (!error.empty() || !storable(report)) {
        return 0;
    }
    const std::string written = kavel::writeBenchmarkJson(report);
    kavel::BenchmarkReport again;
    if (!kavel::readBenchmarkReport(written, again, error) ||
        !kavel::bench_fixture::differenceAfterReading(report, again).empty() ||
        kavel::writeBenchmarkJson(again) != kavel::writeBenchmarkJson(report)) {
        std::abort();
    }
    return 0;
}
