/*
 * Looks classes up through a hash map that the lookup itself refills when it no longer matches the
 * vector passed in. Hashing and comparison fold case through one helper, so names that compare
 * equal also hash equal, as the map requires.
 */
#include "world/content_readings/class_name_index.h"

namespace kavel {

namespace {

unsigned char lowerAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace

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

const ContentClass* ClassNameIndex::find(const std::vector<ContentClass>& classes, std::string_view name) {
    // The vector is recognised by address and size alone, so class names must not change in place
    // once indexed.
    if (classesData != classes.data() || classCount != classes.size() || (!classes.empty() && byName.empty())) {
        byName.clear();
        // Forgetting the source before the refill keeps a throwing allocation from leaving a
        // half-filled map that passes as current.
        classesData = nullptr;
        classCount = 0;
        byName.reserve(classes.size());
        for (size_t i = 0; i < classes.size(); ++i) {
            // An equal name already present keeps its first index.
            byName.emplace(classes[i].name, static_cast<uint32_t>(i));
        }
        classesData = classes.data();
        classCount = classes.size();
    }
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : &classes[it->second];
}

} // namespace kavel
