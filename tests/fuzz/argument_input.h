#pragma once

// The command-line targets' input: the arguments after the program's name, each ended by a 0 byte
// (the last one may end with the input instead).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzzArguments(const char* program, const uint8_t* data, size_t size) {
    std::vector<std::string> args = {program};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) {
        args.push_back(current);
    }
    return args;
}
