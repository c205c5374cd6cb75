#pragma once

// The world's lookup of a class by name, ASCII case ignored, for the hot paths of the world and the AI.

#include "content/content_model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavel {

// 32-bit FNV-1a (basis 0x811C9DC5, prime 16777619) over the lower-cased bytes.
uint32_t classNameHash(std::string_view name);

struct ClassNameHasher {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return classNameHash(name); }
};

struct ClassNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct ClassNameIndex {
    std::unordered_map<std::string, uint32_t, ClassNameHasher, ClassNameEqual> byName; // name to class index
    // The class vector the index was built from.
    const ContentClass* classesData = nullptr;
    size_t classCount = 0;

    ClassNameIndex() {
        byName.max_load_factor(1.0f);
        byName.rehash(8);
    }

    // The first class of that name, ASCII case ignored, or null. Rebuilds the index first when it
    // was built from another class vector (or a vector of another size).
    const ContentClass* find(const std::vector<ContentClass>& classes, std::string_view name);
};

} // namespace kavel
