#include "persist/save/save_checksum.h"

#include "content/fnv1a.h"

#include <gtest/gtest.h>

#include <zlib.h>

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

// A sum continued from any cut equals the sum of the whole: the background thread sums in pieces.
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

uint32_t zlibAdler(uint32_t adler, std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(adler32_z(adler, bytes.empty() ? reinterpret_cast<const Bytef*>("") : bytes.data(),
                                           bytes.size()));
}

// The Adler-32 must equal zlib's on every length: around the 16- and 64-byte blocks, the 5,552
// bytes after which zlib reduces its sums, and the 16 KiB runs after which the vector lanes fold;
// from the empty sum and from the largest reduced one; on random bytes and on all-0xff bytes,
// which drive every lane to its largest value. The sum of both in one pass must equal each alone.
TEST(SaveChecksum, Adler32EqualsZlibOnEveryLength) {
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size) {
        sizes.push_back(size);
    }
    for (const size_t edge : {5552u, 2 * 5552u, 16384u, 2 * 16384u, 3 * 16384u + 64}) {
        for (const int offset : {-65, -64, -63, -17, -16, -15, -1, 0, 1, 15, 16, 17, 63, 64, 65}) {
            sizes.push_back(edge + offset);
        }
    }
    sizes.push_back(1u << 20);
    std::mt19937 random(5);
    std::vector<uint8_t> noise(1u << 20);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> ones(1u << 20, 0xff);
    for (const std::vector<uint8_t>* bytes : {&std::as_const(noise), &ones}) {
        for (const uint32_t start : {1u, 0xfff0fff0u, 0x12345678u}) {
            for (const size_t size : sizes) {
                const std::span<const uint8_t> input = std::span<const uint8_t>(*bytes).first(size);
                const uint32_t expected = zlibAdler(start, input);
                ASSERT_EQ(continueAdler32(start, input), expected) << size << " bytes from " << start;
                uint64_t checksum = kFnv1a64Offset;
                uint32_t adler = start;
                continueBothSums(checksum, adler, input);
                ASSERT_EQ(adler, expected) << size << " bytes from " << start;
                ASSERT_EQ(checksum, fnv1a64(kFnv1a64Offset, input)) << size << " bytes";
            }
        }
    }
}

// Both sums continued from any cut, as the background thread continues them, equal the whole's.
TEST(SaveChecksum, BothSumsContinueAcrossAnyCut) {
    std::mt19937 random(13);
    std::vector<uint8_t> bytes(700);
    for (uint8_t& byte : bytes) {
        byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
    }
    const std::span<const uint8_t> all(bytes);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        uint64_t checksum = kFnv1a64Offset;
        uint32_t adler = 1;
        continueBothSums(checksum, adler, all.first(cut));
        continueBothSums(checksum, adler, all.subspan(cut));
        ASSERT_EQ(checksum, fnv1a64(kFnv1a64Offset, all)) << cut;
        ASSERT_EQ(adler, zlibAdler(1, all)) << cut;
    }
}

// The basis and one known vector: "a" under 64-bit FNV-1a.
TEST(SaveChecksum, KnownValues) {
    EXPECT_EQ(saveChecksum({}), 0xcbf29ce484222325ull);
    const uint8_t a[] = {'a'};
    EXPECT_EQ(saveChecksum(a), 0xaf63dc4c8601ec8cull);
    // Adler-32 of "a": a = 1 + 97, s = 0 + 98.
    EXPECT_EQ(continueAdler32(1, a), 0x00620062u);
}

} // namespace
} // namespace kavel
