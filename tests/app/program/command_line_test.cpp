// The game's command line: conversions, ranges, messages and the resumed session's overrides.

#include "app/program/command_line.h"

#include "support/help_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Puts the program name in front, as the parser expects, and uses default paths that cannot be
// mistaken for the values the tests pass.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ostra");
    GameCommandLine defaults;
    defaults.dataDir = "/data";
    defaults.optionsFile = "/exe/options.cfg";
    defaults.saveFile = "/exe/slot1.kvs";
    return parseGameCommandLine(args, defaults);
}

TEST(CommandLine, RejectedValuesPrintTheirMessage) {
    // Numbers are not all read alike: "0.5x" is refused as a volume, while the accepted cases
    // below take "3x" as theme 3. An option that lacks one of its values gets the same message as
    // an unknown one, and in a longer line the message names the option at fault: "--walkdir 1 2"
    // is complete, so the complaint is about --player.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--volume", "0.5x"}, "--volume must be 0..1\n"},
        {{"--volume", ""}, "--volume must be 0..1\n"},
        {{"--volume", "1.5"}, "--volume must be 0..1\n"},
        {{"--volume", "nan"}, "--volume must be 0..1\n"},
        {{"--fps", "60.0"}, "--fps expects 60 or 90\n"},
        {{"--fps", "30"}, "--fps expects 60 or 90\n"},
        {{"--music-theme", "abc"}, "--music-theme must be 1..3\n"},
        {{"--music-theme", "4"}, "--music-theme must be 1..3\n"},
        // atoi would wrap this to 2; it saturates and fails instead.
        {{"--music-track", "4294967298"}, "--music-track must be 2..8\n"},
        {{"--music-track", "9"}, "--music-track must be 2..8\n"},
        {{"--audio-language", "de"}, "--audio-language expects english or french\n"},
        {{"--menu", "Main"}, "--menu expects main, game, controls or confirm\n"},
        {{"--simulate-ms", "60001"}, "--simulate-ms must be 0..60000\n"},
        {{"--simulate-ms", "99999999999"}, "--simulate-ms must be 0..60000\n"},
        {{"--simulate-ms", "-1"}, "--simulate-ms must be 0..60000\n"},
        {{"--anim-ms", "60000.5"}, "--anim-ms must be between 0 and 60000\n"},
        {{"--anim-ms", "inf"}, "--anim-ms must be between 0 and 60000\n"},
        {{"--anim-ms", "-1"}, "--anim-ms must be between 0 and 60000\n"},
        {{"--player", "5"}, "Unknown option or missing value: --player; use --help\n"},
        {{"--walkdir", "1", "2", "--player", "1"}, "Unknown option or missing value: --player; use --help\n"},
        {{"--level"}, "Unknown option or missing value: --level; use --help\n"},
        {{"--bogus"}, "Unknown option or missing value: --bogus; use --help\n"},
        {{"--debug", "--licenses"}, "Unknown option or missing value: --licenses; use --help\n"},
        // The first fault ends the scan, even before a later --help.
        {{"--fps", "1", "--help"}, "--fps expects 60 or 90\n"},
    };
    // The whole message is compared, its line break included, so rewording one in the parser means
    // changing it here too.
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        EXPECT_EQ(parsed.action, CommandLineAction::fail) << c.args[0];
        EXPECT_EQ(parsed.text, c.message) << c.args[0];
    }
}

