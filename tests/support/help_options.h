#pragma once

// The check every program's help passes: it explains each option the program accepts on a line of
// its own ("  --name[, -x] [values]  explanation"), and no other option.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavel::test {

inline void expectHelpExplainsExactly(const std::string& help, std::vector<std::string> accepted) {
    std::vector<std::string> explained;
    size_t start = 0;
    for (size_t end = help.find('\n'); end != std::string::npos; start = end + 1, end = help.find('\n', start)) {
        const std::string line = help.substr(start, end - start);
        EXPECT_LE(line.size(), 120u) << line;
        if (!line.starts_with("  --")) {
            continue;
        }
        const size_t nameEnd = line.find_first_of(" ,", 2);
        explained.push_back(line.substr(2, nameEnd - 2));
        // Two spaces or more part the option and its values from an explanation of a few words.
        const size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        EXPECT_GE(line.size() - line.find_first_not_of(' ', gap), 8u) << line;
    }
    std::sort(explained.begin(), explained.end());
    std::sort(accepted.begin(), accepted.end());
    EXPECT_EQ(explained, accepted);
}

} // namespace kavel::test
