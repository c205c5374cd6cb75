// Command lines of the benchmark: its usage's options, each argument ended by a 0 byte, and the
// step count at both sides of its range.

#include "fuzz/seeds.h"

#include <string>
#include <vector>

namespace {

kavel::fuzzseeds::Registration reg("bench_command_line", [](kavel::fuzzseeds::Sink& s) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--help"},
        {"--licenses"},
        {"--data", "sample-world/tree", "--no-wait", "--frames", "20", "--shot", "r.ppm"},
        {"--default-settings", "--output", "out", "--options-file", "options.cfg", "--controller-map", "pad"},
        {"--frames", "36000"},
        {"--frames", "36001"},
        {"--frames", " +1"},
        {"--frames", "0"},
        {"--frames", "99999999999999999999"},
        {"--frames"},
        {"--other"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<uint8_t> bytes;
        for (const std::string& arg : lines[i]) {
            bytes.insert(bytes.end(), arg.begin(), arg.end());
            bytes.push_back(0);
        }
        s.add("line-" + std::to_string(i), bytes);
    }
});

} // namespace
