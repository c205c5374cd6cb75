/*
 * Converts between level pixels, navigation space and the 24 directions, and measures distance in
 * a metric that undoes the flattening of the 2:1 view. The weights 2.5 and 0.625 make the squared
 * length of a level difference equal to its squared length after toNavSpace, so the radius of
 * segmentCircleEntry is in navigation units. That function solves its quadratic in this metric,
 * and both oscillation functions take their number from one helper. Nothing here keeps state
 * between calls.
 */
#include "world/math/iso_geometry.h"

#include <array>
#include <cmath>

namespace kavel {

namespace {

// Half axes × cos and sin of 0, 15, ..., 90 degrees.
constexpr float a0 = 0.1264911f;
constexpr float a1 = 0.12218102028571316f;
constexpr float a2 = 0.10954450595263782f;
constexpr float a3 = 0.08944271456974569f;
constexpr float a4 = 0.06324555000000001f;
constexpr float a5 = 0.03273830571596746f;
constexpr float b0 = 0.0632456f;
constexpr float b1 = 0.061090558439147895f;
constexpr float b2 = 0.05477229627758909f;
constexpr float b3 = 0.04472139264021191f;
constexpr float b4 = 0.03162279999999999f;
constexpr float b5 = 0.016369165798935985f;

// Entry d lies at 135° − 15d° on the ellipse.
constexpr std::array<Vec2, 24> kIsoSteps{{
    {-a3, b3},  {-a4, b2},  {-a5, b1},  {0.0f, b0}, {a5, b1},   {a4, b2},
    {a3, b3},   {a2, b4},   {a1, b5},   {a0, 0.0f}, {a1, -b5},  {a2, -b4},
    {a3, -b3},  {a4, -b2},  {a5, -b1},  {0.0f, -b0}, {-a5, -b1}, {-a4, -b2},
    {-a3, -b3}, {-a2, -b4}, {-a1, -b5}, {-a0, 0.0f}, {-a1, b5},  {-a2, b4},
}};

// The product is cut toward zero, so both half waves round alike. Amplitude 1.5, time 400 and
// pulsation 100 give sin(4) × 15 = −11.35, cut to −11: the offset is −11 and the altitude 11.
double oscillationValue(float amplitude, float time, float pulsation) {
    if (!(amplitude >= 0.0f) || !(time >= 0.0f) || !(pulsation >= 0.0f) || !std::isfinite(amplitude) ||
        !std::isfinite(time) || !std::isfinite(pulsation)) {
        return 0.0;
    }
    const double angle = pulsation == 0.0f ? static_cast<double>(time) * 0.01
                                           : static_cast<double>(time) / static_cast<double>(pulsation);
    const double value = std::trunc(std::sin(angle) * static_cast<double>(amplitude) * 10.0);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// A level step of (64, 0) becomes (35.78, −35.78). Its squared length is 2 × 1280 = 2560, the same
// as 64² × 0.625 in isoDistanceSquared.
Vec2 toNavSpace(ContentPosition p) {
    constexpr double kNavScale = 35.7770881652832; // 16 × √5
    const double x = p.x;
    const double y = p.y;
    return {static_cast<float>((y / 32.0 + x / 64.0) * kNavScale),
            static_cast<float>((y / 32.0 - x / 64.0) * kNavScale)};
}

ContentPosition toLevelSpace(Vec2 n) {
    const double u = n.x;
    const double v = n.y;
    return {static_cast<float>((u - v) * 0.8944271802902222), static_cast<float>((u + v) * 0.4472135901451111)};
}

float isoDistanceSquared(ContentPosition a, ContentPosition b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dy * dy * 2.5f + dx * dx * 0.625f;
}

double isoLengthSquared(double dx, double dy) { return dy * dy * 2.5 + dx * dx * 0.625; }

std::optional<float> segmentCircleEntry(ContentPosition from, ContentPosition to, ContentPosition centre,
                                        float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        return std::nullopt;
    }
    const double dx = static_cast<double>(to.x) - from.x;
    const double dy = static_cast<double>(to.y) - from.y;
    const double sx = static_cast<double>(from.x) - centre.x;
    const double sy = static_cast<double>(from.y) - centre.y;
    const double r = radius;
    const double length = isoLengthSquared(dx, dy);
    // With these terms the circle is met where length·t² + 2h·t + m = 0. A negative h means the
    // segment starts out toward the centre, a positive m that it starts outside.
    const double h = 2.5 * sy * dy + 0.625 * sx * dx;
    const double m = isoLengthSquared(sx, sy) - r * r;
    // A segment of zero length has no entry, even when it lies inside the circle.
    if (!std::isfinite(length) || !std::isfinite(h) || !std::isfinite(m) || length == 0.0) {
        return std::nullopt;
    }
    if (m <= 0.0) {
        return h < 0.0 ? std::optional<float>(0.0f) : std::nullopt;
    }
    if (h >= 0.0) {
        return std::nullopt;
    }
    const double discriminant = h * h - m * length;
    if (discriminant < 0.0) {
        return std::nullopt;
    }
    // The smaller root, written as a quotient so that two positive terms are added instead of two
    // close ones subtracted. With length 250, h −250 and m 225 it is 225 / (79.06 + 250) = 0.684.
    const double t = m / (std::sqrt(discriminant) - h);
    if (!(t >= 0.0 && t <= 1.0)) {
        return std::nullopt;
    }
    return static_cast<float>(t);
}

Vec2 directionVelocity(int32_t d, float speed) {
    if (d < 0 || d > 23 || !std::isfinite(speed)) {
        return {};
    }
    const double a = -0.2617993950843811 * d;
    const double c = static_cast<double>(speed) * std::cos(a);
    const double s = static_cast<double>(speed) * std::sin(a);
    return {static_cast<float>((c - s) * 0.8944271802902222), static_cast<float>((c + s) * 0.4472135901451111)};
}

// The table is numbered six steps away from directionVelocity: +x is entry 9 here but direction 3
// there, so a direction cannot be passed from one to the other unchanged.
Vec2 isoDirectionStep(int32_t d, float speed) {
    if (d < 0 || d > 23 || !std::isfinite(speed)) {
        return {};
    }
    const Vec2 step = kIsoSteps[static_cast<size_t>(d)];
    return {speed * step.x, speed * step.y};
}

float oscillationAltitude(float amplitude, float time, float pulsation) {
    return static_cast<float>(std::fabs(oscillationValue(amplitude, time, pulsation)));
}

float oscillationOffset(float amplitude, float time, float pulsation) {
    return static_cast<float>(oscillationValue(amplitude, time, pulsation));
}

} // namespace kavel
