/*
 * Converts between vectors and a compass of 24 directions, 15 degrees apart. Functions that work
 * on a plain vector count from +y toward +x, while directionFromVector first undoes the view
 * projection. Vectors without a usable direction mostly yield kNoCompassDirection, which callers
 * must test before doing arithmetic on it.
 */
#include "world/math/directions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace kavel {

namespace {

// 0.1 × sin of 0, 15, ..., 90 degrees.
constexpr float k0 = 0.0f;
constexpr float k1 = 0.025881904510252074f;
constexpr float k2 = 0.05f;
constexpr float k3 = 0.07071067811865475f;
constexpr float k4 = 0.08660254037844387f;
constexpr float k5 = 0.09659258262890684f;
constexpr float k6 = 0.1f;

// Entry d is 0.1 × (sin, cos) of d × 15 degrees, so 0 points to +y, 6 to +x, 12 to -y and 18 to
// -x. The order must match the converters below.
constexpr std::array<Vec2, 24> kDirectionSteps{{
    {k0, k6},   {k1, k5},   {k2, k4},   {k3, k3},   {k4, k2},   {k5, k1},
    {k6, k0},   {k5, -k1},  {k4, -k2},  {k3, -k3},  {k2, -k4},  {k1, -k5},
    {k0, -k6},  {-k1, -k5}, {-k2, -k4}, {-k3, -k3}, {-k4, -k2}, {-k5, -k1},
    {-k6, k0},  {-k5, k1},  {-k4, k2},  {-k3, k3},  {-k2, k4},  {-k1, k5},
}};

constexpr float kPiF = 3.1415927f;

// 2/√5, 1/√5, √5/4 and √5/2 as the single-precision values the frames use.
const float kViewA = std::bit_cast<float>(0x3F64F92Eu);
const float kViewB = std::bit_cast<float>(0x3EE4F92Eu);
const float kGridA = std::bit_cast<float>(0x3F0F1BBDu);
const float kGridB = std::bit_cast<float>(0x3F8F1BBDu);

bool finite2(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

} // namespace

int32_t reduceDirection(int32_t d) {
    // The remainder keeps the sign of d in C++, so -1 needs the correction to become 23.
    const int32_t r = d % kDirectionCount;
    return r < 0 ? r + kDirectionCount : r;
}

Vec2 directionVector(int32_t d) { return kDirectionSteps[static_cast<size_t>(reduceDirection(d))]; }

Vec2 projectToView(float a, float b) { return {(a - b) * kViewA, (a + b) * kViewB}; }

// Inverts projectToView because kViewA × kGridA and kViewB × kGridB are both one half: a is half
// of (a - b) + (a + b). Changing one constant requires changing its partner.
Vec2 unprojectFromView(float x, float y) { return {x * kGridA + y * kGridB, y * kGridB - x * kGridA}; }

int32_t directionFromVector(float x, float y) {
    if (!finite2(x, y) || (x == 0.0f && y == 0.0f)) {
        return kNoCompassDirection;
    }
    const Vec2 grid = unprojectFromView(x, y);
    // Huge vectors can overflow the frame conversion.
    if (!finite2(grid.x, grid.y)) {
        return kNoCompassDirection;
    }
    // Adding 0.5 before floor rounds to the nearest step. View vector (0, 1) becomes a grid vector
    // at 45 degrees, hence direction 3.
    const float m = std::floor((kPiF / 2.0f - std::atan2(grid.y, grid.x)) / (kPiF / 12.0f) + 0.5f);
    return reduceDirection(static_cast<int32_t>(m));
}

int32_t vectorDirection(Vec2 v) {
    if (!finite2(v.x, v.y) || (v.x == 0.0f && v.y == 0.0f)) {
        return kNoCompassDirection;
    }
    constexpr double kThreeHalfPi = 4.71238899230957;
    constexpr double kHalfPi = 1.5707963705062866;
    constexpr double kPiOver24 = 0.13089969754219055;
    constexpr double kTwelveOverPi = 3.819718599319458;
    const double x = v.x;
    const double y = v.y;
    // c is minus the angle from +y toward +x. The constants lie slightly above the exact values,
    // so a vector straight along +y does not come out positive.
    const double c = std::atan(y / x) - (x < 0.0 ? kThreeHalfPi : kHalfPi);
    if (c > 0.0) {
        return kNoCompassDirection;
    }
    // Taking off half a step before truncating rounds to the nearest: (1, 0) gives -6.5, so 6.
    // Angles just short of a full turn round to 24, which is direction 0 again.
    const int32_t direction = -static_cast<int32_t>(std::trunc((c - kPiOver24) * kTwelveOverPi));
    if (direction == kDirectionCount) {
        return 0;
    }
    return direction > 23 ? kNoCompassDirection : direction;
}

int32_t nearestDirectionByAngle(float x, float y) {
    if (!finite2(x, y) || (x == 0.0f && y == 0.0f)) {
        return kNoCompassDirection;
    }
    // Direction 0 lies at 135 degrees here, along (-1, 1), so (1, 0) gives 9 where
    // plainVectorDirection gives 6.
    const long r = std::lround((3.0f * kPiF / 4.0f - std::atan2(y, x)) / (kPiF / 12.0f));
    return reduceDirection(static_cast<int32_t>(r));
}

int32_t plainVectorDirection(Vec2 v) {
    constexpr double kPi = std::numbers::pi;
    double alpha = kPi / 2.0 - std::atan2(static_cast<double>(v.y), static_cast<double>(v.x));
    if (alpha < 0.0) {
        alpha += 2.0 * kPi;
    }
    // Stops NaN but not a zero vector, for which atan2 returns 0 and the result is 6;
    // withinQuarterTurn therefore rejects zeros itself.
    if (!std::isfinite(alpha)) {
        return kNoCompassDirection;
    }
    return reduceDirection(static_cast<int32_t>(std::floor(alpha * 12.0 / kPi + 0.5)));
}

Vec2 unitVector(Vec2 v) {
    if (!finite2(v.x, v.y)) {
        return {};
    }
    const float length = std::hypot(v.x, v.y);
    // Vectors no longer than 1e-8 become (0, 0), so callers must expect a result without unit
    // length.
    if (!std::isfinite(length) || !(length > 1e-8f)) {
        return {};
    }
    return {v.x / length, v.y / length};
}

bool withinQuarterTurn(Vec2 a, Vec2 b) {
    if (!finite2(a.x, a.y) || !finite2(b.x, b.y) || (a.x == 0.0f && a.y == 0.0f) ||
        (b.x == 0.0f && b.y == 0.0f)) {
        return false;
    }
    int32_t d = plainVectorDirection(a) - plainVectorDirection(b);
    d = d < 0 ? -d : d;
    // Both directions are rounded, so six steps can cover a true angle somewhat over 90 degrees.
    return std::min(d, kDirectionCount - d) < 7;
}

} // namespace kavel
