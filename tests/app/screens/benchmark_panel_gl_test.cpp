// The benchmark page of the menu shows the newest readable report of the results folder beside
// the program, searched once each time the page opens.

#include "app/menus/menu_panels.h"
#include "app/model/game_menu.h"
#include "app/program/user_files.h"
#include "app/app_window.h"
#include "bench/report_fixture.h"
#include "bench/report_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Works on a real folder next to the test executable, not a temporary one, so it is cleared both
// before and after each test to keep reports from leaking between runs.
struct BenchmarkPanel : test::AppWindow {
    const fs::path results = fs::path(executableDirectory()) / "benchmark-results";

    void SetUp() override { fs::remove_all(results); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(results, ignored);
        test::AppWindow::TearDown();
    }

    // Writes one run folder holding a report.json. The caller picks the file's write time
    // separately from the start time in the report, so the order of runs does not depend on how
    // fast the test writes them.
    void addRun(const std::string& folder, const std::string& startedUtc, bool complete, fs::file_time_type written) {
        BenchmarkReport report = complete ? bench_fixture::completeReport() : bench_fixture::cancelledReport();
        report.startedUtc = startedUtc;
        const fs::path file = results / folder / "report.json";
        bench_fixture::writeText(file, writeBenchmarkJson(report));
        // Must follow the write, which would otherwise leave the current time on the file.
        fs::last_write_time(file, written);
    }

    // Sets the page directly and runs one panel update, which is where a change of page gets
    // noticed.
    void showPage(MenuPage page) {
        app->menu.page = static_cast<int>(page);
        updateMenuPanels(*app);
    }

    bool lastResultsOffered() const {
        for (const MenuItem& item : app->menu.buildItems()) {
            if (item.label == "Last Results") {
                return true;
            }
        }
        return false;
    }
};

// Walks through an empty folder, reports added while the page is open, a reopened page and a
// deleted folder. Of the two readable runs, 20261214-160000 is expected: its folder name sorts
// before 20261214-170000, but it was written 10 rather than 30 minutes ago.
TEST_F(BenchmarkPanel, NewestReportOfTheResultsFolder) {
    openApp();
    showPage(MenuPage::Benchmark);
    EXPECT_FALSE(app->menu.lastResultsAvailable);
    EXPECT_EQ(app->menu.lastResultsText, "");
    EXPECT_FALSE(lastResultsOffered());

    const fs::file_time_type now = fs::file_time_type::clock::now();
    addRun("20261214-170000", "2026-12-14T17:00:00Z", false, now - std::chrono::minutes(30));
    addRun("20261214-160000", "2026-12-14T18:00:00Z", true, now - std::chrono::minutes(10));
    addRun("20261214-190000", "damaged", true, now);
    // Replaces the valid report with one that has only a version field. This run has the latest
    // name and write time, so the search has to pass over it to reach an older readable one.
    bench_fixture::writeText(results / "20261214-190000" / "report.json", "{\"schema_version\":3}");

    // Not searched again while the page stays open.
    showPage(MenuPage::Benchmark);
    EXPECT_FALSE(app->menu.lastResultsAvailable);

    // Going to another page and back counts as a new opening, which triggers the search.
    showPage(MenuPage::Extras);
    showPage(MenuPage::Benchmark);
    EXPECT_TRUE(app->menu.lastResultsAvailable);
    EXPECT_EQ(app->menu.lastResultsText, "2026-12-14T18:00:00Z\nCOMPLETE");
    ASSERT_TRUE(app->latestBenchmarkReport.has_value());
    EXPECT_EQ(app->latestBenchmarkReport->runFolder, results / "20261214-160000");
    EXPECT_TRUE(lastResultsOffered());

    // The reports are gone: the next visit shows none.
    fs::remove_all(results);
    showPage(MenuPage::Extras);
    // Leaving the page keeps the earlier result although its file is gone; only the next opening
    // clears it.
    EXPECT_TRUE(app->menu.lastResultsAvailable);
    showPage(MenuPage::Benchmark);
    EXPECT_FALSE(app->menu.lastResultsAvailable);
    EXPECT_EQ(app->menu.lastResultsText, "");
    EXPECT_FALSE(app->latestBenchmarkReport.has_value());
}

} // namespace
} // namespace kavel
