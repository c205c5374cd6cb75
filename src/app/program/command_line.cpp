/*
 * Turns the words of a command line into a GameCommandLine, and the option table into help text.
 * The parser starts from a copy of the caller's defaults, walks the words once and converts values
 * with the number readers defined before it. Each option it accepts is also recorded by name in
 * given, which is how later code tells a typed value from a default. A resumed session edits such
 * a result afterwards and has to keep the fields and given in step. The help table is separate
 * from the parser's branches, so a new option needs an entry in both.
 */
#include "app/program/command_line.h"

#include "app/shell_utils.h"
#include "world/math/directions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace kavel {

namespace {

// The plain strtof and strtod follow the process's current locale: under one with a decimal comma,
// "0.7" would stop at the point and read as 0. The readers below pass this fixed locale instead,
// so a call to setlocale elsewhere cannot change what an option means.
locale_t cLocale() {
    // Created once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Positions and directions feed the world's cell arithmetic: a value that is not finite reads as 0.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// One message covers both cases because the parser cannot tell them apart: a known option with too
// few words after it fails its count test and drops into the same last branch as an unknown one.
std::string unknownOption(const std::string& argument) {
    return "Unknown option or missing value: " + argument + "; use --help\n";
}

} // namespace

// Reads blanks, one optional sign, then digits, and ignores whatever follows: "12px" gives 12,
// while "abc", "" and "+-5" give 0. There is no error result, so a caller that must refuse 0 has
// to check the range itself. The text must not be null.
int64_t leadingInteger(const char* text) {
    const char* p = text;
    // The second test spans tab, line feed, vertical tab, form feed and carriage return, which
    // with the space are the blanks of the C locale.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulated as a negative number so that INT64_MIN is reachable without overflow.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        if (saturated) {
            continue;
        }
        // Tested before the multiplication, since signed overflow is undefined. The division
        // rounds toward zero, which gives the smallest value that still has room for the digit. At
        // -922337203685477580 a next digit 8 passes and lands exactly on the lowest int64; a 9
        // makes the limit -922337203685477579, so the value saturates.
        if (value < (lowest + digit) / 10) {
            saturated = true;
            value = lowest;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest int64 has no positive counterpart, so negating it would overflow. It is reached
    // here by 9223372036854775808 or anything larger, and both become the highest int64.
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

// Narrowing happens after the clamp, so a large number keeps its sign and stays large:
// "3000000000" gives INT_MAX instead of wrapping to a negative int.
int leadingInt(const char* text) {
    const int64_t value = leadingInteger(text);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// When text holds no number the result is 0 and end equals text, so a caller that passes null for
// end cannot tell "abc" from "0". Words such as "inf" and "nan" are numbers to strtof, and too
// large a value comes back as infinity; callers that need a finite value must test for it.
float cLocaleFloat(const char* text, const char** end) {
    char* stop = nullptr;
    const float value = strtof_l(text, &stop, cLocale());
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

double cLocaleDouble(const char* text, const char** end) {
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, cLocale());
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

namespace {

// One line per option the parser accepts.
constexpr OptionHelp kOptionHelp[] = {
    {"--data <folder|ISO|BIN|CUE>", "a game data folder, or your own disc image, imported once beside the program"},
    {"--check-data", "check the game data and load the start level, then end; no window"},
    {"--check-data-all", "the same for every level of the level list"},
    {"--options-file <file>", "the options file (default options.cfg beside the program)"},
    {"--save-file <file>", "save into this one file instead of the numbered saves"},
    {"--load-save <file>", "start in the game saved in this file, and save into it"},
    {"--controller-map <file>", "add the game controller mappings of this file (SDL's database format)"},
    {"--mute", "no sound at all"},
    {"--volume <0..1>", "the master volume (default 0.7)"},
    {"--no-music", "no music; the sound effects and voices still play"},
    {"--music-dir <folder>", "the folder of the CD tracks, track02.wav to track08.wav (default music/)"},
    {"--music-track <2..8>", "play this CD track only"},
    {"--music-theme <1..3>", "the built-in music played when no CD track is found (default 1)"},
    {"--audio-language <english|french>", "the language of the voices (default english)"},
    {"--fps <60|90>", "the frame cap, in place of the one in the options"},
    {"--play", "start in the level instead of the menu"},
    {"--menu <main|game|controls|confirm>", "start on the main menu (no story), the game menu, its Controls or Restart level"},
    {"--level <path>", "the level loaded at the start (default Underground\\T1U1.3DG)"},
    {"--debug", "the debug menu (F2), on-screen information, and positions printed (F1 stops them)"},
    {"--player <x> <y>", "put the vehicle at this place of the level, in pixels"},
    {"--dir <n>", "turn the vehicle to direction n modulo 24 (0 north, 6 east) and hold it"},
    {"--walk <n>", "walk the vehicle n steps of 3 pixels before the first frame"},
    {"--walkdir <dx> <dy>", "the direction of --walk (default 1 0, east)"},
    {"--simulate-ms <0..60000>", "play this many milliseconds with no input before the first frame"},
    {"--fire", "hold fire through --simulate-ms"},
    {"--anim-ms <0..60000>", "advance the animations this many milliseconds before the first frame"},
    {"--step <index>", "draw the vehicle's body with this picture of its bank"},
    {"--money <n>", "set the player's credits to n (at most 1000000000)"},
    {"--damage <n>", "deal n damage to the vehicle before the first frame"},
    {"--map", "open the map"},
    {"--inventory", "open the inventory"},
    {"--pause", "start paused"},
    {"--write-save <file>", "save the game into this file before the first frame"},
    {"--shot <file.ppm>", "write the first frame as a PPM picture, then end"},
    {"--profile-frames <n>", "time n frames after the warm-up, print the figures, then end (at most 36000)"},
    {"--profile-warmup <n>", "the frames before --profile-frames starts timing (default 120)"},
    {"--help, -h", "this help"},
    {"--licenses", "alone: the licences of Ostra and of the libraries it uses"},
};

} // namespace

// The two leading spaces count toward the column: "  --play" is 8 characters and gets 31 blanks.
// An option that reaches column 39 or beyond still gets one blank, so it never runs into its
// explanation.
std::string optionHelpLines(std::span<const OptionHelp> options) {
    constexpr size_t kColumn = 39;
    std::string text;
    for (const OptionHelp& help : options) {
        std::string line = std::string("  ") + help.option;
        line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
        text += line + help.explanation + "\n";
    }
    return text;
}

std::string gameUsageText(const std::string& programName) {
    std::string text = "Usage: " + programName + " [OPTION]...\n";
    text += "Plays Ostra: the story and the intro over the main menu, then the levels. The game data comes from\n"
            "--data, else $OSTRA_DATA_DIR, else $KAVEL_DATA_DIR, else the program's folder (its game files, or\n"
            "the disc image there, imported once). A later option wins.\n";
    return text + optionHelpLines(kOptionHelp);
}

// The branches form one chain, and each consumes exactly the words its option needs. Names already
// in the given set of defaults are kept. With no words after the program's name the result is
// simply the defaults with the action run.
ParsedCommandLine parseGameCommandLine(const std::vector<std::string>& args, const GameCommandLine& defaults) {
    ParsedCommandLine result;
    result.options = defaults;
    GameCommandLine& o = result.options;
    // The result carries the options read so far, possibly including the value just refused, so
    // the caller must look at action before using options.
    const auto fail = [&](std::string message) {
        result.action = CommandLineAction::fail;
        result.text = std::move(message);
        return result;
    };

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The words still available after this option. A branch that calls next() once requires at
        // least 1 and one that calls it twice at least 2; that test is what keeps next() inside
        // args.
        const size_t left = args.size() - i - 1;
        // Advances the loop's own index, so the scan resumes after the value. The value is taken
        // whatever it looks like: "--data --mute" names a folder "--mute" and does not silence the
        // sound.
        const auto next = [&]() -> const std::string& { return args[++i]; };
        const auto valueInt = [&]() { return leadingInt(next().c_str()); };
        const auto valueFloat = [&]() { return cLocaleFloat(next().c_str(), nullptr); };

        // Flags first; then options with one value, then the two with two values.
        if (a == "--check-data") {
            o.checkData = true;
        } else if (a == "--check-data-all") {
            o.checkData = true;
            o.checkDataAll = true;
            // The shorter name is recorded too, so has("--check-data") is true for both forms of
            // the check.
            o.given.insert("--check-data");
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--no-music") {
            o.noMusic = true;
        } else if (a == "--play") {
            o.play = true;
        } else if (a == "--map") {
            o.map = true;
        } else if (a == "--inventory") {
            o.inventory = true;
        } else if (a == "--pause") {
            o.pause = true;
        } else if (a == "--fire") {
            o.fire = true;
        } else if (a == "--help" || a == "-h") {
            // Ends the scan at once, so errors after this word go unseen, while a bad option
            // before it has already returned fail.
            result.action = CommandLineAction::help;
            result.text = gameUsageText(args.empty() ? std::string() : args[0]);
            return result;
        } else if (left >= 1 && a == "--data") {
            o.dataDir = next();
        } else if (left >= 1 && a == "--options-file") {
            o.optionsFile = next();
        } else if (left >= 1 && a == "--music-dir") {
            o.musicDir = next();
        } else if (left >= 1 && a == "--music-theme") {
            o.musicTheme = valueInt();
            // The range test also catches text without a number, which reads as 0. Trailing
            // characters are ignored, so "2x" is accepted as 2.
            if (o.musicTheme < 1 || o.musicTheme > 3) {
                return fail("--music-theme must be 1..3\n");
            }
        } else if (left >= 1 && a == "--music-track") {
            o.musicTrack = valueInt();
            if (o.musicTrack < 2 || o.musicTrack > 8) {
                return fail("--music-track must be 2..8\n");
            }
        } else if (left >= 1 && a == "--volume") {
            const std::string& text = next();
            const char* end = nullptr;
            const float value = cLocaleFloat(text.c_str(), &end);
            // The whole word must be the number, so "0.5x" is refused. The empty word needs its
            // own test, because it reads as 0 with end already on the terminator. NaN would slip
            // through both range comparisons, hence the finite test.
            if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0f || value > 1.0f) {
                return fail("--volume must be 0..1\n");
            }
            o.volume = value;
        } else if (left >= 1 && a == "--audio-language") {
            // Compared and stored in the converted spelling, so the field only ever receives one
            // of these two words, matching the form of its default.
            const std::string language = toUpperPath(next());
            if (language != "ENGLISH" && language != "FRENCH") {
                return fail("--audio-language expects english or french\n");
            }
            o.audioLanguage = language;
        } else if (left >= 1 && a == "--save-file") {
            o.saveFile = next();
        } else if (left >= 1 && a == "--load-save") {
            o.loadSave = next();
        } else if (left >= 1 && a == "--write-save") {
            o.writeSave = next();
        } else if (left >= 1 && a == "--controller-map") {
            o.controllerMap = next();
        } else if (left >= 1 && a == "--fps") {
            const std::string& text = next();
            // Compared as text, not as a number: "060" and "60.0" are refused.
            if (text != "60" && text != "90") {
                return fail("--fps expects 60 or 90\n");
            }
            o.fps = text == "60" ? 60 : 90;
        } else if (left >= 1 && a == "--profile-frames") {
            // Out-of-range counts are pulled in instead of refused: -5 becomes 0 and 50000 becomes
            // 36000.
            o.profileFrames = std::clamp(valueInt(), 0, kMaxProfileFrames);
        } else if (left >= 1 && a == "--profile-warmup") {
            o.profileWarmup = std::clamp(valueInt(), 0, kMaxProfileFrames);
        } else if (left >= 1 && a == "--menu") {
            const std::string& text = next();
            if (text != "main" && text != "game" && text != "controls" && text != "confirm") {
                return fail("--menu expects main, game, controls or confirm\n");
            }
            o.menu = text;
        } else if (left >= 1 && a == "--money") {
            o.money = std::clamp<int64_t>(leadingInteger(next().c_str()), 0, kMaxMoneyOption);
        } else if (left >= 1 && a == "--damage") {
            const float value = valueFloat();
            // NaN would poison the player's energy; an infinite amount is a very large one.
            o.damage = std::isnan(value) || value < 0.0f ? 0.0f : std::min(value, std::numeric_limits<float>::max());
        } else if (left >= 1 && a == "--level") {
            o.level = next();
        } else if (left >= 1 && a == "--shot") {
            o.shot = next();
        } else if (left >= 1 && a == "--simulate-ms") {
            o.simulateMs = valueInt();
            if (o.simulateMs < 0 || o.simulateMs > kMaxSimulateMs) {
                return fail("--simulate-ms must be 0..60000\n");
            }
        } else if (left >= 1 && a == "--anim-ms") {
            o.animMs = cLocaleDouble(next().c_str(), nullptr);
            // NaN compares false with both limits, so without the finite test "nan" would be
            // accepted as a time.
            if (!std::isfinite(o.animMs) || o.animMs < 0.0 || o.animMs > kMaxAnimMs) {
                return fail("--anim-ms must be between 0 and 60000\n");
            }
        } else if (left >= 2 && a == "--player") {
            const float x = valueFloat();
            const float y = valueFloat();
            // A bad coordinate does not end the scan or spoil the other one: "--player inf 40"
            // gives {0, 40}.
            o.player = {finiteOrZero(x), finiteOrZero(y)};
        } else if (left >= 1 && a == "--walk") {
            o.walk = valueInt();
        } else if (left >= 2 && a == "--walkdir") {
            const float x = valueFloat();
            const float y = valueFloat();
            o.walkDir = {finiteOrZero(x), finiteOrZero(y)};
        } else if (left >= 1 && a == "--dir") {
            // Any whole number names a direction, counted round: 24 is 0 again and -1 is 23.
            o.dir = reduceDirection(valueInt());
        } else if (left >= 1 && a == "--step") {
            o.step = valueInt();
        } else {
            // "--licenses" has a help row but no branch here, so it is refused like an unknown
            // word if it gets this far.
            return fail(unknownOption(a));
        }
        // Reached only once the value has been accepted. The reference a still names the option,
        // although next() may have moved i on to its value.
        o.given.insert(a);
    }
    return result;
}

// Resetting a field is half the work: its name must leave given as well, or has() would go on
// reporting an option that no longer applies. An option added to one list belongs in the other.
// walkDir and profileWarmup stay as they are, while the counts they go with, walk and
// profileFrames, return to 0.
void applyResumedOverrides(GameCommandLine& options) {
    const GameCommandLine defaults;
    options.level = kResumedLevel;
    options.loadSave.clear();
    options.writeSave.clear();
    options.shot.clear();
    options.menu = "main";
    options.play = defaults.play;
    options.profileFrames = defaults.profileFrames;
    options.simulateMs = defaults.simulateMs;
    options.walk = defaults.walk;
    options.player = defaults.player;
    options.dir = defaults.dir;
    options.step = defaults.step;
    options.animMs = defaults.animMs;
    options.map = defaults.map;
    options.inventory = defaults.inventory;
    options.pause = defaults.pause;
    options.damage = defaults.damage;
    options.money = defaults.money;
    // "--level" is among the erased names even though level was set above, so the resumed level
    // does not count as one the user asked for.
    for (const char* cleared : {"--level", "--load-save", "--write-save", "--shot", "--play", "--profile-frames",
                                "--simulate-ms", "--walk", "--player", "--dir", "--step", "--anim-ms", "--map",
                                "--inventory", "--pause", "--damage", "--money"}) {
        options.given.erase(std::string(cleared));
    }
    // The opposite of the names above: the main menu must count as requested, even when the user
    // never typed "--menu".
    options.given.insert("--menu");
}

} // namespace kavel
