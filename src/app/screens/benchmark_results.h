#pragma once

// The benchmark's results screen: one static frame drawn from a report and its run folder, kept up
// until the user dismisses it or closes the window. The benchmark shows it after a run, the game's
// benchmark page for the latest stored report.

#include "bench/benchmark_report.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kavel {

struct App;
struct Gfx;
struct HudRenderer;

inline constexpr const char* kResultsLabelMainMenu = "MAIN MENU";
inline constexpr const char* kResultsLabelBenchmarkMenu = "BENCHMARK MENU";

// One text in the panel font at (x, y) scaled by scale, wrapped (when wrap) and cut at width / scale;
// the drawn height times scale.
float drawPanelText(Gfx& gfx, HudRenderer& hud, std::string_view text, float x, float y, float width, float scale,
                    bool wrap);

// The status line: the error, else the non-standard reasons, else the fixed line; over 80
// characters cut to 76 (at a blank from position 56 on) and "..." appended.
std::string benchmarkResultsStatusText(const BenchmarkReport& report);
// "parent/run" of the run folder; from 73 characters on "..." and the last 69.
std::string benchmarkResultsFolderText(const std::filesystem::path& runFolder);

// Clears the status bar, pauses the audio, draws the screen once and presents it.
void drawBenchmarkResults(App& app, const BenchmarkReport& report, const std::filesystem::path& runFolder,
                          bool embedded, const std::string& label);
// Waits on the drawn screen, redrawing on expose and resize. False when dismissed (Enter, Escape,
// controller A, B or Start); true when the window was closed or waiting failed.
bool showBenchmarkResults(App& app, const BenchmarkReport& report, const std::filesystem::path& runFolder,
                          bool embedded, const std::string& label);

// The benchmark page's last-results command: the latest stored report until dismissed; a closed
// window ends the session. The mixer's pause then follows the game's again.
void showLastBenchmarkResults(App& app);

} // namespace kavel
