/*
 * Works out the velocities two bodies take after a contact, under three rule sets, and the
 * reflection of a velocity on a wall. Each response checks its input and that the mover heads for
 * the contact, projects the velocities on the normal, then shares those parts out by mass and
 * elasticity. Sums run in double and are narrowed to float last. A refused case returns the input
 * velocities with valid false. Nothing is kept between calls.
 */
#include "world/math/collision_responses.h"

#include "world/math/contact_geometry.h"
#include "world/math/directions.h"

#include <cmath>
#include <numbers>

namespace kavel {

namespace {

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool isZero(Vec2 v) { return v.x == 0.0f && v.y == 0.0f; }
bool validElasticity(float e) { return std::isfinite(e) && e >= 0.0f; }
bool positiveMass(float m) { return std::isfinite(m) && m > 0.0f; }

struct Vec2d {
    double x = 0.0;
    double y = 0.0;
};

Vec2d widen(Vec2 v) { return {v.x, v.y}; }
Vec2 narrow(Vec2d v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }
double dot(Vec2d a, Vec2d b) { return a.x * b.x + a.y * b.y; }
Vec2d scaled(Vec2d v, double s) { return {v.x * s, v.y * s}; }
Vec2d minus(Vec2d a, Vec2d b) { return {a.x - b.x, a.y - b.y}; }
Vec2d plus(Vec2d a, Vec2d b) { return {a.x + b.x, a.y + b.y}; }

CollisionResponse unchanged(Vec2 vA, Vec2 vB) { return {vA, vB, false, false, false}; }

// atan alone cannot tell (1, 1) from (-1, -1), hence the half turn for a negative x. A zero vector
// must be kept out, because 0 / 0 gives NaN.
double contactAngle(double x, double y) {
    const double angle = std::atan(y / x);
    return x < 0.0 ? angle + std::numbers::pi : angle;
}

// The component of v along the normal whose direction is `normal`: |v| cos(a − b) (a the normal's
// angle, b v's), rounded to float, along (cos a, sin a).
Vec2d normalComponent(Vec2 v, Vec2d normal) {
    const double a = contactAngle(normal.x, normal.y);
    const double b = contactAngle(v.x, v.y);
    // Reversing the normal flips both this cosine and the axis below, so either sense gives the
    // same result. For v = (3, 4) and normal (1, 0) the length is 5 × 0.6 = 3, along x.
    const auto length = static_cast<float>(std::hypot(static_cast<double>(v.x), static_cast<double>(v.y)) *
                                           std::cos(a - b));
    return {static_cast<double>(length) * std::cos(a), static_cast<double>(length) * std::sin(a)};
}

// Both bodies exchange their normal components by their (scaled) masses.
void exchange(Vec2d nA, Vec2d nB, double mA, double mB, double eA, double eB, Vec2d& newA, Vec2d& newB) {
    // c is the common velocity and w the relative one over the total mass. Masses 1 and 3 with
    // normal speeds 4 and 0 and elasticities of 1 give c = 1 and w = 1, so -2 and 2. A body with
    // elasticity 0 ends at c.
    const double total = mA + mB;
    const Vec2d c = scaled(plus(scaled(nA, mA), scaled(nB, mB)), 1.0 / total);
    const Vec2d w = scaled(minus(nA, nB), 1.0 / total);
    newA = minus(c, scaled(w, eA * mB));
    newB = plus(c, scaled(w, eB * mA));
}

} // namespace

CollisionResponse resolveCircleCollision(Vec2 vA, Vec2 vB, Vec2 n, float mA, float mB, float eA, float eB,
                                         bool otherMovable) {
    if (!finite(vA) || !finite(vB) || !validElasticity(eA) || !validElasticity(eB)) {
        return unchanged(vA, vB);
    }
    const Vec2 unit = unitVector(n);
    const Vec2d g = widen(unit);
    const double h = dot(widen(vA), g);
    // Directions are compared in rounded 15-degree steps, so the first test can pass a vector
    // slightly beyond a right angle; the second stops it, and a NaN too. A zero n gives a zero
    // unit vector and fails the first.
    if (!withinQuarterTurn(vA, unit) || !(h > 1e-8)) {
        return unchanged(vA, vB);
    }
    Vec2 newA;
    Vec2 newB = vB;
    if (otherMovable) {
        if (!positiveMass(mA) || !positiveMass(mB)) {
            return unchanged(vA, vB);
        }
        const double u = dot(widen(vB), g);
        const double total = static_cast<double>(mA) + mB;
        // The same sharing as exchange, on signed speeds along g: equal masses with h = 2, u = 0
        // and elasticities of 1 give c = 1 and w = 1, so the mover stops and the other leaves at
        // 2.
        const double c = (mB * u + mA * h) / total;
        const double w = (h - u) / total;
        newA = narrow(scaled(g, c - mB * static_cast<double>(eA) * w));
        newB = narrow(scaled(g, c + mA * static_cast<double>(eB) * w));
    } else {
        newA = narrow(scaled(g, -static_cast<double>(eA) * h));
    }
    if (!finite(newA) || !finite(newB)) {
        return unchanged(vA, vB);
    }
    return {newA, newB, true, false, false};
}

CollisionResponse resolveNavCollision(Vec2 vA, Vec2 vB, Vec2 pA, Vec2 pB, Vec2 pc, float mA, float mB, float eA,
                                      float eB, bool selfFriction, bool otherMovable) {
    // isWithinQuarterTurn answers true for a zero vector, so pA == pc and a resting mover need
    // their own tests before normalComponent divides.
    if (!finite(vA) || !finite(vB) || !finite(pA) || !finite(pB) || !finite(pc) || !positiveMass(mA) ||
        !positiveMass(mB) || !validElasticity(eA) || !validElasticity(eB) ||
        !isWithinQuarterTurn(vA, {pc.x - pA.x, pc.y - pA.y}) || pA == pc || isZero(vA)) {
        return unchanged(vA, vB);
    }
    const Vec2d nA = normalComponent(vA, minus(widen(pA), widen(pc)));
    if (!otherMovable) {
        return {narrow(scaled(nA, -static_cast<double>(eA))), vB, true, true, false};
    }
    // Weighting both masses alike leaves the result of exchange the same apart from rounding,
    // since it depends on their ratio only.
    const double massA = 0.1 * mA;
    const double massB = 0.1 * mB;
    const double total = massA + massB;
    if (!std::isfinite(total) || !(total > 0.0)) {
        return unchanged(vA, vB);
    }
    // Stays zero for a body at rest, so pB may then coincide with pc.
    Vec2d nB;
    if (!isZero(vB)) {
        if (pB == pc) {
            return unchanged(vA, vB);
        }
        nB = normalComponent(vB, minus(widen(pB), widen(pc)));
        // A moving other without selfFriction is turned back alone; the mover keeps vA and
        // applySelf stays false.
        if (!selfFriction) {
            return {vA, narrow(scaled(nB, -static_cast<double>(eB))), true, false, true};
        }
    }
    Vec2d newA;
    Vec2d newB;
    exchange(nA, nB, massA, massB, eA, eB, newA, newB);
    const Vec2 a = narrow(newA);
    const Vec2 b = narrow(newB);
    if (!finite(a) || !finite(b)) {
        return unchanged(vA, vB);
    }
    return {a, b, true, true, true};
}

static CollisionResponse spiderResponse(Vec2 vA, Vec2 vB, Vec2 pA, Vec2 pB, Vec2 pc, float mA, float mB,
                                         float eA, float eB, bool selfFriction, bool otherMovable) {
    if (!finite(vA) || !finite(vB) || !finite(pA) || !finite(pB) || !finite(pc) || !std::isfinite(mA) ||
        !std::isfinite(mB) || !validElasticity(eA) || !validElasticity(eB)) {
        return unchanged(vA, vB);
    }
    if (!isWithinQuarterTurn(vA, {pc.x - pA.x, pc.y - pA.y})) {
        return unchanged(vA, vB);
    }
    // When a position equals pc its axis is (0, 0), so its component becomes zero and needs no
    // separate test, unlike the angle method of the navigation response.
    const Vec2d axisA = widen(unitVector({pc.x - pA.x, pc.y - pA.y}));
    const Vec2d axisB = widen(unitVector({pc.x - pB.x, pc.y - pB.y}));
    const Vec2d nA = scaled(axisA, dot(widen(vA), axisA));
    if (!otherMovable) {
        return {narrow(scaled(nA, -static_cast<double>(eA))), vB, true, false, false};
    }
    const Vec2d nB = scaled(axisB, dot(widen(vB), axisB));
    if (isZero(vB) || selfFriction) {
        const double massA = 0.1 * mA;
        const double massB = 0.1 * mB;
        if (!(massA + massB > 0.0)) {
            return unchanged(vA, vB);
        }
        Vec2d newA;
        Vec2d newB;
        exchange(nA, nB, massA, massB, eA, eB, newA, newB);
        return {narrow(newA), narrow(newB), true, false, false};
    }
    return {vA, narrow(scaled(nB, -static_cast<double>(eB))), true, false, false};
}

// Like the other responses, a result that is not finite is not valid.
CollisionResponse resolveSpiderCollision(Vec2 vA, Vec2 vB, Vec2 pA, Vec2 pB, Vec2 pc, float mA, float mB,
                                         float eA, float eB, bool selfFriction, bool otherMovable) {
    const CollisionResponse response = spiderResponse(vA, vB, pA, pB, pc, mA, mB, eA, eB, selfFriction, otherMovable);
    // Narrowing to float can overflow, so the results are checked here once for every valid branch
    // of spiderResponse.
    if (response.valid && (!finite(response.selfVelocity) || !finite(response.otherVelocity))) {
        return unchanged(vA, vB);
    }
    return response;
}

Vec2 reflectVelocity(Vec2 v, Vec2 wallNormal, float elasticity) {
    if (!finite(v) || !validElasticity(elasticity)) {
        return {};
    }
    const Vec2 unit = unitVector(wallNormal);
    const Vec2d d = widen(unit);
    const double along = dot(widen(v), d);
    if (!withinQuarterTurn(v, unit) || !(along > 1e-8)) {
        return v;
    }
    // The whole vector is scaled, the part along the wall included: v = (3, 4), normal (1, 0) and
    // elasticity 0.5 give (-3, 4) × 0.5 = (-1.5, 2).
    const Vec2 result = narrow(scaled(minus(widen(v), scaled(d, 2.0 * along)), elasticity));
    return finite(result) ? result : Vec2{};
}

} // namespace kavel
