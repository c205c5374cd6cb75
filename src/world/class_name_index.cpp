/*
 * Hash and equality fold ASCII letters the same way, so names that differ only in case count as
 * one key; changing the fold in one alone would break lookups.
 */
#include "world/class_name_index.h"

namespace kavel {

namespace {

unsigned char lowerAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace

// 32-bit FNV-1a over the folded bytes; the unsigned multiplication wraps.
uint32_t classNameHash(std::string_view name) {
    uint32_t hash = 0x811C9DC5u;
    for (const char c : name) {
        hash ^= lowerAscii(c);
        hash *= 16777619u;
    }
    return hash;
}

bool ClassNameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace kavel
