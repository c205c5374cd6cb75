// What decoding a save holds at its peak, counted through this program's operator new as the
// allocator spends it (heap_counting.h), the file's own bytes included: strings and statements
// at most twice the plain bytes plus 64 MB. The saves are the shapes whose decoded form costs the
// most against their bytes (writers/save_shapes.h), all statements, each at a size well inside the
// bound, which must decode, and at one where decoding it naively would pass the bound, which must
// keep it, decoded or refused. (Worlds of many fixed-size records: token_limit_round_trip_test.)

#include "heap_counting.h"
#include "persist/save/save_container.h"
#include "writers/save_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using save_shapes::Shape;

constexpr uint64_t kMegabyte = 1'000'000;

uint64_t decodeBound(uint64_t plainBytes) {
    return 2 * plainBytes + 64 * kMegabyte;
}

struct Decoded {
    bool decoded = false;
    std::string error;
    uint64_t peak = 0;
    std::unique_ptr<SaveData> save;
};

Decoded decodeCounted(const std::vector<uint8_t>& file) {
    Decoded result;
    result.save = std::make_unique<SaveData>();
    result.save->currentLevel = "untouched";
    const uint64_t before = heap_counting::restartPeak();
    result.decoded = decodeSave(file, *result.save, result.error);
    result.peak = heap_counting::peak() - before + heap_counting::blockBytes(file.size());
    return result;
}

uint64_t statementCount(const SaveData& save) {
    uint64_t count = 0;
    for (const ContentObject& object : save.levels.at(save_shapes::kLevel).world.objects) {
        count += object.properties != nullptr ? object.properties->size() : 0;
    }
    return count;
}

TEST(SaveDecodeMemory, HostileShapesDecodeWithinTwiceTheirPlainBytes) {
    struct Case {
        Shape shape;
        uint64_t megabytes;
        bool mustDecode;
    };
    const std::vector<Case> cases = {
        {Shape::kOneByteStrings, 4, true},     {Shape::kOneByteStrings, 32, false},
        {Shape::kShortStrings, 4, true},       {Shape::kShortStrings, 32, false},
        {Shape::kDeepNodes, 4, true},          {Shape::kDeepNodes, 32, false},
        {Shape::kLongRandomStrings, 16, true},
    };
    const int depth = save_shapes::deepestSavableNesting();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(save_shapes::shapeName(c.shape)) + " " + std::to_string(c.megabytes) + " MB");
        std::vector<uint8_t> file;
        uint64_t plain = 0;
        std::string error;
        ASSERT_TRUE(save_shapes::shapedFile(c.shape, c.megabytes * kMegabyte, depth, file, plain, error)) << error;
        const Decoded result = decodeCounted(file);
        EXPECT_LE(result.peak, decodeBound(plain)) << "plain " << plain << ", file " << file.size();
        if (c.mustDecode) {
            EXPECT_TRUE(result.decoded) << result.error;
        }
        if (result.decoded) {
            EXPECT_EQ(statementCount(*result.save),
                      std::max<uint64_t>(c.megabytes * kMegabyte / save_shapes::statementBytes(c.shape, depth), 1));
        } else {
            // Refused: a message, and the caller's save as it was.
            EXPECT_FALSE(result.error.empty());
            EXPECT_EQ(result.save->currentLevel, "untouched");
            EXPECT_TRUE(result.save->levels.empty());
        }
    }
}

// The writer reads back what it would write, as a load reads it: a save that could not be loaded
// again is refused with a message and nothing is written; one that loads is written as it was.
TEST(SaveDecodeMemory, ASaveThatWouldNotLoadIsNotWritten) {
    const int depth = save_shapes::deepestSavableNesting();
    for (const uint64_t megabytes : {uint64_t{16}, uint64_t{32}}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of short strings");
        const SaveData save = save_shapes::shapedSave(Shape::kShortStrings, megabytes * kMegabyte, depth);
        std::vector<uint8_t> plain;
        std::string error;
        ASSERT_TRUE(encodeSave(save, plain, error)) << error;
        SaveData back;
        const bool loads = decodeSave(plain, back, error);
        // Short strings build about three times their bytes: 32 MB of them pass the limit.
        EXPECT_EQ(loads, megabytes == 16) << error;
        std::vector<uint8_t> written = {1, 2, 3};
        EXPECT_EQ(encodeAndPackSave(save, written, error), loads);
        if (loads) {
            std::vector<uint8_t> packed = plain;
            ASSERT_TRUE(packSave(packed, error)) << error;
            EXPECT_EQ(written, packed);
        } else {
            EXPECT_EQ(error, "Save exceeds load memory limit");
            EXPECT_EQ(written, (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

} // namespace
} // namespace kavel
