// Which placed object a held item is: an object is its level and its index there, and one level's
// path may be written with any case and either slash.

#include "world/infrastructure/actor_pool.h"
#include "world/records/held_class_entry.h"
#include "world/records/held_item.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kavel {
namespace {

TEST(HeldItem, IsTheSameObjectAsACarriedItemOfItsLevelAndIndexHoweverThePathIsWritten) {
    HeldItem item;
    item.levelPath = "UNDERGROUND/T2U1.3DG";
    item.object.index = 9;
    struct Row {
        const char* levelPath;
        uint32_t index;
        bool same;
    };
    for (const Row& row : {Row{"UNDERGROUND/T2U1.3DG", 9, true}, Row{"underground/t2u1.3dg", 9, true},
                           Row{"Underground\\T2u1.3DG", 9, true}, Row{"UNDERGROUND/T2U2.3DG", 9, false},
                           Row{"UNDERGROUND/T2U1.3DG", 10, false}}) {
        CarriedItem carried;
        carried.levelPath = row.levelPath;
        carried.object.index = row.index;
        EXPECT_EQ(item.isSameObject(carried), row.same) << row.levelPath << " #" << row.index;
    }
}

} // namespace
} // namespace kavel