// Some options pull a value into range instead of refusing it: money ends up within 0 to
// 1000000000, 100000 profile frames become 36000, and a negative warm-up or damage becomes 0.
// Damage that is not a number also becomes 0, while infinity becomes the largest float.
TEST(CommandLine, AcceptedValuesAreConverted) {
    using Check = std::function<void(const GameCommandLine&)>;
    // The large negative direction shows the order of the steps: -99999999999 first saturates to
    // the smallest int, -2147483648, whose remainder by 24 is -8, and counted round that is 16.
    // Taking the remainder of the full number would give 9.
    const struct {
        std::vector<std::string> args;
        Check check;
    } cases[] = {
        {{"--volume", "1"}, [](const GameCommandLine& o) { EXPECT_EQ(o.volume, 1.0f); }},
        {{"--volume", "0"}, [](const GameCommandLine& o) { EXPECT_EQ(o.volume, 0.0f); }},
        {{"--fps", "90"}, [](const GameCommandLine& o) { EXPECT_EQ(o.fps, 90); }},
        {{"--music-theme", "3x"}, [](const GameCommandLine& o) { EXPECT_EQ(o.musicTheme, 3); }},
        {{"--money", "5000000000"}, [](const GameCommandLine& o) { EXPECT_EQ(o.money, 1000000000); }},
        {{"--money", "-5"}, [](const GameCommandLine& o) { EXPECT_EQ(o.money, 0); }},
        {{"--money", "99999999999999999999999"}, [](const GameCommandLine& o) { EXPECT_EQ(o.money, 1000000000); }},
        {{"--profile-frames", "100000"}, [](const GameCommandLine& o) { EXPECT_EQ(o.profileFrames, 36000); }},
        {{"--profile-warmup", "-4"}, [](const GameCommandLine& o) { EXPECT_EQ(o.profileWarmup, 0); }},
        {{"--damage", "-3"}, [](const GameCommandLine& o) { EXPECT_EQ(o.damage, 0.0f); }},
        {{"--damage", "nan"}, [](const GameCommandLine& o) { EXPECT_EQ(o.damage, 0.0f); }},
        {{"--damage", "inf"},
         [](const GameCommandLine& o) { EXPECT_EQ(o.damage, std::numeric_limits<float>::max()); }},
        {{"--damage", "12.5"}, [](const GameCommandLine& o) { EXPECT_EQ(o.damage, 12.5f); }},
        {{"--audio-language", "French"}, [](const GameCommandLine& o) { EXPECT_EQ(o.audioLanguage, "FRENCH"); }},
        {{"--check-data-all"},
         [](const GameCommandLine& o) {
             // The wider check switches on the plain one too, both as a flag and in the record of
             // given options.
             EXPECT_TRUE(o.checkData);
             EXPECT_TRUE(o.checkDataAll);
             EXPECT_TRUE(o.has("--check-data"));
         }},
        {{"--level", "a", "--level", "b"}, [](const GameCommandLine& o) { EXPECT_EQ(o.level, "b"); }},
        {{"--player", "100.5", "-7", "--walkdir", "0", "1", "--walk", "3", "--dir", "5", "--step", "7"},
         [](const GameCommandLine& o) {
             // The "-7" is taken as the second coordinate although it starts with a dash.
             EXPECT_EQ(o.player, (std::pair{100.5f, -7.0f}));
             EXPECT_EQ(o.walkDir, (std::pair{0.0f, 1.0f}));
             EXPECT_EQ(o.walk, 3);
             EXPECT_EQ(o.dir, 5);
             EXPECT_EQ(o.step, 7);
         }},
        // Any whole number is one of the 24 directions, counted round.
        {{"--dir", "23"}, [](const GameCommandLine& o) { EXPECT_EQ(o.dir, 23); }},
        {{"--dir", "30"}, [](const GameCommandLine& o) { EXPECT_EQ(o.dir, 6); }},
        {{"--dir", "-1"}, [](const GameCommandLine& o) { EXPECT_EQ(o.dir, 23); }},
        {{"--dir", "-99999999999"}, [](const GameCommandLine& o) { EXPECT_EQ(o.dir, 16); }},
        // A position that is not finite would reach the world's cell arithmetic.
        {{"--player", "nan", "inf"},
         [](const GameCommandLine& o) { EXPECT_EQ(o.player, (std::pair{0.0f, 0.0f})); }},
        {{"--anim-ms", "250.25", "--simulate-ms", "1000"},
         [](const GameCommandLine& o) {
             EXPECT_EQ(o.animMs, 250.25);
             EXPECT_EQ(o.simulateMs, 1000);
         }},
        {{"--music-dir", "", "--music-track", "3"},
         [](const GameCommandLine& o) {
             // has() tells that the option was given even when its value is an empty string, which
             // the value alone could not show.
             EXPECT_TRUE(o.has("--music-dir"));
             EXPECT_EQ(o.musicDir, "");
             EXPECT_EQ(o.musicTrack, 3);
         }},
        {{"--data", "/d", "--options-file", "o.cfg", "--save-file", "s.kvs", "--menu", "confirm"},
         [](const GameCommandLine& o) {
             EXPECT_EQ(o.dataDir, "/d");
             EXPECT_EQ(o.optionsFile, "o.cfg");
             EXPECT_EQ(o.saveFile, "s.kvs");
             EXPECT_EQ(o.menu, "confirm");
         }},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        // Fatal, because the options of a refused line are not worth checking; the parser's
        // message says why it was refused.
        ASSERT_EQ(parsed.action, CommandLineAction::run) << c.args[0] << ": " << parsed.text;
        c.check(parsed.options);
    }
}

