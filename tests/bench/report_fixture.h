/*
 * Builds benchmark reports with known numbers, so that writing, reading back and scoring can be
 * tested without running the benchmark. One frame mean drives everything: it is spread into a
 * timing series per measured part, the series go into a scene taken from a row of the scene table,
 * and a report gets one scene per row. The cancelled and custom reports start from that complete
 * one and change it. A field-by-field comparison then checks a written report against the one read
 * back. Scratch folders and small text helpers hold the files; the folder has to outlive the use
 * of its path.
 */
#pragma once

// Reports as the runner fills them: a complete standard run, a cancelled one, a custom one; and a
// scratch folder per test.

#include "bench/benchmark_report.h"
#include "bench/number_text.h"
#include "bench/timing_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kavel::bench_fixture {

// A series whose statistics are all distinct: mean m, p50 < p95 < p99 < max around it.
inline BenchmarkTiming timingAround(double meanMs, uint64_t samples) {
    BenchmarkTiming timing;
    timing.samples = samples;
    timing.meanMs = meanMs;
    timing.p50Ms = meanMs * 0.9;
    timing.p95Ms = meanMs * 1.5;
    timing.p99Ms = meanMs * 2.0;
    timing.maxMs = meanMs * 3.25;
    return timing;
}

// The index must lie inside the scene table; it is not checked.
inline BenchmarkSceneResult sceneOf(size_t index, double frameMeanMs, uint64_t samples = 1200) {
    const BenchmarkScene& row = benchmarkScenes[index];
    BenchmarkSceneResult scene;
    scene.id = row.id;
    scene.map = row.map;
    scene.mapFingerprint = "0123456789abcdef";
    scene.x = row.x;
    scene.y = row.y;
    // Depends on the index, as the memory figure below does, so scenes in the wrong order can be
    // told apart.
    scene.nearbyEnemiesAtStart = 12 + index;
    scene.initialRows = 400;
    scene.finalRows = 431;
    scene.finalLive = 377;
    scene.maxProjectiles = 58;
    scene.burnerCrossfire = row.burnerCrossfire;
    // The other scenes keep the defaults of these two counters.
    if (row.burnerCrossfire) {
        scene.maxBurnersFiringRecent100ms = 3;
        scene.stepsWithTwoBurnersFiring = 214;
    }
    scene.startupRssMib = 180.25 + static_cast<double>(index);
    // The shares are powers of two, so scaling adds no rounding. For a frame of 8 ms: world 1,
    // animation 0.5, audio 0.25, CPU total 2 and render 4; the CPU total stays above the sum of
    // its three parts, 1.75.
    scene.world = timingAround(frameMeanMs * 0.125, samples);
    scene.animation = timingAround(frameMeanMs * 0.0625, samples);
    scene.audio = timingAround(frameMeanMs * 0.03125, samples);
    scene.cpuUpdateTotal = timingAround(frameMeanMs * 0.25, samples);
    scene.renderPresent = timingAround(frameMeanMs * 0.5, samples);
    scene.frame = timingAround(frameMeanMs, samples);
    return scene;
}

// Seven standard scenes, every frame mean frameMeanMs.
inline BenchmarkReport completeReport(double frameMeanMs = 16.666666666666668) {
    BenchmarkReport report;
    report.startedUtc = "2026-12-14T18:30:00Z";
    report.build = "0123456789abcdef0123456789abcdef01234567";
    report.platform = "Linux";
    report.cpu = "Test CPU @ 3.0 GHz";
    report.gpu = "llvmpipe (LLVM 15.0.6, 256 bits)";
    report.glVersion = "2.1 Mesa 22.3.6";
    report.audioBackend = "pulseaudio";
    report.drawableWidth = 640;
    report.drawableHeight = 480;
    report.complete = true;
    for (size_t i = 0; i < benchmarkScenes.size(); ++i) {
        report.scenes.push_back(sceneOf(i, frameMeanMs));
    }
    return report;
}

// Stopped by the player during the second scene.
inline BenchmarkReport cancelledReport() {
    BenchmarkReport report = completeReport();
    report.complete = false;
    // Keeps the first scene; the one being played when the run stopped leaves no result.
    report.scenes.resize(1);
    report.error = "Cancelled";
    return report;
}

// --frames 600 with the player's video settings, a reason recorded on the way.
inline BenchmarkReport customReport() {
    BenchmarkReport report = completeReport(5.25);
    report.measuredSteps = 600;
    for (BenchmarkSceneResult& scene : report.scenes) {
        // The scene is rebuilt with 600 samples. Its index is its distance from the start of the
        // vector, which holds because assigning to elements does not move them. The peak memory is
        // set afterwards, since this assignment replaces the whole scene.
        scene = sceneOf(static_cast<size_t>(&scene - report.scenes.data()), 5.25, 600);
        scene.sampledPeakRssMib = 201.5;
    }
    report.addNonstandardReason(kReasonCustomSampleCount);
    report.addNonstandardReason(kReasonTestAudioBackend);
    report.settingsPreset = "user";
    report.settingsSource = "game-menu";
    report.options.width = 1920;
    report.options.height = 1080;
    report.options.hudAspect = 11;
    report.options.gamma = 100;
    report.options.spriteFiltering = 2;
    report.options.crt = true;
    report.options.shadows = false;
    return report;
}

