// The real game program, end to end: a hard link of it in a folder of its own (its user files
// live beside it), run on the generated sample world with the dummy audio driver. What a player
// sees: the lines it prints, the exit code and the files beside it.

#include "content/content_loading.h"
#include "content/gaf.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "content/resource_store.h"
#include "persist/game_options.h"
#include "persist/options_file.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"

#include "app/window_frames.h"
#include "import/first_run/private_x_server.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kavel {
namespace {

namespace fs = std::filesystem;

fs::path binaryDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return binary != nullptr ? fs::path(binary) : fs::current_path();
}

fs::path sampleWorld(const char* form) {
    return sample_levels::sampleWorldDir() / form;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::optional<std::string>>;

// The program installed alone in a fresh folder below the test's working folder (a hard link
// needs the same file system), with a home folder of its own.
struct Installation {
    fs::path folder;
    fs::path program;
    fs::path home;

    Installation() {
        std::string pattern = (fs::current_path() / "ostra-run-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        program = folder / "ostra";
        std::error_code linked;
        fs::create_hard_link(binaryDir() / "ostra", program, linked);
        if (linked) {
            fs::copy_file(binaryDir() / "ostra", program);
        }
        home = folder / "home";
        fs::create_directories(home);
    }
    ~Installation() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Starts the program in the background; finish collects it.
    pid_t spawn(const std::vector<std::string>& args, const Environment& changes = {}) const {
        Environment environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos) {
                environment[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        // Mesa keeps memory to the end; the data and home folders are the test's own.
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
        environment["SDL_AUDIODRIVER"] = "dummy";
        environment["HOME"] = home.string();
        for (const char* name : {"KAVEL_DATA_DIR", "OSTRA_DATA_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            environment[name] = std::nullopt;
        }
        for (const auto& [name, value] : changes) {
            environment[name] = value;
        }
        std::vector<std::string> flat;
        for (const auto& [name, value] : environment) {
            if (value) {
                flat.push_back(name + "=" + *value);
            }
        }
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

        const fs::path outPath = folder / "stdout.txt";
        const fs::path errPath = folder / "stderr.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr) ||
                ::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    ProgramRun run(const std::vector<std::string>& args, const Environment& changes = {}) const {
        return finish(spawn(args, changes));
    }

    ProgramRun finish(pid_t child) const {
        const fs::path outPath = folder / "stdout.txt";
        const fs::path errPath = folder / "stderr.txt";
        ProgramRun result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OstraProgram, HelpErrorsAndLicenses) {
    const Installation install;
    const Environment headless{{"SDL_VIDEODRIVER", "dummy"}};

    const ProgramRun help = install.run({"--help"}, headless);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + install.program.string() + " [OPTION]...\n", 0), 0u) << help.out;
    EXPECT_TRUE(contains(help.out, "\n  --licenses ")) << help.out;

    const struct {
        std::vector<std::string> args;
        std::string err;
    } failures[] = {
        {{"--volume", "2"}, "--volume must be 0..1\n"},
        {{"--music-track", "9"}, "--music-track must be 2..8\n"},
        {{"--bogus"}, "Unknown option or missing value: --bogus; use --help\n"},
        {{"--licenses", "--debug"}, "Unknown option or missing value: --licenses; use --help\n"},
    };
    for (const auto& failure : failures) {
        const ProgramRun run = install.run(failure.args, headless);
        EXPECT_EQ(run.exitCode, 1) << failure.args[0];
        EXPECT_EQ(run.err, failure.err);
    }

    const ProgramRun licenses = install.run({"--licenses"}, headless);
    EXPECT_EQ(licenses.exitCode, 0);
    for (const char* notice : {"Ostra", "GNU General Public License", "SDL2 ", "zlib ", "libavcodec", "libavutil"}) {
        EXPECT_TRUE(contains(licenses.out, notice)) << notice;
    }
}

TEST(OstraProgram, DataFolderPrecedenceInTheDataCheck) {
    const Installation install;
    const std::string tree = sampleWorld("tree").string();
    const std::string missing = (install.folder / "missing").string();
    const struct {
        Environment environment;
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{{"KAVEL_DATA_DIR", tree}}, {}, tree},
        {{{"KAVEL_DATA_DIR", missing}, {"OSTRA_DATA_DIR", tree}}, {}, tree},
        {{{"KAVEL_DATA_DIR", tree}, {"OSTRA_DATA_DIR", ""}}, {}, tree},
        {{{"KAVEL_DATA_DIR", missing}, {"OSTRA_DATA_DIR", missing}}, {"--data", tree}, tree},
    };
    for (const auto& c : cases) {
        Environment environment = c.environment;
        environment["SDL_VIDEODRIVER"] = "dummy";
        std::vector<std::string> args = c.args;
        args.push_back("--check-data");
        const ProgramRun run = install.run(args, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.err, "Checking game data in " + c.shown + "...\n")) << run.err;
        EXPECT_TRUE(run.out.ends_with("\nGame data verified for Underground\\T1U1.3DG: " + tree +
                                      "\nVerified 1 level(s).\n"))
            << run.out;
    }
    // Without any variable the folder is the program's own, which holds no game data.
    const ProgramRun own = install.run({"--check-data"}, {{"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_TRUE(contains(own.err, "Checking game data in " + install.folder.string() + "...\n")) << own.err;
    EXPECT_TRUE(contains(own.err, "Game data: ")) << own.err;
}

TEST(OstraProgram, FolderWithoutGameDataEndsWithOneLine) {
    const Installation install;
    const fs::path empty = install.folder / "empty";
    fs::create_directories(empty);
    const ProgramRun run = install.run({"--data", empty.string()}, {{"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Game data: ")) << run.err;
    EXPECT_FALSE(contains(run.out, "data dir:")) << run.out;
}

// The sessions that open a window run on an X server of their own.
struct OstraOnDisplay : ::testing::Test {
    PrivateXServer server;
    Installation install;
    Environment display{{"SDL_VIDEODRIVER", std::nullopt}};

    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
    }
    // The game runs until its window closes: these sessions draw one frame into a picture and end.
    ProgramRun session(std::vector<std::string> args) const {
        args.insert(args.end(), {"--shot", "session.ppm"});
        return install.run(args, display);
    }
};

const char* const kAudioLine = "audio: backend=dummy, 48000 Hz, 32 bit, 2 channels, volume=70%, language=ENGLISH\n";
const char* const kTestBackendLine =
    "audio: this test backend does not play through speakers; unset SDL_AUDIODRIVER for desktop playback\n";

TEST_F(OstraOnDisplay, StartsAndEndsOnTheLooseTreeAndTheArchives) {
    for (const char* form : {"tree", "archives"}) {
        const std::string data = sampleWorld(form).string();
        const ProgramRun run = session({"--data", data});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string rsc = std::string(form) == "tree" ? "no" : "yes";
        EXPECT_EQ(run.out.rfind("data dir: " + data + " (rsc=" + rsc + ")\n", 0), 0u) << run.out;
        EXPECT_TRUE(contains(run.out, "\nOpenGL renderer: ")) << run.out;
        EXPECT_TRUE(contains(run.out, "frame pacing: ")) << run.out;
        EXPECT_TRUE(contains(run.err, kAudioLine)) << run.err;
        EXPECT_TRUE(contains(run.err, kTestBackendLine)) << run.err;
        EXPECT_TRUE(contains(run.out, "music: " + (fs::path(data) / "music").string() + " (native CD playlist)\n"))
            << run.out;
        EXPECT_TRUE(run.out.ends_with("\nbye\n")) << run.out;
    }
}

// The first object of a level that the predicate picks, as the program's level loader reads it.
std::optional<ContentObject> findLevelObject(const std::string& data, const std::string& level,
                                             bool (*pick)(const ContentObject&)) {
    ResourceStore store;
    if (!store.open(data)) {
        return std::nullopt;
    }
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& bytes) {
        return store.read(path, bytes);
    };
    SceneContent content;
    std::string error;
    if (!loadSceneContent(reader, level, content, error)) {
        return std::nullopt;
    }
    for (const ContentObject& object : content.objects) {
        if (pick(object)) {
            return object;
        }
    }
    return std::nullopt;
}

std::string gameplayLine(const std::string& out) {
    const size_t at = out.find("gameplay: shots=");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

TEST_F(OstraOnDisplay, SavesOnTheSavingZoneAndLoadsADebugCheckpoint) {
    const std::string data = sampleWorld("tree").string();
    const std::optional<ContentObject> plot =
        findLevelObject(data, "UNDERGROUND/T1U1.3DG", [](const ContentObject& object) {
            return readPropertyBool(textNodesOrEmpty(object.properties), "Saving-plot", false);
        });
    ASSERT_TRUE(plot.has_value());
    const int64_t price = -static_cast<int64_t>(readPropertyFloat(textNodesOrEmpty(plot->properties), "Reward", 0));
    ASSERT_GT(price, 0);
    const std::string x = std::to_string(static_cast<int>(plot->position.x));
    const std::string y = std::to_string(static_cast<int>(plot->position.y));

    // Standing on the plot long enough saves into the history beside the program, with its picture.
    const ProgramRun zone = install.run({"--data", data, "--player", x, y, "--money", "1000", "--simulate-ms",
                                         "7000", "--shot", (install.folder / "zone.ppm").string()},
                                        display);
    EXPECT_EQ(zone.exitCode, 0) << zone.err;
    const fs::path history = historyFolderPath(install.folder / "slot1.kvs", "Player");
    const fs::path saved = history / "s000.kvs";
    EXPECT_TRUE(contains(zone.out, "save complete: " + saved.string() + "\n")) << zone.out;
    SaveData save;
    std::string error;
    ASSERT_TRUE(readSaveFile(saved.string(), save, error)) << error;
    const WorldCheckpoint& world = save.levels.at(save.currentLevel).world;
    EXPECT_EQ(world.actors.at(world.playerIndex).money, 1000 - price);
    EXPECT_EQ(fs::file_size(history / "s000.tga"), 112914u);

    // A debug checkpoint, loaded again, plays on from the same state.
    const fs::path checkpoint = install.folder / "checkpoint.kvs";
    const ProgramRun written = install.run({"--data", data, "--money", "500", "--simulate-ms", "1000", "--write-save",
                                            checkpoint.string(), "--shot", (install.folder / "w.ppm").string()},
                                           display);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(contains(written.out, "wrote debug checkpoint: " + checkpoint.string() + "\n")) << written.out;
    const ProgramRun loaded = install.run(
        {"--data", data, "--load-save", checkpoint.string(), "--shot", (install.folder / "l.ppm").string()}, display);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_TRUE(contains(loaded.out, "loaded save: " + checkpoint.string() + "\n")) << loaded.out;
    EXPECT_FALSE(gameplayLine(written.out).empty()) << written.out;
    EXPECT_EQ(gameplayLine(loaded.out), gameplayLine(written.out));
}

TEST_F(OstraOnDisplay, AudioAndMusicOptions) {
    const std::string data = sampleWorld("archives").string();
    const fs::path badOptions = install.folder / "bad.cfg";
    writeText(badOptions, "# Kavel port preferences\nversion=1\nvideo.width=oops\n");
    using Check = void (*)(const ProgramRun&, const std::string& data);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        Check check;
    } cases[] = {
        {{"--mute"}, 0,
         [](const ProgramRun& run, const std::string&) {
             EXPECT_FALSE(contains(run.err, "audio")) << run.err;
             EXPECT_FALSE(contains(run.out, "music:")) << run.out;
             EXPECT_FALSE(contains(run.err, "music:")) << run.err;
         }},
        {{"--music-track", "3"}, 0,
         [](const ProgramRun& run, const std::string& folder) {
             EXPECT_TRUE(contains(run.out, "music: " + (fs::path(folder) / "music" / "track03.wav").string() +
                                               " (fixed override)\n"))
                 << run.out;
         }},
        {{"--music-dir", ""}, 0,
         [](const ProgramRun& run, const std::string&) {
             EXPECT_TRUE(contains(run.err, "music: ")) << run.err;
             EXPECT_TRUE(contains(run.err, "; using native WAV theme 1\n")) << run.err;
         }},
        {{"--music-dir", "", "--music-theme", "3"}, 0,
         [](const ProgramRun& run, const std::string&) {
             EXPECT_TRUE(contains(run.err, "; using native WAV theme 3\n")) << run.err;
         }},
        {{"--audio-language", "french", "--volume", "0.25"}, 0,
         [](const ProgramRun& run, const std::string&) {
             EXPECT_TRUE(contains(run.err, "audio: backend=dummy, 48000 Hz, 32 bit, 2 channels, volume=25%, "
                                           "language=FRENCH\n"))
                 << run.err;
         }},
        // The first-run window loads the mappings before anything else and ends the start there,
        // blaming the mapping file rather than the game data.
        {{"--controller-map", "missing-mappings.txt"}, 1,
         [](const ProgramRun& run, const std::string&) {
             EXPECT_TRUE(contains(run.err, "\nController mapping failed: missing-mappings.txt: No such file or "
                                           "directory\n"))
                 << run.err;
             EXPECT_FALSE(contains(run.err, "Game data: ")) << run.err;
             EXPECT_FALSE(contains(run.out, "data dir:")) << run.out;
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--data", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = session(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << "\n" << run.err;
        c.check(run, data);
    }

    const ProgramRun bad = session({"--data", data, "--options-file", badOptions.string()});
    EXPECT_EQ(bad.exitCode, 0);
    EXPECT_TRUE(contains(bad.err, "options: Invalid options at line 3; defaults retained\n")) << bad.err;
    EXPECT_TRUE(contains(bad.err, kAudioLine)) << bad.err;
}

// What lies at a path, to compare before and after a start: the kind, and the bytes of a file or
// the target of a link.
std::string entryState(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
        return "link to " + fs::read_symlink(path).string();
    }
    if (fs::is_regular_file(status)) {
        return "file " + readText(path);
    }
    return "kind " + std::to_string(static_cast<int>(status.type()));
}

// Every options file the game cannot use still starts the game, with its message and the
// defaults, and start-up alone never changes it or makes a copy of it.
TEST_F(OstraOnDisplay, RefusedOptionsFilesStartWithTheDefaultsAndStayAsTheyWere) {
    const std::string data = sampleWorld("archives").string();
    const fs::path options = install.folder / "options.cfg";
    // The audio line tells which options are in force: 22050 Hz from the file, 48000 by default.
    const std::string rate = "audio.rate=22050\n";
    const char* const defaultsKept = "audio: backend=dummy, 48000 Hz";
    const char* const fileRead = "audio: backend=dummy, 22050 Hz";
    using Place = void (*)(const fs::path&, const std::string&);
    const Place file = [](const fs::path& path, const std::string& bytes) { writeText(path, bytes); };
    const struct {
        const char* what;
        Place place;
        std::string bytes;
        std::string message; // empty: the file is read
        const char* inForce;
    } cases[] = {
        {"value out of range", file, "# mine\n" + rate + "session.difficulty = 9\n", "Difficulty must be 0..3",
         defaultsKept},
        {"wrong type", file, rate + "video.vsync=true\n", "Invalid options at line 2", defaultsKept},
        {"unknown key", file, "my.option=1\n" + rate, "", fileRead},
        {"empty file", file, "", "", defaultsKept},
        {"binary junk", file, rate + std::string("\x89PNG\r\n\x1a\n\xff\xfe\x01", 11), "Invalid options at line 2",
         defaultsKept},
        {"over 16 KiB", file, rate + std::string(kOptionsFileMaxBytes, '#'),
         "Options file is unreadable or exceeds 16 KiB", defaultsKept},
        {"NUL byte", file, rate + std::string("#\0\n", 3), "Options file contains a null byte", defaultsKept},
        {"folder", [](const fs::path& path, const std::string&) { fs::create_directory(path); }, "",
         "Cannot open options file", defaultsKept},
        // Reads of this file fail in the kernel, for root too.
        {"unreadable", [](const fs::path& path, const std::string&) { fs::create_symlink("/proc/self/mem", path); },
         "", "Options file is unreadable or exceeds 16 KiB", defaultsKept},
        {"FIFO", [](const fs::path& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "",
         "Cannot open options file", defaultsKept},
        {"device", [](const fs::path& path, const std::string&) { fs::create_symlink("/dev/zero", path); }, "",
         "Cannot open options file", defaultsKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.place(options, c.bytes);
        const std::string before = entryState(options);
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = session({"--data", data, "--menu", "main"});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(contains(run.err, "options: "), !c.message.empty()) << run.err;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(run.err, "options: " + c.message + "; defaults retained\n")) << run.err;
        }
        EXPECT_TRUE(contains(run.err, c.inForce)) << run.err;
        EXPECT_EQ(entryState(options), before);
        for (const fs::directory_entry& entry : fs::directory_iterator(install.folder)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("options.cfg."))
                << entry.path() << ": start-up alone writes nothing beside the options file";
        }
        fs::remove_all(options);
    }
}

// A save given on the command line that is a FIFO or a device is refused at once, never waited on.
TEST(OstraProgram, ASaveThatIsNoFileIsRefusedWithoutWaiting) {
    const Installation install;
    const fs::path fifo = install.folder / "fifo.kvs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& save : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(save);
        const pid_t child = install.spawn({"--data", sampleWorld("tree").string(), "--load-save", save.string()},
                                          {{"SDL_VIDEODRIVER", "offscreen"}});
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ended = false;
        while (!(ended = ::waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the start waited on the save";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        const std::string err = readText(install.folder / "stderr.txt");
        EXPECT_TRUE(contains(err, "Could not load save " + save.string() +
                                      ": Cannot open save file\n"))
            << err;
    }
}

TEST_F(OstraOnDisplay, OlderUserFilesAndStaleTemporaries) {
    // An older installation's options, with an audio format the audio line shows.
    GameOptions older;
    older.rate = 22050;
    older.bits = 16;
    older.channels = 1;
    const std::string olderText = formatOptionsText(older);
    writeText(install.home / ".config" / "kavel26" / "options.cfg", olderText);
    writeText(install.home / ".local" / "share" / "kavel26" / "kv.sco", std::string(1440, '\0'));

    // Writers that died mid-write left their temporary files, one under a pid that a running
    // process has now; a running writer's, which it holds locked, stays.
    const pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ::waitpid(dead, nullptr, 0);
    const fs::path stale = install.folder / ("options.cfg.tmp." + std::to_string(dead) + ".0");
    const fs::path staleUnderALivePid = install.folder / "kv.sco.tmp.1.0";
    const fs::path live = install.folder / ("options.cfg.tmp." + std::to_string(::getpid()) + ".0");
    writeText(stale, "half");
    writeText(staleUnderALivePid, "half");
    writeText(live, "busy");
    const int liveWriter = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveWriter, LOCK_EX), 0);
    // A save killed mid-write left its temporary and pending files in the profile folder.
    const fs::path profile = historyFolderPath(install.folder / "slot1.kvs", "Player");
    const std::string deadText = std::to_string(dead);
    const std::vector<fs::path> saveLeftovers = {profile / (".pending-" + deadText + "-1"),
                                                 profile / (".pending-" + deadText + "-2.tmp." + deadText + ".3"),
                                                 profile / ("default.kvs.tmp." + deadText + ".4")};
    for (const fs::path& leftover : saveLeftovers) {
        writeText(leftover, "half");
    }

    const ProgramRun run = session({"--data", sampleWorld("archives").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readText(install.folder / "options.cfg"), olderText);
    EXPECT_TRUE(fs::exists(install.folder / "kv.sco"));
    EXPECT_FALSE(fs::exists(install.folder / "slot1.kvs"));
    EXPECT_TRUE(contains(run.err, "audio: backend=dummy, 22050 Hz, 16 bit, 1 channels, volume=70%")) << run.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleUnderALivePid));
    EXPECT_TRUE(fs::exists(live));
    ::close(liveWriter);
    for (const fs::path& leftover : saveLeftovers) {
        EXPECT_FALSE(fs::exists(leftover)) << leftover;
    }

    // An options file beside the program is never replaced by the older one.
    GameOptions current;
    current.rate = 11025;
    const std::string currentText = formatOptionsText(current);
    writeText(install.folder / "options.cfg", currentText);
    const ProgramRun again = session({"--data", sampleWorld("archives").string()});
    EXPECT_EQ(readText(install.folder / "options.cfg"), currentText);
    EXPECT_TRUE(contains(again.err, "audio: backend=dummy, 11025 Hz, 32 bit, 2 channels")) << again.err;
}

// The level's map and content as the program reads them from a data folder.
struct StoredLevel {
    Level level;
    SceneContent content;
};

bool readStoredLevel(const std::string& data, const std::string& path, StoredLevel& stored) {
    ResourceStore store;
    std::vector<uint8_t> map;
    if (!store.open(data) || !store.read(path, map) || !loadLevelMap(map, stored.level)) {
        return false;
    }
    const ContentFileReader reader = [&store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store.read(name, bytes);
    };
    std::string error;
    return loadSceneContent(reader, path, stored.content, error);
}

// A cell's tiles composed in layer order, the key colour letting the layers below show, as 8-bit
// RGB (each 5-bit channel c as c x 255 / 31); 64 x 32 texels, row by row. Empty where no layer
// has a tile.
std::vector<uint8_t> composedCell(const Level& level, int32_t column, int32_t row) {
    std::vector<uint8_t> rgb;
    for (size_t layer = 0; layer < level.layers.size(); ++layer) {
        const LevelTile* tile = level.tileAt(layer, column, row);
        if (tile == nullptr || tile->width != kTileWidth || tile->height != kTileHeight) {
            continue;
        }
        rgb.resize(static_cast<size_t>(kTileWidth * kTileHeight) * 3);
        for (size_t texel = 0; texel < tile->pixels.size(); ++texel) {
            const uint16_t pixel = tile->pixels[texel];
            if (pixel == tile->keyColor) {
                continue;
            }
            for (int channel = 0; channel < 3; ++channel) {
                const int c = (pixel >> (10 - 5 * channel)) & 31;
                rgb[texel * 3 + static_cast<size_t>(channel)] = static_cast<uint8_t>(c * 255 / 31);
            }
        }
    }
    return rgb;
}

TEST_F(OstraOnDisplay, ShotOfTheFirstPlayedFrame) {
    const std::string data = sampleWorld("archives").string();
    const ProgramRun run = install.run({"--data", data, "--play", "--mute", "--shot", "out.ppm"}, display);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "saved screenshot out.ppm\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nbye\n")) << run.out;
    const std::string picture = readText(install.folder / "out.ppm");
    const std::string header = "P6\n1280 960\n255\n";
    ASSERT_EQ(picture.size(), header.size() + 3686400u);
    EXPECT_EQ(picture.substr(0, header.size()), header);
    // The level is drawn: far more than the clear colour shows.
    size_t clear = 0;
    for (size_t i = header.size(); i + 2 < picture.size(); i += 3) {
        clear += picture[i] == 8 && picture[i + 1] == 8 && picture[i + 2] == 13;
    }
    EXPECT_LT(clear, 1280u * 960u / 2);

    // A map cell near the view's centre with no actor near it shows its layers' tiles, at scale 2,
    // where the player start and the view put it: the view is 640 x 480 around the player.
    StoredLevel stored;
    ASSERT_TRUE(readStoredLevel(data, "UNDERGROUND/T1U1.3DG", stored));
    ASSERT_TRUE(stored.content.playerObject.has_value());
    const ContentPosition start = stored.content.objects.at(*stored.content.playerObject).position;
    const float originX = start.x - 320.0f;
    const float originY = start.y - 240.0f;
    const auto clearOfActors = [&stored](float x, float y) {
        for (const ContentObject& object : stored.content.objects) {
            if (std::abs(object.position.x - x) < 96.0f && std::abs(object.position.y - y) < 80.0f) {
                return false;
            }
        }
        return true;
    };
    // The most layers first, to see them composed; then the nearest to the centre.
    int cellColumn = -1;
    int cellRow = -1;
    int cellLayers = 0;
    float nearest = 1e9f;
    for (int32_t row = 0; row < stored.level.height; ++row) {
        for (int32_t column = 0; column < stored.level.width; ++column) {
            const float left = static_cast<float>(column * kTileWidth) - originX;
            const float top = static_cast<float>(row * kTileHeight) - originY;
            const float distance = std::hypot(left + 32.0f - 320.0f, top + 16.0f - 240.0f);
            int layers = 0;
            for (size_t layer = 0; layer < stored.level.layers.size(); ++layer) {
                layers += stored.level.tileAt(layer, column, row) != nullptr;
            }
            // Inside the middle half of the view, clear of the HUD and the vignette's edge.
            if (left < 160.0f || left + 64.0f > 480.0f || top < 120.0f || top + 32.0f > 360.0f ||
                !clearOfActors(left + originX + 32.0f, top + originY + 16.0f) || layers < cellLayers ||
                (layers == cellLayers && distance >= nearest)) {
                continue;
            }
            nearest = distance;
            cellColumn = column;
            cellRow = row;
            cellLayers = layers;
        }
    }
    ASSERT_GT(cellLayers, 0) << "no clear cell in view";
    const std::vector<uint8_t> expected = composedCell(stored.level, cellColumn, cellRow);
    const int left = static_cast<int>(static_cast<float>(cellColumn * kTileWidth) - originX) * 2;
    const int top = static_cast<int>(static_cast<float>(cellRow * kTileHeight) - originY) * 2;
    int worst = 0;
    std::string worstAt;
    // The texels inside the cell's edge: each is a 2 x 2 block of the picture, sampled unfiltered.
    for (int y = 1; y < kTileHeight - 1; ++y) {
        for (int x = 1; x < kTileWidth - 1; ++x) {
            for (const int d : {0, 1}) {
                const size_t at = header.size() + (static_cast<size_t>(top + 2 * y + d) * 1280u +
                                                   static_cast<size_t>(left + 2 * x + d)) * 3u;
                for (int channel = 0; channel < 3; ++channel) {
                    const int shown = static_cast<uint8_t>(picture[at + static_cast<size_t>(channel)]);
                    const int wanted = expected[static_cast<size_t>(y * kTileWidth + x) * 3 + channel];
                    if (std::abs(shown - wanted) > worst) {
                        worst = std::abs(shown - wanted);
                        worstAt = std::to_string(x) + "," + std::to_string(y) + " channel " +
                                  std::to_string(channel) + ": " + std::to_string(shown) + " for " +
                                  std::to_string(wanted);
                    }
                }
            }
        }
    }
    EXPECT_LE(worst, 3) << "cell (" << cellColumn << ", " << cellRow << ") of " << cellLayers << " layers, texel " << worstAt;

    const ProgramRun unwritable =
        install.run({"--data", data, "--play", "--mute", "--shot", "no-such-folder/out.ppm"}, display);
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(contains(unwritable.err, "screenshot write failed: no-such-folder/out.ppm\n")) << unwritable.err;
    EXPECT_TRUE(unwritable.out.ends_with("\nbye\n")) << unwritable.out;
}

