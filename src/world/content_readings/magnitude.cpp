/*
 * Reads a decimal count digit by digit and drops its sign, so "+-12" and "12" both give 12, while
 * "-+12" fails.
 */
#include "world/content_readings/magnitude.h"

#include <cstdint>

namespace kavel {

std::optional<int> parseMagnitude(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit accumulator far from overflow and the final
        // cast within int range.
        if (value > 2147483647) {
            return std::nullopt;
        }
    }
    (void)negative; // the sign is read but the magnitude is what counts
    return static_cast<int>(value);
}

} // namespace kavel
