#include "content/lzss.h"
#include "writers/chunk_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kavel {
namespace {

std::vector<uint8_t> decode(const std::vector<uint8_t>& input, size_t unpacked) {
    return decodeLzss(input.data(), input.size(), unpacked);
}

TEST(Lzss, UnpackedSizeZeroReadsNothing) {
    EXPECT_TRUE(decodeLzss(nullptr, 0, 0).empty());
    EXPECT_TRUE(decode({0xFF, 'a', 'b'}, 0).empty());
}

TEST(Lzss, MatchAtStartCopiesInitialSpaces) {
    // Position 0xFEE, length 3: three bytes of the space-filled ring.
    EXPECT_EQ(decode({0x00, 0xEE, 0xF0}, 3), (std::vector<uint8_t>{' ', ' ', ' '}));
}

TEST(Lzss, LiteralsStopAtUnpackedSize) {
    std::vector<uint8_t> input{0xFF, 'w', 'x', 'y', 'z'};
    EXPECT_EQ(decode(input, 4), (std::vector<uint8_t>{'w', 'x', 'y', 'z'}));
    EXPECT_EQ(decode(input, 2), (std::vector<uint8_t>{'w', 'x'}));
}

TEST(Lzss, OverlappingMatchRepeatsBytes) {
    // 'a' lands at ring 0xFEE; a match at 0xFEE of length 18 reads what it writes: 18 more 'a'.
    std::vector<uint8_t> out = decode({0x01, 'a', 0xEE, 0xFF}, 19);
    EXPECT_EQ(out, std::vector<uint8_t>(19, 'a'));
}

TEST(Lzss, MatchWrappingTheRingEnd) {
    // Literals at 0xFEE..0xFFF (18 bytes) then 0x000; a match at 0xFFE of length 4 wraps past
    // 0xFFF and then reads 0x001, which its own first byte has just overwritten.
    std::vector<uint8_t> input;
    std::string text = "ABCDEFGHIJKLMNOPQRS"; // 19 literals: the last at ring 0x000
    for (size_t group = 0; group < 3; ++group) {
        size_t first = group * 8;
        size_t n = std::min<size_t>(8, text.size() - first);
        input.push_back(static_cast<uint8_t>((1u << n) - 1));
        input.insert(input.end(), text.begin() + first, text.begin() + first + n);
    }
    // Three literals were in the last group; the match is its fourth item (flag bit clear).
    input.push_back(0xFE);
    input.push_back(0xF1); // position 0xFFE, length 4
    std::vector<uint8_t> out = decode(input, 23);
    EXPECT_EQ(std::string(out.begin(), out.end()), text + "QRSQ");
}

TEST(Lzss, ShortInputGivesShortOutput) {
    // Input ends inside a match and after a flag byte.
    EXPECT_EQ(decode({0xFF, 'a', 'b'}, 10).size(), 2u);
    EXPECT_EQ(decode({0x00, 0xEE}, 10).size(), 0u);
    EXPECT_EQ(decode({0x00, 0xEE, 0xF0, 0x00}, 10).size(), 3u);
    EXPECT_EQ(decode({0x00}, 10).size(), 0u);
}

TEST(Lzss, HugeClaimedSizeIsNotReserved) {
    // The most 4 input bytes can make is 18 bytes; a 4 GiB claim must not be reserved or produced.
    std::vector<uint8_t> out = decode({0x00, 0xEE, 0xFF, 0x00}, SIZE_MAX);
    EXPECT_EQ(out.size(), 18u);
    EXPECT_LE(out.capacity(), 4u * 9u);
}

TEST(Lzss, OutputNeverExceedsTheCapWhateverTheClaim) {
    // Enough 18-byte matches for more than the cap; the claim is larger still.
    const size_t groups = kLzssMaxOutput / (8 * 18) + 2;
    std::vector<uint8_t> input;
    input.reserve(groups * 17);
    for (size_t g = 0; g < groups; ++g) {
        input.push_back(0x00);
        for (int m = 0; m < 8; ++m) {
            input.push_back(0xEE);
            input.push_back(0xFF);
        }
    }
    std::vector<uint8_t> out = decode(input, kLzssMaxOutput + 4096);
    EXPECT_EQ(out.size(), kLzssMaxOutput);
    EXPECT_LE(out.capacity(), kLzssMaxOutput);
}

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed, int alphabet) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
    }
    return bytes;
}

