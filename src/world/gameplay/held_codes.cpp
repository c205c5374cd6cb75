#include "world/gameplay/held_codes.h"

#include <algorithm>
#include <cstddef>

namespace kavel {

namespace {

// Parts 1..64 are marked in one word; a code of more parts is searched for part by part.
constexpr int32_t kPartsInWord = 64;

bool holdsPart(std::span<const HeldClassEntry> entries, int32_t codeId, int32_t partId) {
    return std::any_of(entries.begin(), entries.end(), [&](const HeldClassEntry& entry) {
        return entry.isCode && entry.id == codeId && entry.codePartId == partId;
    });
}

// Runs every tick for each gate and lift near a holder: one pass, nothing allocated.
bool judgeCode(std::span<const HeldClassEntry> entries, int32_t codeId, bool keyCompletes) {
    int32_t partCount = 0;
    size_t counted = 0;
    bool hasFirstPart = false;
    uint64_t seen = 0;
    for (const HeldClassEntry& entry : entries) {
        if (entry.id != codeId) {
            continue;
        }
        if (!entry.isCode) {
            if (keyCompletes) {
                return true;
            }
            continue;
        }
        if (counted > 0 && entry.codePartCount != partCount) {
            return false;
        }
        partCount = entry.codePartCount;
        ++counted;
        hasFirstPart = hasFirstPart || entry.codePartId == 1;
        if (entry.codePartId >= 1 && entry.codePartId <= kPartsInWord) {
            seen |= uint64_t{1} << (entry.codePartId - 1);
        }
    }
    if (partCount <= 0 || !hasFirstPart) {
        return false;
    }
    const auto parts = static_cast<size_t>(partCount);
    if (counted == parts) {
        return true;
    }
    // Fewer entries than parts cannot hold them all; this also bounds the search below by the
    // entries held, whatever count the content gives.
    if (counted < parts) {
        return false;
    }
    if (partCount <= kPartsInWord) {
        const uint64_t all = partCount == kPartsInWord ? ~uint64_t{0} : (uint64_t{1} << partCount) - 1;
        return (seen & all) == all;
    }
    for (int32_t part = 2; part <= partCount; ++part) {
        if (!holdsPart(entries, codeId, part)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool holdsCompleteCode(std::span<const HeldClassEntry> entries, int32_t codeId) {
    return codeId == 0 || judgeCode(entries, codeId, true);
}

bool holdsCompleteCodeParts(std::span<const HeldClassEntry> entries, int32_t codeId) {
    return judgeCode(entries, codeId, false);
}

void eraseHeldClassEntry(std::vector<HeldClassEntry>& entries, int32_t id) {
    std::erase_if(entries, [id](const HeldClassEntry& entry) { return entry.id == id; });
}

} // namespace kavel
