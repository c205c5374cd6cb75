#include "world/gameplay/held_codes.h"

#include <algorithm>

namespace kavel {

bool holdsCompleteCode(std::span<const HeldClassEntry> entries, int32_t codeId) {
    if (codeId == 0) {
        return true;
    }
    int32_t partCount = 0;
    int32_t counted = 0;
    bool hasFirstPart = false;
    for (const HeldClassEntry& entry : entries) {
        if (entry.id != codeId) {
            continue;
        }
        if (!entry.isCode) {
            return true;
        }
        if (counted > 0 && entry.codePartCount != partCount) {
            return false;
        }
        partCount = entry.codePartCount;
        ++counted;
        hasFirstPart = hasFirstPart || entry.codePartId == 1;
    }
    return partCount > 0 && counted == partCount && hasFirstPart;
}

void eraseHeldClassEntry(std::vector<HeldClassEntry>& entries, int32_t id) {
    std::erase_if(entries, [id](const HeldClassEntry& entry) { return entry.id == id; });
}

} // namespace kavel
