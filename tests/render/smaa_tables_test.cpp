#include "render/smaa_tables.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

struct Cell {
    uint8_t own;
    uint8_t other;
};

Cell areaCell(int e1, int e2, int d1, int d2)
{
    const std::vector<uint8_t>& table = smaaAreaTable();
    const size_t at = (static_cast<size_t>(e2 * kSmaaAreaBlock + d2) * kSmaaAreaWidth +
                       static_cast<size_t>(e1 * kSmaaAreaBlock + d1)) * 2;
    return {table[at], table[at + 1]};
}

int swapSides(int code)
{
    return code == 1 ? 2 : code == 2 ? 1 : code;
}

TEST(SmaaTables, SizesAndUnreadTexels)
{
    const std::vector<uint8_t>& area = smaaAreaTable();
    ASSERT_EQ(area.size(), 179200u);
    ASSERT_EQ(smaaSearchTable().size(), 1024u);
    for (int y = 0; y < kSmaaAreaHeight; ++y) {
        for (int x = 0; x < kSmaaAreaWidth; ++x) {
            const bool read = x < 4 * kSmaaAreaBlock && y < 4 * kSmaaAreaBlock && x % kSmaaAreaBlock <= kSmaaMaxDistance &&
                              y % kSmaaAreaBlock <= kSmaaMaxDistance;
            if (!read) {
                const size_t at = (static_cast<size_t>(y) * kSmaaAreaWidth + static_cast<size_t>(x)) * 2;
                ASSERT_EQ(area[at] | area[at + 1], 0) << x << "," << y;
            }
        }
    }
    for (size_t i = kSmaaSearchWidth; i < smaaSearchTable().size(); ++i)
        ASSERT_EQ(smaaSearchTable()[i], 0) << i;
}

TEST(SmaaTables, PatternsWithoutCrossingsMoveNothing)
{
    // No crossing, or crossings on both sides at both ends: no slope to follow.
    for (const auto& [e1, e2] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{3, 3}}) {
        for (int d1 = 0; d1 <= kSmaaMaxDistance; ++d1) {
            for (int d2 = 0; d2 <= kSmaaMaxDistance; ++d2) {
                const Cell cell = areaCell(e1, e2, d1, d2);
                ASSERT_EQ(cell.own | cell.other, 0) << e1 << e2 << " " << d1 << "," << d2;
            }
        }
    }
}

TEST(SmaaTables, AgreesWithMirrorImages)
{
    for (int e1 = 0; e1 < 4; ++e1) {
        for (int e2 = 0; e2 < 4; ++e2) {
            for (int d1 = 0; d1 <= kSmaaMaxDistance; ++d1) {
                for (int d2 = 0; d2 <= kSmaaMaxDistance; ++d2) {
                    const Cell cell = areaCell(e1, e2, d1, d2);
                    // Left-right mirror: the ends swap.
                    const Cell flipped = areaCell(e2, e1, d2, d1);
                    ASSERT_EQ(cell.own, flipped.own) << e1 << e2 << " " << d1 << "," << d2;
                    ASSERT_EQ(cell.other, flipped.other) << e1 << e2 << " " << d1 << "," << d2;
                    // Mirror across the edge: the crossings and the two sides swap.
                    const Cell across = areaCell(swapSides(e1), swapSides(e2), d1, d2);
                    ASSERT_EQ(cell.own, across.other) << e1 << e2 << " " << d1 << "," << d2;
                    ASSERT_EQ(cell.other, across.own) << e1 << e2 << " " << d1 << "," << d2;
                }
            }
        }
    }
}

TEST(SmaaTables, StaircaseStepCoverage)
{
    // A step of 8 pixels rising left to right: the line runs from -0.5 to +0.5 across the step,
    // so every pixel moves some coverage, the outer ones most; own side left, other side right.
    const float expectedOwn[8] = {0.4375f, 0.3125f, 0.1875f, 0.0625f, 0, 0, 0, 0};
    for (int d1 = 0; d1 < 8; ++d1) {
        const SmaaCoverage c = smaaAreaCoverage(1, 2, d1, 7 - d1);
        EXPECT_NEAR(c.ownSide, expectedOwn[d1], 1e-5f) << d1;
        EXPECT_NEAR(c.otherSide, expectedOwn[7 - d1], 1e-5f) << d1;
        EXPECT_GT(c.ownSide + c.otherSide, 0.0f);
    }
    // An L: only the half nearer the crossing moves.
    EXPECT_NEAR(smaaAreaCoverage(2, 0, 0, 3).otherSide, 0.5f * (1.0f - 0.25f), 1e-5f);
    EXPECT_EQ(smaaAreaCoverage(2, 0, 3, 0).otherSide, 0.0f);
    EXPECT_EQ(smaaAreaCoverage(2, 0, 3, 0).ownSide, 0.0f);
}

TEST(SmaaTables, SearchDecodesWeightedPairs)
{
    // 0.75 * near + 0.25 * far: how many of the two pixels continue the edge.
    const std::vector<uint8_t>& search = smaaSearchTable();
    const auto decode = [&](float value) { return search[static_cast<size_t>(value * 63.0f + 0.5f)]; };
    EXPECT_EQ(decode(0.0f), 0);
    EXPECT_EQ(decode(0.25f), 0);
    EXPECT_EQ(decode(0.75f), 128);
    EXPECT_EQ(decode(1.0f), 255);
}

} // namespace
} // namespace kavel