TEST_F(OstraOnDisplay, ProfileOfTheMainLoop) {
    const std::string data = sampleWorld("archives").string();
    const ProgramRun run = install.run(
        {"--data", data, "--play", "--mute", "--profile-frames", "120", "--profile-warmup", "30"}, display);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    size_t at = 0;
    for (const char* label : {"warmup frame (excluded)", "frame (including present/pacing)",
                              "simulation/input/animation/audio tick", "World tick", "scene/HUD animation tick",
                              "render/present", "frame before software pacing"}) {
        const size_t line = run.out.find(std::string("profile ") + label + " ms: p50=", at);
        ASSERT_NE(line, std::string::npos) << label << "\n" << run.out;
        at = line;
    }
    EXPECT_TRUE(contains(run.out, "samples=30\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "samples=120\n")) << run.out;
    for (const char* summary : {"profile presented=120 paused_frames_reused=0\n",
                                "profile level=", " resolution=1280x960\n",
                                "profile requested_hz=60 vsync="}) {
        const size_t line = run.out.find(summary, at);
        EXPECT_NE(line, std::string::npos) << summary << "\n" << run.out;
        at = line == std::string::npos ? at : line;
    }
    EXPECT_TRUE(run.out.ends_with("\nbye\n")) << run.out;
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A copy of the loose tree beside the program, broken by the caller.
fs::path copyOfTree(const Installation& install) {
    const fs::path copy = install.folder / "data";
    fs::copy(sampleWorld("tree"), copy, fs::copy_options::recursive);
    return copy;
}

TEST(OstraProgram, DataCheckLoadsEveryListedLevel) {
    const Installation install;
    const Environment headless{{"SDL_VIDEODRIVER", "dummy"}};

    const std::string archives = sampleWorld("archives").string();
    const ProgramRun one = install.run({"--data", archives, "--check-data"}, headless);
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(one.out.ends_with("\nGame data verified for Underground\\T1U1.3DG: " + archives +
                                  "\nVerified 1 level(s).\n"))
        << one.out;
    EXPECT_FALSE(contains(one.out, "OpenGL")) << one.out;

    const ProgramRun all = install.run({"--data", sampleWorld("tree").string(), "--check-data-all"}, headless);
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(countOf(all.out, "Game data verified for "), 25) << all.out;
    EXPECT_TRUE(all.out.ends_with("\nVerified 25 level(s).\n")) << all.out;

    const fs::path broken = copyOfTree(install);
    fs::remove(broken / "UNDERGROUND" / "T1U1.3DX");
    const ProgramRun failed = install.run({"--data", broken.string(), "--check-data"}, headless);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(contains(failed.err, "Game data is incomplete or invalid: Missing or invalid terrain: "
                                     "Underground\\T1U1.3DI / .3DX\nResolved directory: " +
                                         broken.string() + "\n"))
        << failed.err;
    EXPECT_FALSE(contains(failed.out, "Verified")) << failed.out;
}

TEST(OstraProgram, LevelFailingAtStartUpEndsTheSession) {
    const Installation install;
    const fs::path broken = copyOfTree(install);
    std::ofstream(broken / "UNDERGROUND" / "T1U1.3DG", std::ios::binary | std::ios::trunc) << "not a map";
    // Offscreen: a GL context without an X server, and no message box.
    const ProgramRun run = install.run({"--data", broken.string()}, {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Game data: Incomplete or invalid game resources in " + broken.string() +
                                      ": Invalid level: Underground\\T1U1.3DG. Restore resources from your "
                                      "original disc image.\n"))
        << run.err;
    EXPECT_FALSE(contains(run.out, "bye")) << run.out;
}

TEST(OstraProgram, ASaveFailingAtStartUpNamesTheSaveFile) {
    const Installation install;
    const std::string data = sampleWorld("tree").string();
    const Environment offscreen{{"SDL_VIDEODRIVER", "offscreen"}};
    const fs::path garbage = install.folder / "garbage.kvs";
    writeText(garbage, "not a save");
    // Decoded whole, but its checkpoint was never taken on this level.
    const fs::path foreign = install.folder / "foreign.kvs";
    SaveData save;
    save.currentLevel = "UNDERGROUND/T1U1.3DG";
    save.levels[save.currentLevel] = SavedLevel{};
    std::string error;
    ASSERT_TRUE(writeSaveFile(foreign.string(), save, error)) << error;
    // The save names a level that the game data lacks: that stays a game-data message.
    const fs::path missing = install.folder / "missing.kvs";
    save.currentLevel = "UNDERGROUND/T9U9.3DG";
    save.levels = {{save.currentLevel, SavedLevel{}}};
    ASSERT_TRUE(writeSaveFile(missing.string(), save, error)) << error;

    SaveData unused;
    std::string garbageError;
    ASSERT_FALSE(readSaveFile(garbage.string(), unused, garbageError));
    const struct {
        fs::path save;
        std::string line;
    } cases[] = {
        {garbage, "Could not load save " + garbage.string() + ": " + garbageError + "\n"},
        {install.folder / "absent.kvs", "Could not load save " + (install.folder / "absent.kvs").string() + ": "},
        {foreign, "Could not load save " + foreign.string() + ": checkpoint content does not match this level\n"},
        {missing, "Game data: Incomplete or invalid game resources in " + data +
                      ": Missing level: UNDERGROUND/T9U9.3DG. Restore resources from your original disc image.\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = install.run({"--data", data, "--load-save", c.save.string()}, offscreen);
        EXPECT_EQ(run.exitCode, 1) << c.save;
        EXPECT_TRUE(contains(run.err, c.line)) << run.err;
        EXPECT_EQ(contains(run.err, "Game data:"), c.line.starts_with("Game data:")) << run.err;
    }
}

struct OstraScripted : ::testing::Test {
    PrivateXServer server;
    Installation install;
    Environment display{{"SDL_VIDEODRIVER", std::nullopt}};
    std::string data = sampleWorld("tree").string();

    void SetUp() override { ASSERT_TRUE(server.running()) << "Xvfb did not start"; }
    // The game runs until its window closes: the scripted start draws one frame into a picture and ends.
    ProgramRun session(std::vector<std::string> args) const {
        args.insert(args.end(), {"--shot", "session.ppm"});
        return install.run(args, display);
    }
};

TEST_F(OstraScripted, SimulatedFireShoots) {
    const ProgramRun run = session({"--data", data, "--play", "--simulate-ms", "2000", "--fire"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const size_t at = run.out.find("gameplay: shots=");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_GT(std::stoi(run.out.substr(at + 16)), 0) << run.out;
    EXPECT_TRUE(contains(run.out, "player start from .3DO: world (")) << run.out;
}

// At the gentlest difficulty the sample table raises the player's maxima above its class's: the
// debug checkpoint and its restart record are judged by that table, as their load judges them.
TEST_F(OstraScripted, TheDebugCheckpointIsWrittenAtTheGentlestDifficulty) {
    const fs::path options = install.folder / "easy.cfg";
    writeText(options, "# Kavel port preferences\nversion=1\nsession.difficulty=0\n");
    const fs::path checkpoint = install.folder / "out.kvs";
    const ProgramRun run = session({"--data", data, "--options-file", options.string(), "--level",
                                    "UNDERGROUND/T1U1.3DG", "--play", "--simulate-ms", "500", "--write-save",
                                    checkpoint.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "wrote debug checkpoint: " + checkpoint.string() + "\n")) << run.out;
    SaveData save;
    std::string error;
    ASSERT_TRUE(readSaveFile(checkpoint.string(), save, error)) << error;
    EXPECT_EQ(save.levels.at(save.currentLevel).world.difficultyLevel, 0);
    EXPECT_TRUE(save.restartCheckpoint.has_value()) << run.err;
}

TEST_F(OstraScripted, WalkAndPlayerOverride) {
    const ProgramRun walk = session({"--data", data, "--walk", "20", "--walkdir", "1", "0"});
    EXPECT_EQ(walk.exitCode, 0) << walk.err;
    EXPECT_TRUE(contains(walk.out, "\nwalking 20 steps dir (1.0, 0.0) from (")) << walk.out;
    EXPECT_TRUE(contains(walk.out, "\nplayer after walk: world (")) << walk.out;
    EXPECT_TRUE(contains(walk.out, ", dir 9\n")) << walk.out;

    const ProgramRun player = session({"--data", data, "--player", "400", "300"});
    EXPECT_EQ(player.exitCode, 0) << player.err;
    EXPECT_TRUE(contains(player.out, "\nplayer override: world (400, 300) = cell (6.2, 9.4)\n")) << player.out;
    EXPECT_TRUE(contains(player.out, "\ngameplay: shots=0 ")) << player.out;
}

// The output of a command, trailing newline removed.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The figures of the window title "Ostra | Player | Energy e Shield s | Cannon n | ".
struct TitleFigures {
    int energy = -1;
    int shield = -1;
    int cannon = -1;
};

std::optional<TitleFigures> readTitle(const std::string& title) {
    static const std::regex form(R"(^Ostra \| Player \| Energy (\d+) Shield (\d+) \| Cannon (\d+) \| $)");
    std::smatch match;
    if (!std::regex_match(title, match, form)) {
        return std::nullopt;
    }
    return TitleFigures{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

// The positions of the debug lines printed so far, in order.
std::vector<std::string> positionLines(const std::string& out) {
    static const std::regex line(R"(\[ESC menu\]\[F1 info\] world=\((-?\d+,-?\d+)\) cell=)");
    std::vector<std::string> positions;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        positions.push_back((*it)[1]);
    }
    return positions;
}

// How long a wait for the game may take before it counts as a fault: the game counts in frames, and
// a sanitizer build on a busy machine draws a few a second, so only a stuck game reaches it.
constexpr std::chrono::seconds kFarLimit{300};

// Polls every 50 ms until done() holds or the time is up; whether it held.
template <typename Done>
bool waitFor(std::chrono::seconds limit, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The game's window, found by its title. xdotool stops with BadWindow when another window (the
// first-run window) goes away while it reads the names, so the search runs again until it finds it.
std::string gameWindow() {
    std::string window;
    waitFor(kFarLimit, [&] {
        window = commandOutput("xdotool search --name '^Ostra [|]' 2>/dev/null | head -n 1");
        return !window.empty();
    });
    return window;
}

TEST_F(OstraOnDisplay, PlayedWithTheKeyboardUntilTerminated) {
    const std::string data = sampleWorld("archives").string();
    const fs::path sound = install.folder / "sound.raw";
    const fs::path out = install.folder / "stdout.txt";
    const pid_t child = install.spawn({"--data", data, "--play", "--debug"},
                                      {{"SDL_VIDEODRIVER", std::nullopt},
                                       {"SDL_AUDIODRIVER", "disk"},
                                       {"SDL_DISKAUDIOFILE", sound.string()}});
    const std::string window = gameWindow();
    ASSERT_FALSE(window.empty());
    const auto title = [&window] { return commandOutput("xdotool getwindowname " + window); };

    // The sample player at its start: its energy, its shield (which only grows while it stands) and
    // its cannon's full stock.
    std::optional<TitleFigures> first;
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return (first = readTitle(title())).has_value(); }))
        << title();
    static const std::regex startLine(R"(\ngameplay: shots=0 destroyed=0 pickups=0 energy=(\d+) shield=(\d+) )");
    std::smatch start;
    const std::string started = readText(out);
    ASSERT_TRUE(std::regex_search(started, start, startLine)) << started;
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->energy, std::stoi(start[1]));
    EXPECT_GE(first->shield, std::stoi(start[2]));
    EXPECT_EQ(first->cannon, 120);

    // No window manager runs here: start-up maps the window more than once, and where the X focus
    // ends is a race. The player gives the window the focus before playing.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return !positionLines(readText(out)).empty(); }));
    const std::vector<std::string> before = positionLines(readText(out));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "512,384");

    // W held for a second at least, and until a position line shows the move: the game reads the
    // keys held once a tick, and a stalled frame on a busy machine can outlast a second.
    ASSERT_EQ(std::system("xdotool keydown w"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const bool moved = waitFor(kFarLimit, [&] {
        const std::vector<std::string> now = positionLines(readText(out));
        return now.size() > before.size() && now.back() != before.front();
    });
    ASSERT_EQ(std::system("xdotool keyup w"), 0);
    EXPECT_TRUE(moved) << readText(out);

    // Space tapped as a hand does: held over a few frames, until the cannon has fired.
    ASSERT_EQ(std::system("xdotool keydown space"), 0);
    std::optional<TitleFigures> fired;
    const bool shot = waitFor(kFarLimit, [&] {
        fired = readTitle(title());
        return fired && fired->cannon < 120;
    });
    ASSERT_EQ(std::system("xdotool keyup space"), 0);
    EXPECT_TRUE(shot) << title();

    // The number keys pick the weapon slots, as the controls help lists them: 2 the laser, 1 the
    // cannon again.
    ASSERT_EQ(std::system("xdotool key 2"), 0);
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return contains(title(), "| Laser "); })) << title();
    ASSERT_EQ(std::system("xdotool key 1"), 0);
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return contains(title(), "| Cannon "); })) << title();

    ::kill(child, SIGTERM);
    const ProgramRun run = install.finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("\nbye\n")) << run.out;
    // The disk driver's output holds more than silence.
    const std::string samples = readText(sound);
    EXPECT_NE(samples.find_first_not_of('\0'), std::string::npos);
}

