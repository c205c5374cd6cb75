// What decoding a save holds at its peak, counted through this program's operator new as the
// allocator spends it (heap_counting.h), the file's own bytes included. The saves are the shapes
// whose decoded form costs the most against their bytes (writers/save_shapes.h), all statements:
// at 16 MB each decodes within twice its plain bytes plus 64 MB, at 32 MB (more than three times
// its bytes for short strings) within the 1.5 GB ceiling, which is the decode's only bound. (Worlds
// of many fixed-size records or statements: token_limit_round_trip_test.)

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

TEST(SaveDecodeMemory, HostileShapesDecodeWithinTheirFigures) {
    struct Case {
        Shape shape;
        uint64_t megabytes;
        bool withinTwice; // else within the ceiling
    };
    const std::vector<Case> cases = {
        {Shape::kOneByteStrings, 16, true},    {Shape::kOneByteStrings, 32, false},
        {Shape::kShortStrings, 16, true},      {Shape::kShortStrings, 32, false},
        {Shape::kDeepNodes, 16, true},         {Shape::kDeepNodes, 32, false},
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
        EXPECT_LE(result.peak, c.withinTwice ? decodeBound(plain) : kSaveDecodeCeiling)
            << "plain " << plain << ", file " << file.size();
        ASSERT_TRUE(result.decoded) << result.error;
        EXPECT_EQ(statementCount(*result.save),
                  std::max<uint64_t>(c.megabytes * kMegabyte / save_shapes::statementBytes(c.shape, depth), 1));
    }
}

// A save of statements that build more than three times their bytes loads within the ceiling, so
// the writer writes it as it was. (The largest legal saves, written and loaded within the ceiling:
// token_limit_round_trip_test; the writer's load check against the decode's own charges:
// save_decode_charge_test.)
TEST(SaveDecodeMemory, ASaveThatLoadsIsWrittenAsItWas) {
    const int depth = save_shapes::deepestSavableNesting();
    for (const uint64_t megabytes : {uint64_t{16}, uint64_t{32}}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of short strings");
        const SaveData save = save_shapes::shapedSave(Shape::kShortStrings, megabytes * kMegabyte, depth);
        std::vector<uint8_t> plain;
        std::string error;
        ASSERT_TRUE(encodeSave(save, plain, error)) << error;
        SaveData back;
        ASSERT_TRUE(decodeSave(plain, back, error)) << error;
        std::vector<uint8_t> written;
        ASSERT_TRUE(encodeAndPackSave(save, written, error)) << error;
        std::vector<uint8_t> packed = plain;
        ASSERT_TRUE(packSave(packed, error)) << error;
        EXPECT_EQ(written, packed);
    }
}

} // namespace
} // namespace kavel
