#include <gtest/gtest.h>

#include <vector>

#include "world/gameplay/held_codes.h"

namespace kavel {
namespace {

HeldClassEntry part(int32_t id, int32_t partId, int32_t count) {
    HeldClassEntry entry;
    entry.id = id;
    entry.isCode = true;
    entry.codePartId = partId;
    entry.codePartCount = count;
    return entry;
}

HeldClassEntry key(int32_t id) {
    HeldClassEntry entry;
    entry.id = id;
    return entry;
}

TEST(HeldCodes, CompleteCodes) {
    const struct {
        std::vector<HeldClassEntry> entries;
        int32_t id;
        bool complete;
    } cases[] = {
        {{part(7, 1, 2), part(7, 2, 2)}, 7, true},
        {{part(7, 2, 3), part(7, 3, 3)}, 7, false},
        {{part(7, 2, 2), part(7, 3, 2)}, 7, false}, // part 1 missing
        {{part(7, 1, 2), part(7, 2, 3)}, 7, false}, // counts differ
        {{part(7, 1, 2), part(8, 2, 2)}, 7, false},
        {{part(7, 1, 1)}, 7, true},
        {{key(7)}, 7, true},
        {{}, 0, true},
        {{}, 7, false},
        {{part(7, 1, 0)}, 7, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdsCompleteCode(c.entries, c.id), c.complete) << c.entries.size();
    }
}

TEST(HeldCodes, EraseKeepsTheOrder) {
    std::vector<HeldClassEntry> entries{key(1), part(2, 1, 2), key(3), part(2, 2, 2)};
    eraseHeldClassEntry(entries, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].id, 3);
}

} // namespace
} // namespace kavel