TEST(CommandLine, DefaultsAndHelp) {
    const ParsedCommandLine plain = parse({});
    EXPECT_EQ(plain.action, CommandLineAction::run);
    EXPECT_EQ(plain.options.dataDir, "/data");
    EXPECT_EQ(plain.options.level, "Underground\\T1U1.3DG");
    EXPECT_EQ(plain.options.volume, 0.7f);
    EXPECT_EQ(plain.options.musicTheme, 1);
    EXPECT_EQ(plain.options.profileWarmup, 120);
    // Here -1 means that no direction was given. It cannot be confused with a typed value, since
    // "--dir -1" is counted round to 23.
    EXPECT_EQ(plain.options.dir, -1);
    EXPECT_EQ(plain.options.step, -1);
    EXPECT_EQ(plain.options.audioLanguage, "ENGLISH");
    // Defaults leave no trace in the record of given options, so has() answers for typed ones.
    EXPECT_TRUE(plain.options.given.empty());

    for (const char* help : {"--help", "-h"}) {
        // The scan stops at the help option, so the unknown option after it is not reported. This
        // mirrors the refused case where a fault comes before --help.
        const ParsedCommandLine parsed = parse({"--debug", help, "--bogus"});
        EXPECT_EQ(parsed.action, CommandLineAction::help);
        EXPECT_EQ(parsed.text.rfind("Usage: ostra [OPTION]...\n", 0), 0u) << parsed.text;
    }
}

// The help gives one line to each option the parser accepts, and to no other.
TEST(CommandLine, HelpExplainsEveryOptionOnce) {
    // Each entry carries just enough values to be accepted. A new option needs an entry here,
    // because the help text is compared with the names gathered from this list.
    const std::vector<std::vector<std::string>> accepted = {
        {"--data", "d"}, {"--check-data"}, {"--check-data-all"}, {"--options-file", "o"}, {"--save-file", "s"},
        {"--load-save", "l"}, {"--controller-map", "c"}, {"--mute"}, {"--volume", "0.5"}, {"--no-music"},
        {"--music-dir", "m"}, {"--music-track", "3"}, {"--music-theme", "2"}, {"--audio-language", "french"},
        {"--fps", "60"}, {"--play"}, {"--menu", "game"}, {"--level", "L"}, {"--debug"}, {"--player", "1", "2"},
        {"--dir", "3"}, {"--walk", "4"}, {"--walkdir", "0", "1"}, {"--simulate-ms", "10"}, {"--fire"},
        {"--anim-ms", "5"}, {"--step", "1"}, {"--money", "5"}, {"--damage", "1"}, {"--map"}, {"--inventory"},
        {"--pause"}, {"--write-save", "w"}, {"--shot", "s.ppm"}, {"--profile-frames", "3"},
        {"--profile-warmup", "1"}};
    // These two are added by hand because neither leads to a normal run, which the loop below
    // demands of its entries.
    std::vector<std::string> expected = {"--help", "--licenses"};
    for (const std::vector<std::string>& args : accepted) {
        EXPECT_EQ(parse(args).action, CommandLineAction::run) << args[0];
        expected.push_back(args[0]);
    }
    const std::string text = parse({"--help"}).text;
    test::expectHelpExplainsExactly(text, expected);
    // The short form has no line of its own; it shares the one for --help.
    EXPECT_NE(text.find("\n  --help, -h "), std::string::npos);
}

