// The real benchmark program, end to end: a copy of it in a folder of its own, run on the generated
// sample world with the dummy audio driver on the test's display. What a user sees: the lines it
// prints, the exit code, the report files and the picture of the results screen. Keys reach its
// window through X (xdotool).

#include "bench/report_reader.h"
#include "bench/runner/benchmark_runner.h"
#include "persist/game_options.h"
#include "persist/options_file.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/levels_content.h"
#include "sample_world/levels_terrain.h"
#include "sample_world/sample_world_dir.h"
#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts the program as a child process and judges it only from outside, by its exit code, its
// redirected output and the files it leaves. Installation gives each child a private folder;
// spawn() starts it there, and finish() waits for it and collects a ProgramRun. Most tests use
// run(), which does both, while the Escape test calls spawn() itself so that it can poll the
// output and send keys while the child is alive. From the output, reportFolder finds the run's
// folder and readReport loads the report to check. The environment declared here is what spawn()
// filters and hands on.
extern char** environ;

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Without the variable, the test has to be started in the folder that holds ostra-bench.
fs::path binaryDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return binary != nullptr ? fs::path(binary) : fs::current_path();
}

// The form is a subfolder of the sample world: "tree" for loose files or "archives" for the packed
// form of the same world.
fs::path sampleWorld(const char* form) {
    return sample_levels::sampleWorldDir() / form;
}

// A file that cannot be opened gives an empty string, not an error. The Escape test relies on this
// when it polls the output before the child has created it.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

struct ProgramRun {
    // Stays -1 until finish() has a real status.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The program copied alone into a fresh folder: its default data, options and results live there.
struct Installation {
    fs::path folder;
    fs::path program;

