// The options page end to end: a session started as the program starts it on the generated sample
// world, frames run one at a time on the shell's replaced clock, the player's keys pushed as SDL
// events; then the real program started again on the options file that session wrote.

#include "app/game_session.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using test::binaryDir;
using Session = test::GameSession;

// Plays one options change from key press to saved file and back into a fresh process. An
// in-process session walks the menus by key events, changes the resolution and finishes; its
// options file is then read as text. After that a child process runs the real binary on the same
// file, judged by its exit code, its stderr and the header of the image it writes. The two halves
// share only the temporary folder, so the file alone can carry the new height across.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ProgramRun {
    int exitCode = -1;
    std::string err;
};

// The real program in `folder`, on this test's display, with the dummy audio driver.
ProgramRun runProgram(const fs::path& folder, const std::vector<std::string>& args) {
    // `argStrings` owns the characters that `argv` points into, so it is filled completely first;
    // growing it later could move the strings and leave dangling pointers.
    std::vector<std::string> argStrings{(binaryDir() / "ostra").string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    // `execv` finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    const fs::path errPath = folder / "stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // Mesa keeps memory to the end
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", folder.c_str(), 1);
        // Exit code 126 means the redirection or the folder change failed, 127 that `execv`
        // returned. `_exit` keeps the child from running the test process's exit handlers.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr) ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal becomes 128 plus its number, so an abort (6) reads as 134 and can't pass
    // for a clean exit.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readText(errPath);
    return run;
}

TEST(OptionsSession, ResolutionChosenOnThePageIsWrittenAndReadBackByTheProgram) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // `mkdtemp` replaces the X's in place, so the pattern has to be a writable string.
    std::string pattern = (fs::current_path() / "ostra-options-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    // The test never creates `prefs`; the file can be read back only if the session made the
    // folder.
    const fs::path optionsFile = folder / "prefs" / "options.cfg";
    test::installSessionClock(test::kFakeClockFrequency);
    {
        // The inner block destroys the session before the fake clock it runs on is removed.
        Session session({"ostra", "--options-file", optionsFile.string(), "--save-file",
                         (folder / "slot1.kvs").string(), "--no-music", "--menu", "main"});
        session.frames(2);
        App& app = *session.app;
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
        // Six presses at most, so a missing row ends in the page assertion below and not in an
        // endless loop.
        for (int i = 0; i < 6 && session.selectedRow() != "Options"; ++i) {
            session.key(SDLK_DOWN);
        }
        session.key(SDLK_RETURN);
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Options));
        EXPECT_EQ(app.menu.optionsTitle, "Options");
        session.key(SDLK_RETURN); // "Video"
        EXPECT_EQ(app.menu.optionsTitle, "Video");
        EXPECT_EQ(session.selectedRow(), "Resolution: 1280 x 960");
        session.key(SDLK_RIGHT);
        EXPECT_EQ(session.selectedRow(), "Resolution: 1280 x 1024");
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(app.window, &width, &height);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 1024);
        EXPECT_EQ(session.finish(), 0);
    }
    test::removeFakeShellClock();

    const std::string text = readText(optionsFile);
    EXPECT_NE(text.find("video.width=1280\n"), std::string::npos) << text;
    EXPECT_NE(text.find("video.height=1024\n"), std::string::npos) << text;
    // One entry in the folder: saving left no temporary file beside the options.
    EXPECT_EQ(std::distance(fs::directory_iterator(optionsFile.parent_path()), fs::directory_iterator{}), 1);

    const ProgramRun run = runProgram(folder, {"--data", sample_levels::sampleWorldTree().string(),
                                               "--options-file", optionsFile.string(), "--save-file",
                                               (folder / "slot1.kvs").string(), "--menu", "main", "--shot", "out.ppm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("options: "), std::string::npos) << run.err;
    // Searching backwards from position 0 matches only at the very start. The width equals the
    // first one shown, 1280, so the height of 1024 is what proves the file was applied.
    EXPECT_EQ(readText(folder / "out.ppm").rfind("P6\n1280 1024\n255\n", 0), 0u);

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
} // namespace kavel
