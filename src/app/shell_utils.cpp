/*
 * Stateless helpers for text and display modes: one brings paths into a single comparable form,
 * one checks that a text is a usable number, and one picks a display mode by its shape.
 */
#include "app/shell_utils.h"

#include "app/program/command_line.h"

#include <cmath>

namespace kavel {

std::string toUpperPath(std::string text) {
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool isNonNegativeNumber(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const char* end = nullptr;
    const float value = cLocaleFloat(text.c_str(), &end);
    if (end == text.c_str()) {
        return false;
    }
    const size_t used = static_cast<size_t>(end - text.c_str());
    // "1.5;" passes with 3 of 4 characters read, while "1.5;;" and "1.5x" fail.
    const bool whole = used == text.size() || (used + 1 == text.size() && text.back() == ';');
    return whole && std::isfinite(value) && value >= 0.0f;
}

std::span<const DisplayModeSize>::iterator nearestAspectMode(std::span<const DisplayModeSize> modes, float target) {
    auto best = modes.end();
    float bestDistance = 0.0f;
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        const float aspect = static_cast<float>(it->first) / static_cast<float>(it->second);
        const float distance = std::fabs(aspect - target);
        // The end iterator marks that nothing is chosen yet, so the first mode is taken whatever
        // its distance.
        if (best == modes.end() || distance < bestDistance) {
            best = it;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kavel
