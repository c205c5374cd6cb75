#pragma once

// The original score table kv.sco: 20 records of 72 bytes, best first, no header.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kScoreRows = 20;
inline constexpr size_t kScoreRecordBytes = 72;
inline constexpr size_t kScoreNameBytes = 20;

struct ScoreRowSpec {
    // spare0, spare1, tower, level, killed, money, hitPercent, shots, hours, minutes, seconds, spare2, spare3
    std::array<uint32_t, 13> numbers{};
    std::string name; // at most 19 bytes are written
};

std::vector<uint8_t> writeScoreFile(const std::array<ScoreRowSpec, kScoreRows>& rows);

} // namespace kavel
