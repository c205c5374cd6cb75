/*
 * Turns names and properties from the content into what the game audio looks up and plays with:
 * path keys blind to letter case and slash direction, channel masks and range-checked integers.
 * Only the letters A to Z are folded, so keys do not depend on the locale.
 */
#include "audio/game/game_audio.h"

#include "content/property_readers.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include <SDL.h>

namespace kavel {

uint64_t sdlAudioTicks() {
    return SDL_GetTicks64();
}

namespace {

char pathByte(char c) {
    if (c == '\\') {
        return '/';
    }
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Orders two paths as their normalized forms would be ordered, without building strings: "A\b.wav"
// and "a/B.wav" are equal. A path that is a prefix of another comes first.
bool SoundPathLess::operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(pathByte(a[i]));
        const auto y = static_cast<unsigned char>(pathByte(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string normalizeSoundPath(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return toLower(std::move(path));
}

// A bare name goes to the common folder, so "Fade.wav" gives "common/data/sound/fade.wav"; a name
// with any slash is taken as a full path.
std::string soundPathFor(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        return normalizeSoundPath(name);
    }
    return "common/data/sound/" + toLower(name);
}

int64_t toInt64OrZero(double value) {
    // 2^63 is exact in double; anything at or past it (or below -2^63) does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return 0;
    }
    return static_cast<int64_t>(value);
}

// Channels count from 1, and channel n is bit n - 1: the range 2 to 4 gives 14. Values that are
// not numbers are skipped, and fewer than two numbers give the fallback. A reversed range gives 0,
// no channel at all.
uint32_t sampleChannelMask(const TextNodeList& properties, uint32_t fallback) {
    const TextNode* node = findLastNode(properties, "Sample-channel-range");
    if (node == nullptr) {
        return fallback;
    }
    std::vector<long> numbers;
    for (const std::string& value : node->values) {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(value.c_str(), &end, 10);
        if (end != value.c_str()) {
            numbers.push_back(number);
        }
    }
    if (numbers.size() < 2) {
        return fallback;
    }
    const long lo = std::max(numbers[0], 1L);
    const long hi = std::min(numbers[1], 16L);
    if (lo > hi) {
        return 0;
    }
    uint32_t mask = 0;
    for (long channel = lo; channel <= hi; ++channel) {
        mask |= 1u << (channel - 1);
    }
    return mask;
}

} // namespace kavel