// Every field the reader reads, as it reads it back from what the writer wrote: the doubles as
// the file stores them. The first difference, or empty when none.
inline std::string differenceAfterReading(const BenchmarkReport& written, const BenchmarkReport& read) {
    const auto stored = [](double value) { return asStoredInReport(value); };
    const auto sameTiming = [&](const BenchmarkTiming& a, const BenchmarkTiming& b) {
        return a.samples == b.samples && stored(a.meanMs) == b.meanMs && stored(a.p50Ms) == b.p50Ms &&
               stored(a.p95Ms) == b.p95Ms && stored(a.p99Ms) == b.p99Ms && stored(a.maxMs) == b.maxMs;
    };
    const auto sameMemory = [&](const std::optional<double>& a, const std::optional<double>& b) {
        // Both must be present or both absent; an empty pair is equal and is not dereferenced.
        return a.has_value() == b.has_value() && (!a || stored(*a) == *b);
    };
    const GameOptions& o = written.options;
    const GameOptions& p = read.options;
    if (written.startedUtc != read.startedUtc || written.build != read.build || written.platform != read.platform ||
        written.cpu != read.cpu || written.gpu != read.gpu || written.glVersion != read.glVersion ||
        written.audioBackend != read.audioBackend || written.error != read.error ||
        written.nonstandardReason != read.nonstandardReason) {
        return "texts";
    }
    if (written.complete != read.complete || written.standard != read.standard ||
        written.settingsPreset != read.settingsPreset || written.settingsSource != read.settingsSource ||
        written.drawableWidth != read.drawableWidth || written.drawableHeight != read.drawableHeight ||
        written.warmupSteps != read.warmupSteps || written.measuredSteps != read.measuredSteps) {
        return "run";
    }
    // Video settings alone are compared. Vsync, frame cap, music or player name may differ without
    // being reported. A setting added to the report needs a term here, or its loss goes unnoticed.
    if (o.width != p.width || o.height != p.height || o.windowMode != p.windowMode || o.gamma != p.gamma ||
        o.hudAspect != p.hudAspect || o.spriteFiltering != p.spriteFiltering || o.shadows != p.shadows ||
        o.reactorFx != p.reactorFx || o.vignette != p.vignette || o.groundDetails != p.groundDetails ||
        o.crt != p.crt || o.crtRetro != p.crtRetro || o.crtBright != p.crtBright || o.fxaa != p.fxaa ||
        o.smaa != p.smaa || o.bloom != p.bloom || o.sharpen != p.sharpen) {
        return "options";
    }
    // Checked before the loop, which indexes both vectors by the size of the first.
    if (written.scenes.size() != read.scenes.size()) {
        return "scene count";
    }
    for (size_t i = 0; i < written.scenes.size(); ++i) {
        const BenchmarkSceneResult& a = written.scenes[i];
        const BenchmarkSceneResult& b = read.scenes[i];
        const bool same =
            a.id == b.id && a.map == b.map && a.mapFingerprint == b.mapFingerprint && a.x == b.x && a.y == b.y &&
            a.nearbyEnemiesAtStart == b.nearbyEnemiesAtStart && a.initialRows == b.initialRows &&
            a.finalRows == b.finalRows && a.finalLive == b.finalLive && a.maxProjectiles == b.maxProjectiles &&
            a.burnerCrossfire == b.burnerCrossfire && a.maxBurnersFiringRecent100ms == b.maxBurnersFiringRecent100ms &&
            a.stepsWithTwoBurnersFiring == b.stepsWithTwoBurnersFiring && sameMemory(a.startupRssMib, b.startupRssMib) &&
            sameMemory(a.sampledPeakRssMib, b.sampledPeakRssMib) && sameTiming(a.world, b.world) &&
            sameTiming(a.animation, b.animation) && sameTiming(a.audio, b.audio) &&
            sameTiming(a.cpuUpdateTotal, b.cpuUpdateTotal) && sameTiming(a.renderPresent, b.renderPresent) &&
            sameTiming(a.frame, b.frame);
        if (!same) {
            return "scene " + std::to_string(i);
        }
    }
    // Comes last: with the fields equal, the score from the full doubles must also match the one
    // from the stored values.
    return benchmarkScore(written) == benchmarkScore(read) ? "" : "score";
}

// Owns a folder for the life of the object. The process id keeps test processes running side by
// side apart; within one process the name must be unique per base, because the constructor empties
// a folder that is already there.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name, std::filesystem::path base = std::filesystem::temp_directory_path()) {
        path = base / ("kavel-bench-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Creates the folders above the file and replaces old content. Binary mode keeps line ends as
// given, which matters for tests that write a carriage return.
inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kavel::bench_fixture
