#pragma once

// The overlays drawn over every frame (frame rate, the debug panel, the benchmark's progress bar),
// the process's memory sample they show, and PPM screenshots of the framebuffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavel {

struct App;

inline constexpr int kMaxScreenshotSide = 32768;

// Seven optional values in KiB; an absent value shows as "N/A".
struct MemorySample {
    std::optional<uint64_t> rss;
    std::optional<uint64_t> pss;
    std::optional<uint64_t> anonymous;
    std::optional<uint64_t> fileBacked;
    std::optional<uint64_t> sharedMemory;
    std::optional<uint64_t> privateBytes;
    std::optional<uint64_t> shared;
};

// The sample from the texts of /proc/self/status and /proc/self/smaps_rollup (either may be empty).
MemorySample parseMemorySample(const std::string& status, const std::string& smapsRollup);
// This process's sample now; values the system does not report stay absent.
MemorySample readMemorySample();

// KiB as MiB with one decimal, or "N/A".
std::string memoryValueText(std::optional<uint64_t> kib);

enum class OverlayMode { off, fpsOnly, full };
OverlayMode overlayMode(const App& app);

// Accumulates one drawn frame's time; the texts change about twice a second.
void updateFpsOverlay(App& app, double frameMs);

// The last drawing of a frame: the panel, the benchmark bar, then Gfx::present.
void drawDebugOverlay(App& app);

// The framebuffer's bottom-left width x height pixels as a binary PPM, top row first, written
// atomically: a failure leaves no file and an older file whole. False with a line on standard error.
bool writeScreenshot(const std::string& path, int width, int height);

// The PPM of RGB rows read bottom-up (as GL reads them), rows flipped to run top to bottom.
std::string screenshotFileBytes(const uint8_t* rgbBottomUp, int width, int height);
// Reverses the order of `count` rows of `rowBytes` bytes each, in place.
void flipRowsInPlace(uint8_t* rows, size_t rowBytes, size_t count);

} // namespace kavel
