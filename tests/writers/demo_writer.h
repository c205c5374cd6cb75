#pragma once

// The recorded demonstration file (CAVE/DEMO.3DR): a count and 20-byte input records.

#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

struct DemoRecordSpec {
    uint32_t time = 0; // milliseconds, never decreasing
    uint32_t flags = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t direction = 0; // 0..23
};

inline constexpr uint32_t kDemoFire = 0x2;
inline constexpr uint32_t kDemoForward = 0x4;
inline constexpr uint32_t kDemoReverse = 0x8;
inline constexpr uint32_t kDemoTurnLeft = 0x40;
inline constexpr uint32_t kDemoTurnRight = 0x80;
inline constexpr uint32_t kDemoEnd = 0x8000;
inline constexpr uint32_t demoWeaponFlag(unsigned slot) {
    return 0x10000u << slot;
}

std::vector<uint8_t> writeDemoFile(std::span<const DemoRecordSpec> records);

} // namespace kavel
