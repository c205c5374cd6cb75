/*
 * Computes the logical canvas size for a window and maps points between the flat canvas and its
 * picture on a tilted sphere seen in perspective. The forward and inverse warps are the two
 * directions of that mapping, and crtGeometry uses both to measure how far the picture reaches.
 * crtWindowToLogical chains these steps for one window point. Nothing is kept between calls.
 */
#include "render/canvas.h"

#include <algorithm>
#include <cmath>

namespace kavel {

// At most one side grows past the base size: 1280x720 gives about 853.3x480, and 600x800 gives
// 640x853.3.
CanvasSize canvasSize(int windowWidth, int windowHeight)
{
    const int w = windowWidth > 1 ? windowWidth : 1;
    const int h = windowHeight > 1 ? windowHeight : 1;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    CanvasSize size;
    const float wide = kCanvasBaseHeight * aspect;
    const float tall = kCanvasBaseWidth / aspect;
    size.width = wide > kCanvasBaseWidth ? wide : kCanvasBaseWidth;
    size.height = tall > kCanvasBaseHeight ? tall : kCanvasBaseHeight;
    return size;
}

CrtPoint crtForwardWarp(const CrtGeometry& g, CrtPoint u)
{
    // The floor on r avoids 0/0 at the centre. The length of u counts as an arc on the sphere, so
    // r / kCrtRadius is its angle from the pole.
    const float r = std::max(std::sqrt(u.x * u.x + u.y * u.y), 1e-5f);
    const float k = std::sin(r / kCrtRadius) / r;
    const CrtPoint bent{u.x * k, u.y * k};
    const float gap = 1.0f - std::cos(r / kCrtRadius);
    const float depth = kCrtDistance / kCrtRadius + gap * g.cosTilt + bent.y * g.sinTilt;
    return {kCrtDistance * bent.x / depth, kCrtDistance * (bent.y * g.cosTilt - gap * g.sinTilt) / depth};
}

CrtPoint crtInverseWarp(const CrtGeometry& g, CrtPoint p)
{
    const float lengthSquared = p.x * p.x + p.y * p.y;
    if (lengthSquared < 1e-6f)
        return p;
    const float d = kCrtDistance;
    const float radius = kCrtRadius;
    const float a = lengthSquared + d * d;
    const float b = 2.0f * (radius * (p.y * g.sinTilt - d * g.cosTilt) - d * d);
    const float c = d * d + 2.0f * radius * d * g.cosTilt;
    // The smaller root is the nearer of the ray's two meetings with the sphere; the floor of 0
    // keeps the square root defined.
    const float hit = (-b - std::sqrt(std::max(0.0f, b * b - 4.0f * a * c))) / (2.0f * a);
    const CrtPoint s{hit * p.x / radius, (hit * p.y + radius * g.sinTilt) / radius};

    // Undoes the tilt: along is the cosine of the angle from the pole, solved from v.x² + v.y² +
    // along² = 1 with v.y written in terms of along.
    const float t = g.sinTilt / g.cosTilt;
    const float a2 = t * t + 1.0f;
    const float b2 = -2.0f * (s.y / g.cosTilt) * t;
    const float c2 = s.x * s.x + (s.y / g.cosTilt) * (s.y / g.cosTilt) - 1.0f;
    const float discriminant = b2 * b2 - 4.0f * a2 * c2;
    if (discriminant < 0.0f)
        return p;
    const float along = (-b2 + std::sqrt(discriminant)) / (2.0f * a2);
    const CrtPoint v{s.x, (s.y - along * g.sinTilt) / g.cosTilt};
    const float r = radius * std::acos(std::clamp(along, -1.0f, 1.0f));
    const float k = std::sin(r / radius);
    // As r nears 0, r / k tends to radius, which stands in before the division becomes 0/0.
    const float scale = std::fabs(k) > 1e-6f ? r / k : radius;
    return {v.x * scale, v.y * scale};
}

CrtGeometry crtGeometry(float canvasWidth, float canvasHeight)
{
    CrtGeometry g;
    const float m = std::max(canvasWidth, canvasHeight);
    g.aspectX = canvasWidth / m;
    g.aspectY = canvasHeight / m;
    g.sinTilt = std::sin(kCrtTilt);
    g.cosTilt = std::cos(kCrtTilt);

    // The warps read only the tilt from g, so sinTilt and cosTilt must be set before this call.
    const CrtPoint centre =
        crtInverseWarp(g, {0.0f, -kCrtRadius * g.sinTilt / (1.0f + (kCrtRadius / kCrtDistance) * g.cosTilt)});
    const float ax = 0.5f * g.aspectX;
    const float ay = 0.5f * g.aspectY;
    const CrtPoint lo{crtForwardWarp(g, {-ax, centre.y}).x / g.aspectX, crtForwardWarp(g, {centre.x, -ay}).y / g.aspectY};
    const CrtPoint hi{crtForwardWarp(g, {ax, centre.y}).x / g.aspectX, crtForwardWarp(g, {centre.x, ay}).y / g.aspectY};
    // The stretch offset is the midpoint of the picture's reach on each axis. The larger extent
    // scales both axes, so proportions hold.
    g.stretchX = (hi.x + lo.x) * g.aspectX * 0.5f;
    g.stretchY = (hi.y + lo.y) * g.aspectY * 0.5f;
    g.stretchScale = std::max(hi.x - lo.x, hi.y - lo.y);
    return g;
}

CrtPoint crtWindowToLogical(float x, float y, int windowWidth, int windowHeight)
{
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    const float w = static_cast<float>(windowWidth > 1 ? windowWidth : 1);
    const float h = static_cast<float>(windowHeight > 1 ? windowHeight : 1);
    const CrtGeometry g = crtGeometry(canvas.width, canvas.height);
    // Window y runs down and image y runs up, hence the flip here and again in the result, which
    // is not clamped to the canvas.
    const CrtPoint p{(x / w - 0.5f) * g.aspectX * g.stretchScale + g.stretchX,
                     (0.5f - y / h) * g.aspectY * g.stretchScale + g.stretchY};
    const CrtPoint q = crtInverseWarp(g, p);
    return {(q.x / g.aspectX + 0.5f) * canvas.width, (0.5f - q.y / g.aspectY) * canvas.height};
}

} // namespace kavel