// The decoding rules step by step, with a real ring: the reference for the fast decoder.
std::vector<uint8_t> referenceDecode(const std::vector<uint8_t>& input, size_t unpacked) {
    std::vector<uint8_t> ring(4096, ' ');
    std::vector<uint8_t> out;
    size_t r = 0xFEE;
    size_t in = 0;
    unsigned flags = 0;
    int bits = 0;
    while (out.size() < unpacked) {
        if (bits == 0) {
            if (in >= input.size()) {
                break;
            }
            flags = input[in++];
            bits = 8;
        }
        bool literal = flags & 1u;
        flags >>= 1;
        --bits;
        if (literal) {
            if (in >= input.size()) {
                break;
            }
            out.push_back(input[in]);
            ring[r] = input[in++];
            r = (r + 1) % 4096;
            continue;
        }
        if (input.size() - in < 2) {
            break;
        }
        size_t position = input[in] + (input[in + 1] >> 4) * 256;
        size_t length = (input[in + 1] & 0xF) + 3;
        in += 2;
        for (size_t k = 0; k < length && out.size() < unpacked; ++k) {
            uint8_t b = ring[(position + k) % 4096];
            out.push_back(b);
            ring[r] = b;
            r = (r + 1) % 4096;
        }
    }
    return out;
}

TEST(Lzss, MatchesTheStepByStepRules) {
    // Random inputs mostly of matches reach every ring distance, the initial spaces, overlaps and
    // cut-off ends, both in whole groups and in the checked tail.
    std::mt19937 rng(42);
    for (int trial = 0; trial < 300; ++trial) {
        size_t size = rng() % 3000;
        std::vector<uint8_t> input(size);
        for (size_t i = 0; i < size; ++i) {
            input[i] = static_cast<uint8_t>(rng());
            if (i % 17 == 0) {
                input[i] &= static_cast<uint8_t>(rng()); // fewer literals
            }
        }
        size_t unpacked = trial % 3 == 0 ? rng() % 20000 : SIZE_MAX / 2;
        ASSERT_EQ(decode(input, unpacked), referenceDecode(input, unpacked)) << "trial " << trial;
    }
}

TEST(Lzss, EncoderRoundTrips) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> text;
    for (int i = 0; i < 2000; ++i) {
        std::string line = "frame " + std::to_string(i % 37) + " of the gate animation\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    std::vector<uint8_t> spaces(5000, ' ');
    std::vector<uint8_t> mixed = randomBytes(70000, 7, 4);
    std::vector<Case> cases{
        {"empty", {}},
        {"one byte", {'q'}},
        {"random", randomBytes(50000, 1, 256)},
        {"small alphabet", mixed},
        {"run", std::vector<uint8_t>(100000, 0x5A)},
        {"leading spaces", spaces},
        {"text", text},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed = encodeLzss(c.bytes);
        EXPECT_EQ(decode(packed, c.bytes.size()), c.bytes) << c.name;
    }
}

TEST(Lzss, EncoderCompressesRunsWithOverlappingMatches) {
    // One literal then overlapping 18-byte matches: 2 bytes per 18 output bytes plus flags.
    std::vector<uint8_t> run(18 * 1000 + 1, 0x5A);
    std::vector<uint8_t> packed = encodeLzss(run);
    EXPECT_LT(packed.size(), run.size() / 8);
    // A run of spaces matches the initial ring from the first byte.
    std::vector<uint8_t> spaces(18, ' ');
    EXPECT_EQ(encodeLzss(spaces).size(), 3u);
}

} // namespace
} // namespace kavel