// The vehicle destroyed, R restarts the level from its start, 0.25 s or 7 s after, instead of going on
// to GAME OVER; the window title says so.
TEST_F(OstraScripted, RRestartsTheLevelAfterTheVehicleIsDestroyed) {
    const fs::path out = install.folder / "stdout.txt";
    static const std::regex alive(R"(^Ostra \| Player \| Energy ([1-9]\d*) Shield \d+ \| Cannon \d+ \| $)");
    for (const int delayMs : {250, 7000}) {
        SCOPED_TRACE(delayMs);
        // The burners on both sides of that spot destroy the vehicle within a few seconds.
        const pid_t child = install.spawn({"--data", data, "--mute", "--play", "--debug", "--level",
                                           "UNDERGROUND/T2U1.3DG", "--player", "4870", "2000"},
                                          display);
        const std::string window = gameWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
        const auto title = [&window] { return commandOutput("xdotool getwindowname " + window); };
        EXPECT_TRUE(waitFor(kFarLimit, [&] { return contains(title(), "Kavel destroyed - R to restart"); }))
            << title();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(std::system("xdotool key r"), 0);
        EXPECT_TRUE(waitFor(kFarLimit, [&] { return std::regex_match(title(), alive); })) << title();
        // The restart puts the vehicle at the level's start, far from the burners.
        const size_t next = positionLines(readText(out)).size() + 1;
        EXPECT_TRUE(waitFor(kFarLimit, [&] { return positionLines(readText(out)).size() >= next; }));
        EXPECT_NE(positionLines(readText(out)).back(), "4870,2000");
        ::kill(child, SIGTERM);
        const ProgramRun run = install.finish(child);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
}

// What the program draws of the sample world, read back from its frames. The view shows 640 x 480
// level pixels around the player at scale 2.
using Frame = WindowFrame;

// A frame that --shot wrote; empty unless it is a binary PPM of 8-bit channels.
Frame readShot(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int depth = 0;
    Frame frame;
    if (!(in >> magic >> width >> height >> depth) || magic != "P6" || depth != 255 || width < 1 || height < 1 ||
        width > 8192 || height > 8192) {
        return frame;
    }
    in.get();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    if (in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
        frame = {width, height, std::move(rgb)};
    }
    return frame;
}

// Pixels of the transparent colour's RGB (255, 0, 255).
size_t keyColourPixels(const WindowFrame& frame) {
    size_t count = 0;
    for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
        count += frame.rgb[i] == 255 && frame.rgb[i + 1] == 0 && frame.rgb[i + 2] == 255;
    }
    return count;
}

