#pragma once

// The input layout of the world_load target: a whole level as named files.
//   byte 0      options: bit 0 turns the enemy AI on; bits 1-2 choose the body bank served for
//               every bank the input does not hold (0 and 3: a bank of 30 sequences, 1: a bank of
//               one sequence, 2: a bank that does not decode)
//   byte 1      the checkpoint field that is overwritten before the restore
//   bytes 2-9   the value written into it, little-endian
//   then files, each: its path, a 0 byte, its length (4 bytes, little-endian) and its bytes; a
//   length past the end takes what is left.
// The first .3DO file names the level. Its .3DG map, and its .3DI and .3DX terrain pair, are read
// when present; a level without a map is a small empty one. Class files that are missing are the
// version line alone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavel::fuzzlevel {

inline constexpr size_t kHeaderBytes = 10;

struct Input {
    uint8_t options = 0;
    uint8_t editField = 0;
    uint64_t editValue = 0;
    std::map<std::string, std::vector<uint8_t>> files;
};

inline Input parseInput(const uint8_t* data, size_t size) {
    Input input;
    if (size < kHeaderBytes) {
        return input;
    }
    input.options = data[0];
    input.editField = data[1];
    for (size_t i = 0; i < 8; ++i) {
        input.editValue |= uint64_t{data[2 + i]} << (8 * i);
    }
    size_t at = kHeaderBytes;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0) {
            ++end;
        }
        std::string name(reinterpret_cast<const char*>(data + at), end - at);
        at = end + 1;
        if (at + 4 > size) {
            break;
        }
        uint32_t length = 0;
        for (size_t i = 0; i < 4; ++i) {
            length |= uint32_t{data[at + i]} << (8 * i);
        }
        at += 4;
        const size_t taken = std::min<size_t>(length, size - at);
        input.files.emplace(std::move(name), std::vector<uint8_t>(data + at, data + at + taken));
        at += taken;
    }
    return input;
}

inline std::vector<uint8_t> writeInput(const Input& input) {
    std::vector<uint8_t> out = {input.options, input.editField};
    for (size_t i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(input.editValue >> (8 * i)));
    }
    for (const auto& [name, bytes] : input.files) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        for (size_t i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(bytes.size() >> (8 * i)));
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// The level's map path, from the first object file; empty when the input holds none.
inline std::string levelPathOf(const Input& input) {
    for (const auto& [name, bytes] : input.files) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".3DO") == 0) {
            return name.substr(0, name.size() - 4) + ".3DG";
        }
    }
    return {};
}

} // namespace kavel::fuzzlevel
