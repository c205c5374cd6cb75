#pragma once

// Generators: one entry per "generator" block of a body, and the shape of a body in the birth test.

#include <array>
#include <cstdint>

namespace kavel {

// Cycles waiting (timer = delay, not solid), birth phase (timer = duration, solid), product born.
struct GeneratorEntry {
    uint32_t product = 0; // class index
    bool productFound = false; // entries without it never act
    int32_t maxBirths = 0;     // negative: no limit
    int32_t birthCount = 0;    // successful births so far
    float birthDelayMs = 0.0f;
    float birthDurationMs = 0.0f;
    float timerMs = 0.0f; // left in the current phase
    bool stressable = false;
    bool birthPhase = false;
    bool stablePopulation = false; // destroyed products are born again
    bool operator==(const GeneratorEntry&) const = default;
};

inline constexpr int32_t kObstacleShapePoint = 1;
inline constexpr int32_t kObstacleShapeSmallPoint = 2;
inline constexpr int32_t kObstacleShapeSegment = 3;
inline constexpr int32_t kObstacleShapeBox = 4;
inline constexpr int32_t kObstacleShapeCentredSquare = 5;

// Lives only during a birth test. Coordinates are in navigation space.
struct ObstacleShape {
    int32_t kind = 0;
    float size = 0.0f; // half extent for a centred square
    std::array<std::array<float, 2>, 4> corners{}; // two used by a segment, four by a box
    float centreU = 0.0f;
    float centreV = 0.0f;
    float minU = 0.0f;
    float minV = 0.0f;
    float maxU = 0.0f;
    float maxV = 0.0f;

    // Moves the shape's centre to the navigation point of the world point (x, y), its corners with it.
    void moveTo(float x, float y);
};

} // namespace kavel