TEST(CommandLine, ResumedSessionKeepsOnlyTheUnscriptedOptions) {
    // Mixes options that script a start, such as a save to load, a walk or a position, with
    // lasting settings such as sound, frame rate and data folder, so that one call shows which
    // survive.
    ParsedCommandLine parsed =
        parse({"--level", "CAVE/T1C1.3DG", "--load-save", "a.kvs", "--write-save", "b.kvs", "--shot", "c.ppm",
               "--play", "--simulate-ms", "100", "--walk", "2", "--player", "1", "2", "--dir", "3", "--map", "--money",
               "5", "--fire", "--debug", "--fps", "90", "--mute", "--data", "/d", "--menu", "game"});
    ASSERT_EQ(parsed.action, CommandLineAction::run);
    GameCommandLine o = parsed.options;
    applyResumedOverrides(o);
    // The typed cave level is replaced by the first level, spelled here in capitals with a forward
    // slash, unlike the parser's default "Underground\\T1U1.3DG".
    EXPECT_EQ(o.level, "UNDERGROUND/T1U1.3DG");
    EXPECT_EQ(o.menu, "main");
    // The menu is changed from "game" to "main" and still counts as given, whereas the options
    // below are dropped from the record.
    EXPECT_TRUE(o.has("--menu"));
    EXPECT_TRUE(o.loadSave.empty());
    EXPECT_FALSE(o.has("--load-save"));
    EXPECT_FALSE(o.has("--write-save"));
    EXPECT_FALSE(o.has("--shot"));
    EXPECT_FALSE(o.play);
    EXPECT_FALSE(o.has("--walk"));
    // Dropped options go back to the values they have when not given: 0 ms to simulate, direction
    // -1, no money.
    EXPECT_EQ(o.simulateMs, 0);
    EXPECT_EQ(o.dir, -1);
    EXPECT_FALSE(o.map);
    EXPECT_EQ(o.money, 0);
    // Unlike the walk and the position, --fire survives the resume.
    EXPECT_TRUE(o.fire);
    EXPECT_TRUE(o.debug);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.fps, 90);
    EXPECT_EQ(o.dataDir, "/d");
}

// Leading blanks and a sign are accepted, reading stops at the first character that is not a
// digit, and a text without digits gives 0. Values too large for 64 bits stop at the limit instead
// of wrapping. leadingInt() has the narrower limit: 2147483648 fits in 64 bits but is one more
// than INT_MAX, so the two functions differ there.
TEST(CommandLine, LeadingIntegersSaturate) {
    const struct {
        const char* text;
        int64_t value;
        int asInt;
    } cases[] = {
        {"42", 42, 42},
        {"  -17abc", -17, -17},
        {"+8", 8, 8},
        {"abc", 0, 0},
        {"", 0, 0},
        {"9223372036854775807", INT64_MAX, INT_MAX},
        {"9223372036854775808", INT64_MAX, INT_MAX},
        {"-9223372036854775808", INT64_MIN, INT_MIN},
        {"-99999999999999999999999", INT64_MIN, INT_MIN},
        {"2147483648", 2147483648LL, INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
        EXPECT_EQ(leadingInt(c.text), c.asInt) << c.text;
    }
}

} // namespace
} // namespace kavel
