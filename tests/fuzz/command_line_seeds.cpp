// Command lines of the game: the README's and the scripted tests' option sets, each argument
// ended by a 0 byte, and the values at both sides of each range.

#include "fuzz/seeds.h"

#include <string>
#include <vector>

namespace {

// Ends every argument with a 0 byte, the last one included, so {"--fps", "61"} becomes 5 + 1 + 2 +
// 1 = 9 bytes. An empty list gives no bytes, while an empty argument would still give a single 0.
std::vector<uint8_t> argumentsOf(const std::vector<std::string>& args) {
    std::vector<uint8_t> bytes;
    for (const std::string& arg : args) {
        bytes.insert(bytes.end(), arg.begin(), arg.end());
        bytes.push_back(0);
    }
    return bytes;
}

kavel::fuzzseeds::Registration reg("command_line", [](kavel::fuzzseeds::Sink& s) {
    // Seeds are named by position: the empty command line is line-0 and "--fps 61" is line-15.
    // Adding an entry at the end keeps the existing names, while inserting one earlier renames all
    // that follow it.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--help"},
        {"--data", "sample-world/tree", "--check-data-all"},
        {"--play", "--level", "UNDERGROUND/T2U1.3DG", "--player", "4870", "2000"},
        {"--play", "--player", "540", "1146", "--walk", "30", "--walkdir", "0", "-1", "--dir", "12"},
        {"--menu", "controls", "--fps", "90", "--volume", "0.25", "--audio-language", "french"},
        {"--music-theme", "3", "--music-track", "8", "--music-dir", "music", "--no-music", "--mute"},
        {"--profile-frames", "36001", "--profile-warmup", "-5", "--money", "99999999999999999999"},
        {"--simulate-ms", "60000", "--anim-ms", "1e-3", "--damage", "inf", "--step", "7", "--fire"},
        {"--player", "nan", "1e40", "--walkdir", "-inf", "0x1p3"},
        {"--load-save", "slot1.kvs", "--write-save", "out.kvs", "--save-file", "s.kvs", "--shot", "a.ppm"},
        {"--options-file", "options.cfg", "--controller-map", "pad.txt", "--map", "--inventory", "--pause"},
        {"--volume", "1.0001"},
        {"--music-track", "1"},
        {"--anim-ms", "60000.5"},
        {"--fps", "61"},
        {"--menu", "other"},
        {"--player", "1"},
        {"--unknown"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        // The separators are part of the stored bytes, so an option and its value stay two
        // arguments, and a value such as "-1" needs no quoting.
        s.add("line-" + std::to_string(i), argumentsOf(lines[i]));
    }
});

} // namespace
