#pragma once

// The logical canvas and the CRT screen geometry: pure arithmetic shared by the canvas setup, the
// mouse mapping and (as the same formulas on the GPU) the CRT pass.

namespace kavel {

inline constexpr float kCanvasBaseWidth = 640.0f;
inline constexpr float kCanvasBaseHeight = 480.0f;

// CRT screen: a sphere of this radius seen from this distance, tilted about the horizontal axis.
inline constexpr float kCrtDistance = 2.0f;
inline constexpr float kCrtRadius = 1.75f;
inline constexpr float kCrtTilt = -0.01f;

struct CanvasSize {
    float width = kCanvasBaseWidth;
    float height = kCanvasBaseHeight;
};

// 640x480 widened to the window's aspect; sides below 1 read as 1.
CanvasSize canvasSize(int windowWidth, int windowHeight);

struct CrtPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct CrtGeometry {
    float aspectX = 1.0f;
    float aspectY = 1.0f;
    float stretchX = 0.0f;
    float stretchY = 0.0f;
    float stretchScale = 1.0f;
    float sinTilt = 0.0f;
    float cosTilt = 1.0f;
};

// Aspect factors (the longer side spans 1), tilt and the stretch that fits the warped picture.
CrtGeometry crtGeometry(float canvasWidth, float canvasHeight);

// Screen-plane point to image point.
CrtPoint crtForwardWarp(const CrtGeometry& geometry, CrtPoint u);

// Image point to screen-plane point; the point itself when the ray misses the screen.
CrtPoint crtInverseWarp(const CrtGeometry& geometry, CrtPoint p);

// A window point (window units) to the canvas point that the curved picture shows there.
CrtPoint crtWindowToLogical(float x, float y, int windowWidth, int windowHeight);

} // namespace kavel
