#pragma once

// Small text helpers of the scene code.

#include <string>
#include <string_view>

namespace kavel {

inline std::string lowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace kavel
