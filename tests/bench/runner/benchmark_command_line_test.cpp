// The benchmark's command line and the game program's entry around it: what each argument list
// asks for, the lines printed on errors, and how the game and the embedded benchmark alternate.

#include "bench/runner/benchmark_runner.h"
#include "bench/runner/game_program.h"

#include "support/help_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// Checks the benchmark's argument parser, its main function and the loop that switches between
// game and benchmark. This helper turns a list of strings into the argc and argv a program
// receives: it owns the texts and keeps pointers into them, so it has to outlive the call that
// uses them. The parser tests compare the returned command, the settings and the captured standard
// error. The game program tests replace both steps with recording functions that share one log
// through a global pointer, which each test must set before it runs the program.
struct Arguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    explicit Arguments(std::vector<std::string> list) : texts(std::move(list)) {
        for (std::string& text : texts) {
            // Taken from the stored strings after the move, since short texts may live inside the
            // string objects. Adding to or resizing the list later would leave these pointers
            // dangling.
            pointers.push_back(text.data());
        }
        // By the language's rule argv[argc] is null; argc() leaves this entry out by counting the
        // texts.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }
};

struct ParseCase {
    // Without the program name, which the tests put in front.
    std::vector<std::string> args;
    BenchmarkCommand command;
    std::string error; // standard error
};

TEST(BenchmarkCommandLine, EachArgumentListGivesItsCommandAndLine) {
    const std::string unknown = "Unknown option or missing value: ";
    const std::string frames = "--frames must be 1..36000\n";
    // Arguments are handled from left to right and the first one that settles the outcome ends the
    // parse: --help before --bogus gives help, while a bad --frames before --help gives the error.
    // The number may have leading space and a plus sign, but nothing after its digits, and a value
    // too large for the type is an error like any other out of range.
    const std::vector<ParseCase> cases = {
        {{}, BenchmarkCommand::run, ""},
        {{"--frames", "1200"}, BenchmarkCommand::run, ""},
        {{"--frames", " +7"}, BenchmarkCommand::run, ""},
        {{"--frames", "0"}, BenchmarkCommand::error, frames},
        {{"--frames", "36001"}, BenchmarkCommand::error, frames},
        {{"--frames", "12x"}, BenchmarkCommand::error, frames},
        {{"--frames", ""}, BenchmarkCommand::error, frames},
        {{"--frames", "99999999999999999999"}, BenchmarkCommand::error, frames},
        {{"--frames"}, BenchmarkCommand::error, unknown + "--frames; use --help\n"},
        {{"--data"}, BenchmarkCommand::error, unknown + "--data; use --help\n"},
        {{"--fast"}, BenchmarkCommand::error, unknown + "--fast; use --help\n"},
        {{"--frames", "100", "--help"}, BenchmarkCommand::help, ""},
        {{"--frames", "0", "--help"}, BenchmarkCommand::error, frames},
        {{"--help", "--bogus"}, BenchmarkCommand::help, ""},
        {{"--no-wait", "--licenses", "--bogus"}, BenchmarkCommand::licenses, ""},
        // A value is taken whole, even when it looks like an option.
        {{"--data", "--help"}, BenchmarkCommand::run, ""},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> list{"ostra-bench"};
        list.insert(list.end(), c.args.begin(), c.args.end());
        Arguments arguments(list);
        // New settings for each case, so a value from an earlier list cannot linger.
        BenchmarkSettings settings;
        ::testing::internal::CaptureStderr();
        const BenchmarkCommand command = parseBenchmarkCommandLine(arguments.argc(), arguments.argv(), settings);
        // Ends the capture in every round; gtest allows one standard error capture at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << list.size();
        EXPECT_EQ(command, c.command) << (c.args.empty() ? "" : c.args.front());
    }
}