// The colours a sequence's pictures show, widened as the renderer widens them.
std::set<uint32_t> sequenceColours(const std::string& data, const std::string& bank, int64_t sequence) {
    std::set<uint32_t> colours;
    ResourceStore store;
    std::vector<uint8_t> bytes;
    GafAnimation animation;
    if (!store.open(data) || !store.read(bank, bytes) || !decodeGaf(bytes, animation, kGafModeAll) || sequence < 1 ||
        static_cast<size_t>(sequence) > animation.sequences.size()) {
        return colours;
    }
    for (const GafSubframe& step : animation.sequences[static_cast<size_t>(sequence) - 1].steps) {
        std::vector<uint8_t> rgba;
        if (step.image >= animation.images.size() || !convertGafImageToRgba(animation.images[step.image], rgba)) {
            continue;
        }
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            if (rgba[i + 3] != 0) {
                colours.insert(uint32_t{rgba[i]} << 16 | uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
            }
        }
    }
    return colours;
}

// Pixels within `radius` of (x, y) that show one of the colours, within 3 per channel.
size_t pixelsOfColours(const Frame& frame, int x, int y, int radius, const std::set<uint32_t>& colours) {
    size_t count = 0;
    for (int py = std::max(0, y - radius); py < std::min(frame.height, y + radius); ++py) {
        for (int px = std::max(0, x - radius); px < std::min(frame.width, x + radius); ++px) {
            const uint8_t* p = frame.at(px, py);
            for (const uint32_t c : colours) {
                if (std::abs(p[0] - static_cast<int>(c >> 16)) <= 3 &&
                    std::abs(p[1] - static_cast<int>((c >> 8) & 0xFF)) <= 3 &&
                    std::abs(p[2] - static_cast<int>(c & 0xFF)) <= 3) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

bool hasItemBlock(const ContentObject& object) {
    return findTypeNode(textNodesOrEmpty(object.properties), "item") != nullptr;
}

struct OstraSprites : OstraScripted {
    StoredLevel stored;

    void SetUp() override {
        OstraScripted::SetUp();
        ASSERT_TRUE(readStoredLevel(data, "UNDERGROUND/T1U1.3DG", stored));
    }
    // One scripted session ending on a frame; the frame is empty when the session failed.
    Frame shoot(std::vector<std::string> args, const std::string& name) const {
        args.insert(args.begin(), {"--data", data, "--mute"});
        args.insert(args.end(), {"--shot", name});
        const ProgramRun run = install.run(args, display);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readShot(install.folder / name);
    }
    const ContentObject* firstObject(bool (*pick)(const ContentObject&)) const {
        for (const ContentObject& object : stored.content.objects) {
            if (pick(object)) {
                return &object;
            }
        }
        return nullptr;
    }
    const ContentObject* objectOfClass(const std::string& name) const {
        for (const ContentObject& object : stored.content.objects) {
            if (object.classIndex < stored.content.classes.size() &&
                stored.content.classes[object.classIndex].name == name) {
                return &object;
            }
        }
        return nullptr;
    }
};

std::vector<std::string> near(const ContentPosition& at, float dx = 0.0f, float dy = 0.0f) {
    return {"--player", std::to_string(static_cast<int>(at.x + dx)), std::to_string(static_cast<int>(at.y + dy))};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(OstraSprites, ItemsAreDrawnWhereTheyLie) {
    std::set<uint32_t> classes;
    for (const ContentObject& object : stored.content.objects) {
        if (!hasItemBlock(object) || !classes.insert(object.classIndex).second) {
            continue;
        }
        const std::string& name = stored.content.classes.at(object.classIndex).name;
        // The player stands 100 pixels above, clear of the pickup.
        const Frame frame = shoot(near(object.position, 0.0f, -100.0f), "item.ppm");
        ASSERT_EQ(frame.width, 1280) << name;
        const std::set<uint32_t> colours = sequenceColours(data, object.body.path, object.body.sequence);
        ASSERT_FALSE(colours.empty()) << name;
        // Where the item lies: 100 level pixels below the view's centre.
        EXPECT_GT(pixelsOfColours(frame, 640, 480 + 200, 24, colours), 60u) << name;
        EXPECT_EQ(keyColourPixels(frame), 0u) << name;
    }
    EXPECT_EQ(classes.size(), 8u);
}

// The player's picture in a frame: where its hull (blue) lies and where its thruster (orange) glows,
// within 80 pixels of the view's centre. The nose points from the thruster through the hull.
std::optional<double> noseAngle(const Frame& frame) {
    double hullX = 0;
    double hullY = 0;
    double hullCount = 0;
    double rearX = 0;
    double rearY = 0;
    double rearCount = 0;
    for (int y = 400; y < 560; ++y) {
        for (int x = 560; x < 720; ++x) {
            const uint8_t* p = frame.at(x, y);
            if (p[2] > p[0] + 80 && p[2] > p[1] + 40) {
                hullX += x;
                hullY += y;
                ++hullCount;
            } else if (p[0] > 200 && p[1] > 100 && p[1] < 225 && p[2] < 100) {
                rearX += x;
                rearY += y;
                ++rearCount;
            }
        }
    }
    if (hullCount < 50 || rearCount < 4) {
        return std::nullopt;
    }
    return std::atan2(hullY / hullCount - rearY / rearCount, hullX / hullCount - rearX / rearCount);
}

TEST_F(OstraSprites, TheVehicleFacesTheWayItWalks) {
    const struct {
        const char* dx;
        const char* dy;
    } walks[] = {{"1", "0"}, {"0", "-1"}, {"-1", "0"}, {"0", "1"}};
    for (const auto& walk : walks) {
        const Frame frame = shoot({"--walk", "30", "--walkdir", walk.dx, walk.dy, "--anim-ms", "1000"}, "walk.ppm");
        ASSERT_EQ(frame.width, 1280);
        const std::optional<double> nose = noseAngle(frame);
        ASSERT_TRUE(nose.has_value()) << walk.dx << " " << walk.dy;
        const double wanted = std::atan2(std::stod(walk.dy), std::stod(walk.dx));
        const double off = std::remainder(*nose - wanted, 2 * 3.14159265358979323846);
        EXPECT_LT(std::abs(off), 0.35) << "walking " << walk.dx << ", " << walk.dy << " draws the nose at "
                                       << *nose * 180 / 3.14159265358979323846 << " degrees";
    }
}

TEST_F(OstraSprites, ShotsAreDrawnWhereTheyFly) {
    // The player's cannon: its first shell flies near the vehicle, where the same frame without
    // the shot shows none of its colours.
    const std::set<uint32_t> shell = sequenceColours(data, "COMMON/DATA/OBJECT/AMMO/SHELL.GAF", 1);
    ASSERT_FALSE(shell.empty());
    const Frame fired = shoot({"--play", "--simulate-ms", "84", "--fire"}, "fired.ppm");
    const Frame calm = shoot({"--play", "--simulate-ms", "84"}, "calm.ppm");
    ASSERT_EQ(fired.width, 1280);
    ASSERT_EQ(calm.width, 1280);
    EXPECT_GT(pixelsOfColours(fired, 640, 480, 200, shell), pixelsOfColours(calm, 640, 480, 200, shell) + 8);

    // An enemy's: a tank fires on the player standing within its range. Its shells hit soon: some
    // frame of the first seconds shows one in flight.
    const ContentObject* tank = objectOfClass("Tank");
    ASSERT_NE(tank, nullptr);
    const std::set<uint32_t> tankShell = sequenceColours(data, "COMMON/DATA/OBJECT/AMMO/TANK-SHELL.GAF", 1);
    ASSERT_FALSE(tankShell.empty());
    size_t most = 0;
    for (int ms = 1000; ms <= 4000 && most <= 8; ms += 150) {
        const Frame attacked =
            shoot(joined(near(tank->position, 220.0f, 0.0f), {"--simulate-ms", std::to_string(ms)}), "tank.ppm");
        ASSERT_EQ(attacked.width, 1280);
        most = std::max(most, pixelsOfColours(attacked, 640, 480, 400, tankShell));
    }
    EXPECT_GT(most, 8u);
}

TEST_F(OstraSprites, TheLaserIsDrawnWhereItFlies) {
    // A window that fits the test's screen, read back whole while the player fires: E takes the
    // laser, Space fires it toward the pointer.
    writeText(install.folder / "options.cfg", "# Kavel port preferences\nversion=1\nvideo.width=640\nvideo.height=480\n");
    const std::set<uint32_t> laser = sequenceColours(data, "COMMON/DATA/OBJECT/AMMO/LASER.GAF", 1);
    ASSERT_FALSE(laser.empty());
    const pid_t child = install.spawn({"--data", data, "--mute", "--play"}, display);
    const std::string window = gameWindow();
    ASSERT_FALSE(window.empty());
    const auto title = [&window] { return commandOutput("xdotool getwindowname " + window); };
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 600 240 key --window " + window + " e").c_str()),
              0);
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return contains(title(), "| Laser "); })) << title();
    // Around the player, clear of the HUD: what shows the laser's colours before it fires.
    const std::optional<WindowFrame> calm = grabWindow(std::stoul(window));
    ASSERT_TRUE(calm.has_value());
    const auto bolts = [&laser](const WindowFrame& frame) {
        return pixelsOfColours(frame, frame.width / 2, frame.height / 2, 100, laser);
    };
    const size_t before = bolts(*calm);
    ASSERT_EQ(std::system("xdotool keydown space"), 0);
    size_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + kFarLimit;
    while (most <= before + 8 && std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<WindowFrame> frame = grabWindow(std::stoul(window))) {
            most = std::max(most, bolts(*frame));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(std::system("xdotool keyup space"), 0);
    ::kill(child, SIGTERM);
    const ProgramRun run = install.finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(most, before + 8) << title();
}

// The saves the zone reported so far, in order.
std::vector<std::string> zoneSaves(const std::string& out) {
    static const std::regex line(R"(save complete: ([^\n]+)\n)");
    std::vector<std::string> paths;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        paths.push_back((*it)[1]);
    }
    return paths;
}

// The y of the latest position line; NaN before the first.
float latestY(const std::string& out) {
    const std::vector<std::string> lines = positionLines(out);
    return lines.empty() ? std::nanf("") : std::stof(lines.back().substr(lines.back().find(',') + 1));
}

TEST_F(OstraSprites, TheSavingPadChargesOnceLetsTheVehicleGoAndALoadedGameDoesNotPayAgain) {
    const ContentObject* plot = objectOfClass("Saving-Plot");
    ASSERT_NE(plot, nullptr);
    const ContentPosition placed = plot->position;
    const fs::path out = install.folder / "stdout.txt";
    const auto play = [&](const std::vector<std::string>& args) {
        const pid_t child =
            install.spawn(joined({"--data", data, "--mute", "--play", "--debug", "--money", "1000"}, args), display);
        const std::string window = gameWindow();
        EXPECT_FALSE(window.empty());
        EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
        EXPECT_TRUE(waitFor(kFarLimit, [&] { return !positionLines(readText(out)).empty(); }));
        return std::make_pair(child, window);
    };

    // Standing on the pad with 1000 credits, the vehicle saves once and pays 300.
    auto [child, window] = play(near(placed));
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitFor(kFarLimit, [&] { return !zoneSaves(readText(out)).empty(); })) << readText(out);
    const std::string saved = zoneSaves(readText(out)).front();
    SaveData save;
    std::string error;
    ASSERT_TRUE(readSaveFile(saved, save, error)) << error;
    const WorldCheckpoint& world = save.levels.at(save.currentLevel).world;
    EXPECT_EQ(world.actors.at(world.playerIndex).money, 700);
    EXPECT_EQ(world.objects.at(plot->index).position.x, placed.x);
    EXPECT_EQ(world.objects.at(plot->index).position.y, placed.y);

    // W held with the pointer above the vehicle drives it north, out of the zone and far from it.
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 640 100 keydown w").c_str()), 0);
    const bool left = waitFor(kFarLimit, [&] { return latestY(readText(out)) < placed.y - 300.0f; });
    ASSERT_EQ(std::system("xdotool keyup w"), 0);
    EXPECT_TRUE(left) << readText(out);
    // Three position lines more (360 frames): leaving charged nothing more.
    const size_t lines = positionLines(readText(out)).size() + 3;
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return positionLines(readText(out)).size() >= lines; }));
    ::kill(child, SIGTERM);
    ProgramRun run = install.finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zoneSaves(run.out).size(), 1u) << run.out;

    // Back on the pad through the save made there: the loaded game has paid for it. Return skips
    // the briefing; then the vehicle stands in the zone for 25 s of play (13 position lines) and
    // no second save is made.
    std::tie(child, window) = play({"--load-save", saved});
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(contains(readText(out), "loaded save: " + saved + "\n"));
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    const size_t stood = positionLines(readText(out)).size() + 13;
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return positionLines(readText(out)).size() >= stood; }));
    ::kill(child, SIGTERM);
    run = install.finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(zoneSaves(run.out).empty()) << run.out;
    EXPECT_NEAR(latestY(run.out), placed.y, 2.0f) << run.out;
}

