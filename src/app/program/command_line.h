#pragma once

// The game program's command line: every option with its default, converted and range-checked as
// it is read. The parser prints nothing; the caller prints the usage or the message it returns.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavel {

inline constexpr int kMaxProfileFrames = 36000;
inline constexpr int kMaxSimulateMs = 60000;
inline constexpr double kMaxAnimMs = 60000.0;
inline constexpr int64_t kMaxMoneyOption = 1000000000;
inline constexpr const char* kDefaultLevelOption = "Underground\\T1U1.3DG";
inline constexpr const char* kResumedLevel = "UNDERGROUND/T1U1.3DG";

struct GameCommandLine {
    std::string dataDir;     // the executable's folder, or the data environment variables
    std::string optionsFile; // "options.cfg" beside the executable
    bool checkData = false;
    bool checkDataAll = false;
    bool debug = false;
    bool mute = false;
    bool noMusic = false;
    std::string musicDir; // meaningful only when given
    int musicTheme = 1;
    int musicTrack = 0; // meaningful only when given
    float volume = 0.7f;
    std::string audioLanguage = "ENGLISH";
    std::string saveFile; // "slot1.kvs" beside the executable
    std::string loadSave;
    std::string writeSave;
    std::string controllerMap;
    int fps = 0; // 0 = the options' frame cap
    int profileFrames = 0;
    int profileWarmup = 120;
    bool play = false;
    std::string menu;
    bool map = false;
    int64_t money = 0;
    bool inventory = false;
    bool pause = false;
    float damage = 0.0f;
    std::string level = kDefaultLevelOption;
    std::string shot;
    bool fire = false;
    int simulateMs = 0;
    double animMs = 0.0;
    std::pair<float, float> player{0.0f, 0.0f};
    int walk = 0;
    std::pair<float, float> walkDir{1.0f, 0.0f};
    int dir = -1; // 0..23 when given
    int step = -1;
    // Every option name that appeared, so a default can be told from a given value.
    std::set<std::string, std::less<>> given;

    bool has(std::string_view option) const { return given.contains(option); }
};

enum class CommandLineAction { run, help, fail };

struct ParsedCommandLine {
    CommandLineAction action = CommandLineAction::run;
    GameCommandLine options;
    // The usage for help, the error line for fail; each ends with a newline.
    std::string text;
};

// Scans args (args[0] is the program's name) over defaults. A later option wins; "--help" ends the
// scan with the usage; the first bad option ends it with its message.
ParsedCommandLine parseGameCommandLine(const std::vector<std::string>& args, const GameCommandLine& defaults);

// One option of a program's help: the option with its values, and what it does.
struct OptionHelp {
    const char* option;
    const char* explanation;
};

// A line per option, "  " + the option, the explanations lined up in one column.
std::string optionHelpLines(std::span<const OptionHelp> options);

// The usage line, what a plain start does, and one line for each option the parser accepts.
std::string gameUsageText(const std::string& programName);

// The session that comes back from the benchmark: the main menu on the first level, every scripted
// option cleared; the data, files, audio and "--fps", "--debug" and "--fire" keep their values.
void applyResumedOverrides(GameCommandLine& options);

// Numbers as the C library reads them in the "C" locale, but saturating instead of overflowing.
// The leading integer of text (0 when none), clamped to the range of int64.
int64_t leadingInteger(const char* text);
// The same clamped to the range of int, as atoi would read it without overflow.
int leadingInt(const char* text);
// strtof and strtod in the "C" locale: end (when given) is set past the number read.
float cLocaleFloat(const char* text, const char** end);
double cLocaleDouble(const char* text, const char** end);

} // namespace kavel