    Installation() {
        // mkdtemp writes the unique name over the X's, so it needs a string it can change.
        std::string pattern = (fs::current_path() / "ostra-bench-run-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        program = folder / "ostra-bench";
        // Throws if the program has not been built, which fails the test before any child is
        // started.
        fs::copy_file(binaryDir() / "ostra-bench", program);
    }
    ~Installation() {
        // With an error code remove_all does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path outPath() const { return folder / "stdout.txt"; }
    fs::path errPath() const { return folder / "stderr.txt"; }

    pid_t spawn(const std::vector<std::string>& args) const {
        std::vector<std::string> flat;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // rfind with position 0 tests for a prefix. Data folders and an audio driver set for
            // the test run must not reach the child, and the last two names are dropped here so
            // that each occurs only once when added again below.
            if (text.rfind("KAVEL_DATA_DIR=", 0) != 0 && text.rfind("OSTRA_DATA_DIR=", 0) != 0 &&
                text.rfind("SDL_AUDIODRIVER=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0) {
                flat.push_back(text);
            }
        }
        flat.emplace_back("SDL_AUDIODRIVER=dummy");
        flat.emplace_back("ASAN_OPTIONS=detect_leaks=0"); // Mesa keeps memory to the end
        // envp holds pointers into flat, so it is filled only once flat is complete: adding
        // another string could move the earlier ones. argv and argStrings follow the same rule.
        std::vector<char*> envp;
        for (std::string& entry : flat) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> argStrings{program.string()};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStrings) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // The paths, arguments and environment are all built before the fork, which leaves the
        // child only to redirect its output, change folder and start the program.
        const fs::path out = outPath();
        const fs::path err = errPath();
        const pid_t child = ::fork();
        if (child == 0) {
            // 126 stands for a failed setup and 127 for a failed execve, both apart from the codes
            // 0, 1 and 2 the tests expect of the program. _exit keeps the child from running the
            // test program's exit handlers and flushing its copied buffers.
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr) ||
                ::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    ProgramRun finish(pid_t child) const {
        ProgramRun result;
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal gets 128 plus the signal's number, as in a shell: a
        // segmentation fault, signal 11, gives 139 and cannot pass for an ordinary exit code. The
        // output files are read only after the wait, when the child has written everything.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readText(outPath());
        result.err = readText(errPath());
        return result;
    }

    ProgramRun run(const std::vector<std::string>& args) const { return finish(spawn(args)); }
};

// The run folder named by the "REPORT_DIRECTORY " line, and its report read back.
fs::path reportFolder(const std::string& out) {
    const std::string marker = "REPORT_DIRECTORY ";
    const size_t at = out.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    // The marker has 17 characters: with the marker at 100 and the line's end at 150, the path is
    // the 33 characters from 117. If the line has no end yet, the length becomes huge and substr
    // takes the rest of the text.
    const size_t end = out.find('\n', at);
    return out.substr(at + marker.size(), end - at - marker.size());
}

BenchmarkReport readReport(const fs::path& folder) {
    BenchmarkReport report;
    std::string error;
    // A failed read is recorded but does not stop the test: the caller gets the report as far as
    // it was filled.
    EXPECT_TRUE(readBenchmarkReport(readText(folder / "report.json"), report, error)) << error;
    return report;
}

std::vector<std::string> benchLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // A last line without a newline is taken as well, since substr stops at the end of the
        // text. While the program is still writing, a line can therefore count before it is
        // complete.
        const std::string line = out.substr(start, end - start);
        if (line.rfind("BENCH scene=", 0) == 0) {
            lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

struct Ppm {
    int width = 0;
    int height = 0;
    std::string pixels;
    std::array<int, 3> at(int x, int y) const {
        // Rows run from the top down here, so y needs no flipping.
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        // char may be signed: without the cast to uint8_t a byte of 200 would come out as -56.
        return {static_cast<uint8_t>(pixels[i]), static_cast<uint8_t>(pixels[i + 1]),
                static_cast<uint8_t>(pixels[i + 2])};
    }
};

Ppm readPpm(const fs::path& path) {
    const std::string bytes = readText(path);
    Ppm ppm;
    // The header is three lines; the pixels may start with bytes that look like blanks.
    size_t end = 0;
    // Finds the third newline. In a header of P6, 640 480 and 255 the newlines are at 2, 10 and
    // 14, so the pixels start at 15.
    for (int line = 0; line < 3 && end != std::string::npos; ++line) {
        end = bytes.find('\n', end == 0 ? 0 : end + 1);
    }
    int maxValue = 0;
    // With any other header pixels stays empty, and the caller's size check fails.
    if (end != std::string::npos &&
        std::sscanf(bytes.substr(0, end).c_str(), "P6\n%d %d\n%d", &ppm.width, &ppm.height, &maxValue) == 3 &&
        maxValue == 255) {
        ppm.pixels = bytes.substr(end + 1);
    }
    return ppm;
}

::testing::AssertionResult nearColour(std::array<int, 3> pixel, float r, float g, float b) {
    const float wanted[3] = {r, g, b};
    for (size_t i = 0; i < 3; ++i) {
        // 0.12 * 255 = 30.6 rounds to 31, so 29 to 33 pass. The failure message gives the pixel
        // found.
        if (std::abs(pixel[i] - static_cast<int>(wanted[i] * 255.0f + 0.5f)) > 2) {
            return ::testing::AssertionFailure() << pixel[0] << " " << pixel[1] << " " << pixel[2];
        }
    }
    return ::testing::AssertionSuccess();
}

// Everything of a report that does not depend on time, memory, dates or folders.
std::string workloadOf(const BenchmarkReport& report) {
    std::string text;
    for (const BenchmarkSceneResult& scene : report.scenes) {
        // One line per scene in report order, so comparing two of these strings also compares the
        // number and order of scenes. The sample count is part of it: two runs match only when
        // measured with the same --frames.
        text += scene.id + " " + scene.map + " " + scene.mapFingerprint + " " + std::to_string(scene.x) + "," +
                std::to_string(scene.y) + " near=" + std::to_string(scene.nearbyEnemiesAtStart) +
                " rows=" + std::to_string(scene.initialRows) + "/" + std::to_string(scene.finalRows) +
                " live=" + std::to_string(scene.finalLive) + " projectiles=" + std::to_string(scene.maxProjectiles) +
                " burners=" + std::to_string(scene.maxBurnersFiringRecent100ms) + "/" +
                std::to_string(scene.stepsWithTwoBurnersFiring) + " samples=" + std::to_string(scene.frame.samples) +
                "\n";
    }
    return text;
}

// The position here is also the index in the printed lines and in the report's scenes;
// burner-crossfire is the scenes[6] checked below.
const std::vector<std::string> kSceneOrder = {"cave",        "generators",   "underground-crowd", "underground-start",
                                              "hitek-burner", "hitek-crowd", "burner-crossfire"};

TEST(OstraBenchProgram, AShortRunWritesItsReportsScoreLineAndResultsPicture) {
    Installation a;
    // The game's saved settings beside the program: the preset's size and detail level.
    GameOptions saved;
    saved.width = 640;
    saved.height = 480;
    saved.groundDetails = false;
    std::string error;
    // Written before the program starts and into its own folder, where it looks for it. This is
    // why the report must name the user preset and the game menu as source.
    ASSERT_TRUE(writeOptionsFile((a.folder / "options.cfg").string(), saved, error)) << error;
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = a.run({"--data", sampleWorld("tree").string(), "--output", (a.folder / "out").string(),
                                  "--no-wait", "--frames", "10", "--shot", "out.ppm"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("first run: %.1f s\n", seconds);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = benchLines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("BENCH scene=" + kSceneOrder[i] + " fps=", 0), 0u) << lines[i];
    }
    // The leading newline makes sure the word starts its line.
    EXPECT_NE(run.out.find("\nOSTRA_BENCH_UNSCORED\n"), std::string::npos);
    // The searched text is not contained in OSTRA_BENCH_UNSCORED, so only a real score line would
    // be found.
    EXPECT_EQ(run.out.find("OSTRA_BENCH_SCORE"), std::string::npos);
    const fs::path folderA = reportFolder(run.out);
    EXPECT_EQ(folderA.parent_path(), a.folder / "out");
    // The positions show the order of printing: the last scene, then the report's folder, then the
    // verdict.
    EXPECT_LT(run.out.find("BENCH scene=burner-crossfire"), run.out.find("REPORT_DIRECTORY "));
    EXPECT_LT(run.out.find("REPORT_DIRECTORY "), run.out.find("OSTRA_BENCH_UNSCORED"));
    EXPECT_TRUE(fs::is_regular_file(folderA / "report.html"));
    const BenchmarkReport reportA = readReport(folderA);
    EXPECT_TRUE(reportA.complete);
    EXPECT_EQ(reportA.scenes.size(), 7u);
    EXPECT_EQ(reportA.error, "");
    // Two reasons joined into one text: --frames 10 causes the first and the dummy audio driver
    // the second.
    EXPECT_EQ(reportA.nonstandardReason, "custom sample count; test or unavailable audio backend");
    EXPECT_EQ(reportA.settingsPreset, "user");
    EXPECT_EQ(reportA.settingsSource, "game-menu");
    EXPECT_EQ(reportA.audioBackend, "dummy");
    EXPECT_EQ(reportA.measuredSteps, 10);
    EXPECT_EQ(reportA.drawableWidth, 640);
    EXPECT_EQ(reportA.drawableHeight, 480);
    EXPECT_EQ(reportA.build.size(), 40u);
    // The crossfire scene sees two burners firing together.
    EXPECT_GE(reportA.scenes[6].maxBurnersFiringRecent100ms, 2u);
    EXPECT_GT(reportA.scenes[6].stepsWithTwoBurnersFiring, 0u);
    for (const BenchmarkSceneResult& scene : reportA.scenes) {
        EXPECT_EQ(scene.frame.samples, 10u);
        EXPECT_TRUE(scene.startupRssMib.has_value());
        EXPECT_TRUE(scene.sampledPeakRssMib.has_value());
    }

    // The relative name given to --shot ends up here because the child changes into its own folder
    // before it starts.
    const Ppm shot = readPpm(a.folder / "out.ppm");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    ASSERT_EQ(shot.pixels.size(), 640u * 480u * 3u);
    EXPECT_TRUE(nearColour(shot.at(4, 4), 0.035f, 0.06f, 0.055f));    // background
    EXPECT_TRUE(nearColour(shot.at(620, 100), 0.045f, 0.078f, 0.068f)); // summary panel
    EXPECT_TRUE(nearColour(shot.at(612, 170), 0.12f, 0.17f, 0.12f));    // header band
    EXPECT_TRUE(nearColour(shot.at(620, 452), 0.12f, 0.17f, 0.12f));    // prompt band

    // The same workload from the archive form, found as the import the game selected last, with
    // the fixed preset and the default results folder beside the program.
    Installation b;
    const std::string fingerprint = "0123456789abcdef";
    fs::create_directories(b.folder / "data");
    fs::copy(sampleWorld("archives"), b.folder / "data" / fingerprint, fs::copy_options::recursive);
    // With neither --data nor --output given, the program has to get from this file's name to the
    // folder data/0123456789abcdef by itself.
    std::ofstream(b.folder / "data" / "current.txt") << fingerprint << "\n";
    const ProgramRun second = b.run({"--no-wait", "--frames", "10", "--default-settings"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const fs::path folderB = reportFolder(second.out);
    EXPECT_EQ(folderB.parent_path(), b.folder / "benchmark-results");
    const BenchmarkReport reportB = readReport(folderB);
    EXPECT_EQ(reportB.settingsPreset, "default");
    EXPECT_EQ(reportB.settingsSource, "fixed-preset");
    // Only the form of the data and the source of the settings differ between the two runs, so
    // every scene must start and end in the same state.
    EXPECT_EQ(workloadOf(reportB), workloadOf(reportA));
    EXPECT_FALSE(fs::exists(b.folder / "options.cfg")); // never written
}

TEST(OstraBenchProgram, HelpAndCommandLineErrors) {
    Installation a;
    const ProgramRun help = a.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, benchmarkUsageText());
    EXPECT_EQ(help.out.rfind("Ostra benchmark - separate scripted seven-scene performance test\nUsage: ostra-bench ", 0),
              0u);
    // Help wins even after another valid option.
    EXPECT_EQ(a.run({"--frames", "100", "--help"}).exitCode, 0);
    // One below the range, one above it, and a number with a letter behind it that must not be
    // read as 12.
    for (const char* value : {"0", "36001", "12x"}) {
        const ProgramRun wrong = a.run({"--frames", value});
        EXPECT_EQ(wrong.exitCode, 1) << value;
        EXPECT_EQ(wrong.err, "--frames must be 1..36000\n") << value;
        EXPECT_EQ(wrong.out, "") << value;
    }
    // The option itself is known; what is missing is the value after it, and the message covers
    // both cases.
    const ProgramRun trailing = a.run({"--no-wait", "--frames"});
    EXPECT_EQ(trailing.exitCode, 1);
    EXPECT_EQ(trailing.err, "Unknown option or missing value: --frames; use --help\n");
}

TEST(OstraBenchProgram, NoGameDataEndsWithTheLookupErrorAndNoReport) {
    Installation a;
    // The folder exists but holds nothing, so the lookup fails on its contents and not on a bad
    // path.
    fs::create_directories(a.folder / "empty");
    const ProgramRun run =
        a.run({"--data", (a.folder / "empty").string(), "--output", (a.folder / "out").string(), "--no-wait"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("BENCH_ERROR No existing game data found. Run Ostra to import your disc first, or use "
                           "--data RESOURCE_DIRECTORY.\n"),
              std::string::npos)
        << run.err;
    // An exact match: no scene line and no REPORT_DIRECTORY, because the run ends before a report
    // is begun.
    EXPECT_EQ(run.out, "OSTRA_BENCH_UNSCORED\n");
    EXPECT_FALSE(fs::exists(a.folder / "out"));
}

TEST(OstraBenchProgram, EscapeAfterTheSecondSceneCancels) {
    Installation a;
    const pid_t child = a.spawn({"--data", sampleWorld("tree").string(), "--output", (a.folder / "out").string(),
                                 "--no-wait", "--frames", "10", "--default-settings"});
    // One limit for both loops: the time spent waiting for two scenes is taken from the time left
    // for Escape to work.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    while (benchLines(readText(a.outPath())).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. Getting its pid here means that it
        // ended before two scenes were done and is already reaped, so the test can leave without
        // another wait.
        if (::waitpid(child, &status, WNOHANG) == child) {
            FAIL() << "ended early: " << readText(a.outPath()) << readText(a.errPath());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Escape through X into the window under the pointer (the centred benchmark window), until the
    // program ends.
    bool ended = false;
    int status = 0;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        // The point must lie inside the window, so it depends on the size of the test's display.
        const int sent = std::system("xdotool mousemove 960 540 key Escape >/dev/null 2>&1");
        EXPECT_EQ(sent, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The call that reaps the child is also the one that fills in status; the exit code below
        // is read from it.
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    // The child is killed and reaped before FAIL leaves the test, because the destructor then
    // deletes the folder it runs in.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the program did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string out = readText(a.outPath());
    // The scene that Escape interrupts leaves neither a printed line nor an entry in the report.
    EXPECT_EQ(benchLines(out).size(), 2u) << out;
    const BenchmarkReport report = readReport(reportFolder(out));
    EXPECT_EQ(report.error, "Cancelled");
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.scenes.size(), 2u);
    EXPECT_NE(out.find("OSTRA_BENCH_UNSCORED\n"), std::string::npos);
}

TEST(OstraBenchProgram, AGeneratorLevelWithoutItsThirtyFiveStationsFailsTheRun) {
    Installation a;
    // A private copy, so that the sample world shared by the other tests keeps its full hall.
    const fs::path tree = a.folder / "tree34";
    fs::copy(sampleWorld("tree"), tree, fs::copy_options::recursive);
    // The generator hall written again with one station fewer.
    const std::vector<SampleLevelSpec>& levels = sampleLevelCatalogue();
    for (size_t i = 0; i < levels.size(); ++i) {
        // If no level had this path, the tree would stay unchanged and the test would fail on the
        // exit code.
        if (levels[i].mapPath() != "CPU/T3P2.3DG") {
            continue;
        }
        SampleLevelSpec sheet = levels[i];
        sheet.generators = kSampleGeneratorCount - 1;
        // One plan feeds the map, the placements and the texts, so the rewritten files agree with
        // each other and differ from the copied ones only through the missing station.
        const TerrainPlan plan = planTerrain(sheet);
        const LevelDescription terrain = describeTerrain(plan);
        writeBytes(tree / "CPU" / "T3P2.3DG", writeLevelMap(terrain));
        writeBytes(tree / "CPU" / "T3P2.3DI", writePlacements(terrain));
        writeBytes(tree / "CPU" / "T3P2.3DX", writeTerrainText(terrain));
        // The level after this one in the catalogue; the remainder makes the last level wrap round
        // to the first.
        const ContentSetBuilder content = sampleLevelContent(sheet, levels[(i + 1) % levels.size()], plan);
        for (const auto& [path, text] : content.texts()) {
            // The set can hold texts for other paths too. Only those of this level are replaced.
            if (path.rfind("CPU/T3P2.", 0) == 0) {
                std::ofstream(tree / path, std::ios::binary) << text;
            }
        }
    }
    const ProgramRun run = a.run({"--data", tree.string(), "--output", (a.folder / "out").string(), "--no-wait",
                                  "--frames", "1", "--default-settings"});
    // 1 marks a failed run, as opposed to the 2 of a cancelled one.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("BENCH_ERROR Generator workload requires the original 35 stations\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("OSTRA_BENCH_UNSCORED\n"), std::string::npos);
    const BenchmarkReport report = readReport(reportFolder(run.out));
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.error, "Generator workload requires the original 35 stations");
    // cave runs before generators and is kept. Unlike missing game data, a failure in a later
    // scene still leaves a report with what was measured so far.
    EXPECT_EQ(report.scenes.size(), 1u);
}

} // namespace
} // namespace kavel