TEST_F(OstraSprites, NoFrameShowsTheTransparentColour) {
    const ContentObject* lift = objectOfClass("Lift");
    const ContentObject* plot = objectOfClass("Saving-Plot");
    const ContentObject* tank = objectOfClass("Tank");
    ASSERT_TRUE(lift != nullptr && plot != nullptr && tank != nullptr);
    // The player, pickups and its shots; the lift; the saving terminal; an enemy firing, its shells
    // bursting on the player; the demo's level.
    const std::vector<std::vector<std::string>> sessions = {
        {"--play", "--simulate-ms", "600", "--fire"},
        joined(near(lift->position, -80.0f, 0.0f), {"--simulate-ms", "200"}),
        joined(near(plot->position, 0.0f, -60.0f), {"--simulate-ms", "200"}),
        joined(near(tank->position, 220.0f, 0.0f), {"--simulate-ms", "3000"}),
        {"--level", "CAVE/DEMO.3DG", "--simulate-ms", "1000"},
    };
    for (const std::vector<std::string>& args : sessions) {
        const Frame frame = shoot(args, "keyed.ppm");
        ASSERT_EQ(frame.width, 1280) << args.front();
        EXPECT_EQ(keyColourPixels(frame), 0u) << args.front() << " " << args.at(1);
    }

    // The demo that the idle main menu plays, and the explosions of the exit show, in the window
    // while they run: the main menu waits 30 s for the demo; Escape ends it; Exit and "Yes, bye."
    // start the show.
    // A window that fits the test's screen, so that all of it can be read back.
    writeText(install.folder / "options.cfg", "# Kavel port preferences\nversion=1\nvideo.width=640\nvideo.height=480\n");
    const pid_t child = install.spawn({"--data", data, "--mute", "--menu", "main"}, display);
    // The game's own window: the first-run window shown while the data is checked is named
    // "Ostra - ..." and goes away.
    const std::string window = gameWindow();
    ASSERT_FALSE(window.empty());
    const auto grab = [&window](size_t& frames, size_t& keyed) {
        const std::optional<WindowFrame> frame = grabWindow(std::stoul(window));
        if (frame && frame->width > 0) {
            ++frames;
            keyed += keyColourPixels(*frame);
        }
    };
    // The demo loads its own level: the title's figures change.
    const auto title = [&window] { return commandOutput("xdotool getwindowname " + window); };
    std::string menuTitle;
    EXPECT_TRUE(waitFor(kFarLimit, [&] { return (menuTitle = title()).starts_with("Ostra |"); }));
    const bool demoStarted = waitFor(kFarLimit, [&] { return title() != menuTitle; });
    EXPECT_TRUE(demoStarted) << menuTitle;
    size_t frames = 0;
    size_t keyed = 0;
    for (int i = 0; i < 10 && demoStarted; ++i) {
        grab(frames, keyed);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(frames, demoStarted ? 10u : 0u);
    EXPECT_EQ(keyed, 0u) << "demo frames: " << frames;

    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    for (const char* key : {"Escape", "Up", "Return", "Return"}) {
        ASSERT_EQ(std::system(("xdotool key --window " + window + " " + key).c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    size_t showFrames = 0;
    size_t showKeyed = 0;
    bool ended = false;
    const auto showDeadline = std::chrono::steady_clock::now() + kFarLimit;
    while (std::chrono::steady_clock::now() < showDeadline && !ended) {
        grab(showFrames, showKeyed);
        int status = 0;
        ended = ::waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(child, SIGTERM);
        install.finish(child);
    }
    EXPECT_TRUE(ended) << "the exit show did not end the program";
    EXPECT_GT(showFrames, 0u);
    EXPECT_EQ(showKeyed, 0u) << "exit show frames: " << showFrames;
}

} // namespace
} // namespace kavel
