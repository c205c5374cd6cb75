/*
 * Adapts common member shapes to the archive's generic transfers, so that a record's own transfer
 * need not repeat the element callback. The inline functions run in both directions: writing emits
 * the value, reading overwrites it. A member whose type has no stored form of its own, such as a
 * size_t or a value with a separate flag, goes through a local that has one, and reading copies
 * the result back.
 */
#pragma once

// Small stored shapes that many records share.

#include "persist/archive/stored_records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

inline void transferU64Vector(SaveArchive& archive, std::vector<uint64_t>& values) {
    // Three values take 32 bytes: the 8-byte count, then 8 bytes each.
    transferVector(archive, values, [](SaveArchive& a, uint64_t& v) { a.transferU64(v); });
}

inline void transferOptionalU64(SaveArchive& archive, std::optional<uint64_t>& value) {
    transferOptional(archive, value, [](SaveArchive& a, uint64_t& v) { a.transferU64(v); });
}

inline void transferOptionalUInt32(SaveArchive& archive, std::optional<uint32_t>& value) {
    transferOptional(archive, value, [](SaveArchive& a, uint32_t& v) { a.transferUInt32(v); });
}

// A signed member in a stored uint32: its bit pattern.
inline void transferOptionalUInt32Bits(SaveArchive& archive, std::optional<int32_t>& value) {
    transferOptional(archive, value, [](SaveArchive& a, int32_t& v) { a.transferUInt32Bits(v); });
}

inline void transferOptionalFloat(SaveArchive& archive, std::optional<float>& value) {
    // A present NaN or infinity fails the transfer in either direction; an absent value is not
    // checked.
    transferOptional(archive, value, [](SaveArchive& a, float& v) { a.transferFloat(v); });
}

inline void transferSize(SaveArchive& archive, size_t& value) {
    // transferU64 needs a uint64_t reference, which a size_t cannot be bound to on every platform.
    auto wide = static_cast<uint64_t>(value);
    archive.transferU64(wide);
    value = static_cast<size_t>(wide);
}

inline void transferOptionalSize(SaveArchive& archive, std::optional<size_t>& value) {
    transferOptional(archive, value, [](SaveArchive& a, size_t& v) { transferSize(a, v); });
}

inline void transferOptionalPosition(SaveArchive& archive, std::optional<ContentPosition>& value) {
    transferOptional(archive, value, transferPosition);
}

// A CREATE entry's trail: its step, then the previous spawn point (x, y while set) as an optional
// position.
inline void transferEntryTrail(SaveArchive& archive, float& step, float& x, float& y, bool& set) {
    archive.transferFloat(step);
    std::optional<ContentPosition> point;
    // An unset point stores just its presence byte, so whatever x and y hold is lost and they read
    // back as 0.
    if (set) {
        point = ContentPosition{x, y};
    }
    transferOptionalPosition(archive, point);
    // Writing must leave the members alone, or saving would zero the x and y of a live object
    // whose flag is off.
    if (archive.reading) {
        set = point.has_value();
        x = point ? point->x : 0.0f;
        y = point ? point->y : 0.0f;
    }
}

inline void transferPositions(SaveArchive& archive, std::vector<ContentPosition>& values) {
    transferVector(archive, values, transferPosition);
}

inline void transferNavPoints(SaveArchive& archive, std::vector<NativeNavPoint>& values) {
    transferVector(archive, values, transferNavPoint);
}

inline void transferOptionalNavigationSearch(SaveArchive& archive, std::optional<NavigationSearch>& search) {
    transferOptional(archive, search, [](SaveArchive& a, NavigationSearch& s) { transferNavigationSearch(a, s); });
}

// The mode block of a missile's guidance, stored as MissileSearchTarget (projectile.cpp).
void transferMissileSearchTarget(SaveArchive& archive, MissileGuidanceMode& mode, int32_t& scanTimer,
                                 int32_t& planTimer, int32_t& turnTimer, int32_t& heading,
                                 MissileTargetSample& sample);

// An optional member kept as a value and a "set" flag.
inline void transferFlaggedFloat(SaveArchive& archive, float& value, bool& set) {
    // With the flag off, a value of 3.5 is stored as the single byte 0 and reads back as 0; a
    // leftover non-finite value cannot fail the save either, as it never reaches transferFloat.
    std::optional<float> stored;
    if (set) {
        stored = value;
    }
    transferOptionalFloat(archive, stored);
    if (archive.reading) {
        set = stored.has_value();
        value = stored.value_or(0.0f);
    }
}

} // namespace kavel
