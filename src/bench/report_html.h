#pragma once

// report.html, the human-readable twin of report.json, and the writing of both into a run folder.

#include "bench/benchmark_report.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kavel {

// The whole self-contained page, UTF-8.
std::string writeBenchmarkHtml(const BenchmarkReport& report);

// & < > " and ' as HTML entities; every other byte unchanged.
std::string escapeHtml(std::string_view text);

// "MAP (x, y)" with the coordinates as %g writes them.
std::string describeScenePosition(const BenchmarkSceneResult& scene);

// Writes report.json, then report.html, each whole or not at all, then prints
// "REPORT_DIRECTORY <folder>". Throws std::runtime_error "Cannot open benchmark report: <file>"
// when the file cannot be created, "Cannot finish benchmark report: <file>" when a later step fails.
void writeBenchmarkReport(const std::filesystem::path& runFolder, const BenchmarkReport& report);

} // namespace kavel