TEST(BenchmarkCommandLine, ValuesLandInTheSettingsAndTheLastOneWins) {
    // --data and --frames are given twice with different values to show which one stays, and 36000
    // is the largest count allowed.
    Arguments arguments({"ostra-bench", "--data", "a", "--output", "out", "--shot", "s.ppm", "--options-file", "o.cfg",
                         "--controller-map", "map.txt", "--frames", "5", "--frames", "36000", "--no-wait",
                         "--default-settings", "--data", "b"});
    BenchmarkSettings settings;
    // The checks below mean nothing unless the whole list was accepted.
    ASSERT_EQ(parseBenchmarkCommandLine(arguments.argc(), arguments.argv(), settings), BenchmarkCommand::run);
    EXPECT_EQ(settings.dataDir, "b");
    EXPECT_EQ(settings.outputDir, "out");
    EXPECT_EQ(settings.shotPath, "s.ppm");
    EXPECT_EQ(settings.optionsFile, "o.cfg");
    EXPECT_EQ(settings.controllerMap, "map.txt");
    EXPECT_EQ(settings.measuredSteps, 36000);
    EXPECT_FALSE(settings.wait);
    EXPECT_TRUE(settings.defaultSettings);
}

// The help gives one line to each option the command line accepts, and to no other.
TEST(BenchmarkCommandLine, HelpExplainsEveryOptionOnce) {
    // Options that take a value get a filler, since without one the parser reports a missing
    // value. A new option needs an entry here as well as its help line.
    const std::vector<ParseCase> accepted = {
        {{"--data", "d"}, BenchmarkCommand::run, ""},
        {{"--output", "o"}, BenchmarkCommand::run, ""},
        {{"--shot", "s.ppm"}, BenchmarkCommand::run, ""},
        {{"--options-file", "o.cfg"}, BenchmarkCommand::run, ""},
        {{"--controller-map", "c"}, BenchmarkCommand::run, ""},
        {{"--frames", "5"}, BenchmarkCommand::run, ""},
        {{"--no-wait"}, BenchmarkCommand::run, ""},
        {{"--default-settings"}, BenchmarkCommand::run, ""},
        {{"--help"}, BenchmarkCommand::help, ""},
        {{"--licenses"}, BenchmarkCommand::licenses, ""},
    };
    std::vector<std::string> expected;
    for (const ParseCase& c : accepted) {
        std::vector<std::string> list{"ostra-bench"};
        list.insert(list.end(), c.args.begin(), c.args.end());
        Arguments arguments(list);
        BenchmarkSettings settings;
        EXPECT_EQ(parseBenchmarkCommandLine(arguments.argc(), arguments.argv(), settings), c.command) << c.args[0];
        // Collected from the lists just parsed, so the help is compared with names the parser has
        // been tried on.
        expected.push_back(c.args[0]);
    }
    test::expectHelpExplainsExactly(benchmarkUsageText(), expected);
}

TEST(BenchmarkCommandLine, HelpAndErrorsEndBeforeAnyRun) {
    Arguments help({"ostra-bench", "--frames", "100", "--help"});
    ::testing::internal::CaptureStdout();
    // Help counts as success and goes to standard output, exactly as benchmarkUsageText gives it.
    EXPECT_EQ(benchmarkMain(help.argc(), help.argv(), false), 0);
    const std::string usage = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(usage, benchmarkUsageText());
    EXPECT_EQ(usage.substr(0, usage.find('\n')), "Ostra benchmark - separate scripted seven-scene performance test");
    EXPECT_NE(usage.find("\nEsc or controller B cancels; results remain on screen until a button is pressed.\n"),
              std::string::npos);

    Arguments wrong({"ostra-bench", "--frames", "0"});
    ::testing::internal::CaptureStderr();
    // Run as embedded this time: a command line error still returns 1, a result after which the
    // game program goes back to the game.
    EXPECT_EQ(benchmarkMain(wrong.argc(), wrong.argv(), true), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "--frames must be 1..36000\n");
}

