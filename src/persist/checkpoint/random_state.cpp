#include "persist/checkpoint/random_state.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <locale>
#include <sstream>
#include <vector>

namespace kavel {

namespace {

constexpr size_t kWords = 624;
constexpr size_t kShift = 397;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;
constexpr uint32_t kMatrix = 0x9908B0DFu;

// The engine's own text, read in the classic locale: the library writes either the 624 words of
// the standard form or its twisted buffer followed by the buffer position.
std::vector<uint64_t> engineNumbers(const std::mt19937& engine) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << engine;
    std::istringstream in(out.str());
    in.imbue(std::locale::classic());
    std::vector<uint64_t> numbers;
    uint64_t value = 0;
    while (in >> value) {
        numbers.push_back(value);
    }
    return numbers;
}

// The buffer position a freshly read engine must stand at so that all of its words are spent.
bool engineWritesPosition() {
    static const bool writes = engineNumbers(std::mt19937{}).size() == kWords + 1;
    return writes;
}

} // namespace

std::string writeRandomState(const std::mt19937& engine) {
    const std::vector<uint64_t> numbers = engineNumbers(engine);
    std::array<uint32_t, kWords> window{};
    if (numbers.size() == kWords) {
        for (size_t i = 0; i < kWords; ++i) {
            window[i] = static_cast<uint32_t>(numbers[i]);
        }
    } else if (numbers.size() == kWords + 1 && numbers[kWords] <= kWords) {
        // A buffer twisted as a whole: with p words of it drawn, the latest state words are the
        // previous buffer's words p..623 and this buffer's words 0..p-1. The previous words are
        // recovered by running the twist backwards: each new word n[k] = x[k+397] ^ f(y) with
        // y = upper bit of x[k] | lower bits of x[k+1], and the top bit of f(y) tells y's low bit.
        const size_t drawn = static_cast<size_t>(numbers[kWords]);
        std::array<uint32_t, 2 * kWords> s{};
        for (size_t i = 0; i < kWords; ++i) {
            s[kWords + i] = static_cast<uint32_t>(numbers[i]);
        }
        if (drawn == kWords) {
            for (size_t i = 0; i < kWords; ++i) {
                window[i] = s[kWords + i];
            }
        } else {
            const auto untwist = [&s](size_t k) {
                const uint32_t z = s[k + kWords] ^ s[k + kShift];
                const bool odd = (z & kUpper) != 0;
                return ((odd ? z ^ kMatrix : z) << 1) | (odd ? 1u : 0u);
            };
            const size_t first = drawn == 0 ? 1 : drawn;
            for (size_t j = kWords - 1; j + 1 > first; --j) {
                const uint32_t upper = untwist(j) & kUpper;
                const uint32_t lower = untwist(j - 1) & kLower;
                s[j] = upper | lower;
            }
            if (drawn == 0) {
                // Not reachable through draws; only the top bit of that word shapes what follows.
                s[0] = untwist(0) & kUpper;
            }
            for (size_t i = 0; i < kWords; ++i) {
                window[i] = s[drawn + i];
            }
        }
    }
    std::string text;
    text.reserve(kWords * 11);
    char digits[16];
    for (size_t i = 0; i < kWords; ++i) {
        if (i != 0) {
            text.push_back(' ');
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, window[i]).ptr;
        text.append(digits, end);
    }
    return text;
}

bool readRandomState(std::string_view text, std::mt19937& engine) {
    std::array<uint32_t, kWords> words{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (size_t i = 0; i < kWords; ++i) {
        if (i != 0) {
            if (at == end || *at != ' ') {
                return false;
            }
            ++at;
        }
        if (at == end || *at < '0' || *at > '9') {
            return false;
        }
        uint64_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc{} || value > 0xFFFFFFFFu) {
            return false;
        }
        words[i] = static_cast<uint32_t>(value);
        at = next;
    }
    if (at != end) {
        return false;
    }
    std::ostringstream form;
    form.imbue(std::locale::classic());
    for (size_t i = 0; i < kWords; ++i) {
        form << (i != 0 ? " " : "") << words[i];
    }
    if (engineWritesPosition()) {
        form << ' ' << kWords;
    }
    std::istringstream in(form.str());
    in.imbue(std::locale::classic());
    std::mt19937 read;
    if (!(in >> read)) {
        return false;
    }
    engine = read;
    return true;
}

} // namespace kavel
