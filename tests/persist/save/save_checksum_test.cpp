#include "persist/save/save_checksum.h"

#include "content/fnv1a.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <utility>
#include <vector>

namespace kavel {
namespace {

// The fast sum must equal the byte-by-byte FNV-1a on every length and pattern of zero bytes:
// lengths around the 64-byte blocks, zero runs across block edges, no zero at all, only zeros.
TEST(SaveChecksum, EqualsFnv1aOnEveryShape) {
    std::mt19937 random(7);
    for (const int zeroPercent : {0, 50, 90, 100}) {
        for (size_t size = 0; size <= 300; ++size) {
            std::vector<uint8_t> bytes(size);
            for (uint8_t& byte : bytes) {
                byte = static_cast<int>(random() % 100) < zeroPercent ? 0 : static_cast<uint8_t>(random() % 255 + 1);
            }
            ASSERT_EQ(saveChecksum(bytes), fnv1a64(kFnv1a64Offset, bytes)) << size << " bytes, " << zeroPercent << "% zero";
        }
    }
    std::vector<uint8_t> edges(64 * 5, 0);
    for (const size_t at : {0, 63, 64, 127, 191, 192, 319}) {
        edges[at] = static_cast<uint8_t>(at | 1);
        ASSERT_EQ(saveChecksum(edges), fnv1a64(kFnv1a64Offset, edges)) << at;
    }
    const std::vector<uint8_t> ones(1000, 0xff);
    EXPECT_EQ(saveChecksum(ones), fnv1a64(kFnv1a64Offset, ones));
}

// A sum continued from any cut equals the sum of the whole.
TEST(SaveChecksum, ContinuesAcrossAnyCut) {
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(700);
    for (uint8_t& byte : bytes) {
        byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
    }
    const uint64_t whole = fnv1a64(kFnv1a64Offset, bytes);
    const std::span<const uint8_t> all(bytes);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        ASSERT_EQ(continueSaveChecksum(saveChecksum(all.first(cut)), all.subspan(cut)), whole) << cut;
    }
}

// The basis and one known vector: "a" under 64-bit FNV-1a.
TEST(SaveChecksum, KnownValues) {
    EXPECT_EQ(saveChecksum({}), 0xcbf29ce484222325ull);
    const uint8_t a[] = {'a'};
    EXPECT_EQ(saveChecksum(a), 0xaf63dc4c8601ec8cull);
}

} // namespace
} // namespace kavel