TEST(BenchmarkCommandLine, BuildIdIsFortyLowerCaseHexDigits) {
    const std::string id = benchmarkBuildId;
    // The length is checked first, because the search below finds no wrong character in an empty
    // text either.
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The game program's two steps, recorded.
struct ProgramLog {
    // One entry for each time the game step ran, so its size is also the number of runs.
    std::vector<bool> gameResumed;
    std::vector<std::vector<std::string>> benchmarkArgs;
    std::vector<bool> benchmarkEmbedded;
    int benchmarkResult = 0;
    // How many more game runs will end by asking for the benchmark.
    int requestsLeft = 0;
};
// The recorders are passed as plain functions and cannot capture anything, so they reach the
// current test's log through this pointer. The log is a local of that test, so the next test must
// set the pointer again.
ProgramLog* programLog = nullptr;

// Stands in for the game: it notes whether it was resumed and, while requests are left, fills in
// the launch record.
int recordGame(int, char**, BenchmarkLaunch& launch, bool resumed) {
    EXPECT_FALSE(launch.requested) << "the launch record comes in cleared";
    EXPECT_TRUE(launch.dataDir.empty());
    // Added before the size is used below, so a size of 1 means the first run.
    programLog->gameResumed.push_back(resumed);
    if (programLog->requestsLeft > 0) {
        --programLog->requestsLeft;
        launch.requested = true;
        launch.dataDir = "/data/abc";
        launch.optionsFile = "/opt/options.cfg";
        // The first request asks for default settings and has no controller map, the second the
        // reverse, so each optional argument is seen both present and absent.
        launch.defaultSettings = programLog->gameResumed.size() == 1;
        launch.controllerMap = programLog->gameResumed.size() == 1 ? "" : "pads.txt";
    }
    // An unusual exit code, so it is clear when the program's result comes from the game.
    return 7;
}

int recordBenchmark(int argc, char** argv, bool embedded) {
    // Copies the texts, because the caller's argv need not outlive this call.
    std::vector<std::string> args(argv, argv + argc);
    EXPECT_EQ(argv[argc], nullptr);
    programLog->benchmarkArgs.push_back(args);
    programLog->benchmarkEmbedded.push_back(embedded);
    return programLog->benchmarkResult;
}

TEST(GameProgram, RunsTheBenchmarkEmbeddedAndResumesTheGame) {
    ProgramLog log;
    programLog = &log;
    // Two requests make three game runs: the first fresh, the next two resumed after a benchmark.
    // The third asks for nothing, and its result 7 ends the program.
    log.requestsLeft = 2;
    // --mute is there to show that the game's own arguments are not handed on: the benchmark gets
    // the program name and what the launch record holds.
    Arguments arguments({"/games/ostra", "--mute"});
    EXPECT_EQ(runGameProgram(arguments.argc(), arguments.argv(), {&recordGame, &recordBenchmark}), 7);
    EXPECT_EQ(log.gameResumed, (std::vector<bool>{false, true, true}));
    ASSERT_EQ(log.benchmarkArgs.size(), 2u);
    EXPECT_EQ(log.benchmarkArgs[0], (std::vector<std::string>{"/games/ostra", "--data", "/data/abc", "--options-file",
                                                              "/opt/options.cfg", "--default-settings"}));
    EXPECT_EQ(log.benchmarkArgs[1], (std::vector<std::string>{"/games/ostra", "--data", "/data/abc", "--options-file",
                                                              "/opt/options.cfg", "--controller-map", "pads.txt"}));
    EXPECT_EQ(log.benchmarkEmbedded, (std::vector<bool>{true, true}));
}

TEST(GameProgram, AClosedBenchmarkWindowEndsTheProgramWithZero) {
    ProgramLog log;
    programLog = &log;
    log.requestsLeft = 1;
    // The result 3 stands for a closed window. The program then returns 0, not the game's 7, and
    // the game does not run again.
    log.benchmarkResult = 3;
    Arguments arguments({"ostra"});
    EXPECT_EQ(runGameProgram(arguments.argc(), arguments.argv(), {&recordGame, &recordBenchmark}), 0);
    EXPECT_EQ(log.gameResumed, (std::vector<bool>{false}));

    // Any other result of the benchmark, failures included, returns to the game.
    ProgramLog again;
    // The recorders must write to the new log, or the runs below would be added to the first one.
    programLog = &again;
    again.requestsLeft = 1;
    again.benchmarkResult = 1;
    EXPECT_EQ(runGameProgram(arguments.argc(), arguments.argv(), {&recordGame, &recordBenchmark}), 7);
    EXPECT_EQ(again.gameResumed, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace kavel
