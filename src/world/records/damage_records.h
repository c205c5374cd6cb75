#pragma once

// A queued hit, and the spiral on which a destroyed actor's drops land.

#include <cstdint>
#include <optional>

namespace kavel {

struct DamageEvent {
    uint64_t target = 0;
    float amount = 0.0f;
    std::optional<uint64_t> attacker; // the actor the damage is credited to
    bool direct = false;              // a direct hit rather than area damage
    bool announce = false;            // a kill by the player may cheer
    bool operator==(const DamageEvent&) const = default;
};

// Offsets of successive drops: (0, 0), (-32, 0), (32, 0), (0, -10), (-42, -10), (42, -10), (0, 10),
// (-52, 10), (52, 10), (-62, 0), ... widening by 10 every three drops.
struct DropSpiral {
    bool started = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t reach = 32;
    int32_t left = -32;

    // Moves to the offset of the next drop.
    void advance() {
        if (started) {
            if (x == 0) {
                x = left;
            } else if (x < 0) {
                x = -x;
            } else {
                reach += 10;
                left -= 10;
                x = 0;
                if (y == 0) {
                    y = -10;
                } else if (y < 0) {
                    y = -y;
                } else {
                    y = 0;
                    x = left;
                }
            }
        }
        started = true;
    }
};

} // namespace kavel
