/*
 * Builds the text panels drawn over a finished frame and saves the framebuffer as a picture. Frame
 * times are summed in App until a window is full and then become texts, while memory, world and
 * audio figures are gathered on a slower clock into lines kept in App. The draw step picks the
 * mode, refreshes those lines when due, paints boxes with text and then presents the frame, so
 * anything drawn after it misses that frame. Screenshots are independent of this state: they read
 * the current GL framebuffer, flip the rows and hand the bytes to the atomic file writer.
 */
#include "app/screens/overlays.h"

#include "app/app.h"
#include "app/program/application.h"
#include "bench/benchmark_scenes.h"
#include "persist/atomic_file.h"
#include "render/hud/hud_shapes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <vector>

#include <GL/gl.h>
#include <SDL.h>

namespace kavel {

namespace {

// Limits how often the /proc files are read and the actors counted, since drawDebugOverlay runs
// for each frame.
constexpr uint64_t kOverlayRebuildMs = 1000;
constexpr double kFpsWindowMs = 500.0;
constexpr float kOverlayLineStep = 20.0f;
constexpr int32_t kOverlayFont = 4;

// Reads to end of stream instead of asking for a size, because /proc files report a size of 0. A
// file that cannot be opened gives an empty string, which the parser turns into absent values.
std::string readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value in kB of the line "<key>:   <n> kB", when there is one.
std::optional<uint64_t> kibField(const std::string& text, const std::string& key) {
    // The colon is part of the match, so "Pss" finds "Pss:" but not "Pss_Anon:"; comparing from
    // position 0 also skips "SwapPss:".
    const std::string wanted = key + ":";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, wanted.size(), wanted) != 0) {
            continue;
        }
        const char* digits = line.c_str() + wanted.size();
        while (*digits == ' ' || *digits == '\t') {
            ++digits;
        }
        if (*digits < '0' || *digits > '9') {
            return std::nullopt;
        }
        uint64_t value = 0;
        for (; *digits >= '0' && *digits <= '9'; ++digits) {
            const uint64_t digit = static_cast<uint64_t>(*digits - '0');
            // Tests before multiplying, so value * 10 + digit cannot wrap. With
            // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes,
            // while 6 makes the field absent.
            if (value > (UINT64_MAX - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
        }
        return value;
    }
    return std::nullopt;
}

// One missing part counts as 0, but two missing parts stay absent, so the panel shows "N/A" and
// not a false 0.0.
std::optional<uint64_t> sumOfPresent(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a && !b) {
        return std::nullopt;
    }
    return a.value_or(0) + b.value_or(0);
}

// Menu pages on which drawDebugOverlay leaves out the panel; the benchmark bar is still drawn
// there.
bool debugPage(int page) {
    return page == 6 || page == 7 || page == 8 || page == 11;
}

// Text beyond 255 characters is cut. The values go through C varargs, so each must match its
// format specifier exactly; that is why callers cast counters to unsigned long long for %llu.
std::string formatted(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void rebuildOverlayLines(App& app, OverlayMode mode) {
    const MemorySample memory = readMemorySample();
    // The short text is refreshed in both visible modes; the panel lines below are rebuilt in full
    // mode only.
    app.rssText = "RSS " + memoryValueText(memory.rss);
    if (mode != OverlayMode::full) {
        return;
    }
    std::vector<std::string>& lines = app.debugOverlayLines;
    lines.clear();
    lines.push_back("RAM MIB: RSS " + memoryValueText(memory.rss) + "  PSS " + memoryValueText(memory.pss));
    lines.push_back("ANON " + memoryValueText(memory.anonymous) + "  FILE " + memoryValueText(memory.fileBacked) +
                    "  SHMEM " + memoryValueText(memory.sharedMemory));
    // A second split of the same resident memory as the ANON, FILE and SHMEM line, so the two
    // lines must not be added together.
    lines.push_back("PRIVATE " + memoryValueText(memory.privateBytes) + "  SHARED " + memoryValueText(memory.shared) +
                    " (ALT VIEW)");

    const size_t actors = app.world.actors.size();
    const size_t live = static_cast<size_t>(
        std::count_if(app.world.actors.begin(), app.world.actors.end(), [](const ActorState& a) { return a.alive; }));
    lines.push_back("OBJECTS " + std::to_string(actors) + "  LIVE " + std::to_string(live) + "  DEAD " +
                    std::to_string(actors - live));
    // Counts the fixed size of each row only; heap memory owned by strings or vectors inside the
    // rows is not included.
    const double rowBytes = static_cast<double>(app.content.objects.size() * sizeof(ContentObject) +
                                                actors * sizeof(ActorState));
    lines.push_back(formatted("ROW DATA %.1f MIB (EXCLUDES DYNAMIC DATA)", rowBytes / 1048576.0));

    AudioStats stats;
    app.audio.engine.statistics(stats);
    const auto& active = stats.activeByCategory;
    uint32_t playing = 0;
    for (uint32_t count : active) {
        playing += count;
    }
    lines.push_back(formatted("AUDIO %u PLAYING  DROP %llu  STEAL %llu  UNDERRUN %llu", playing,
                              static_cast<unsigned long long>(stats.drops),
                              static_cast<unsigned long long>(stats.steals),
                              static_cast<unsigned long long>(stats.underruns)));
    // Indexes follow the labels, not the array order. Categories 2 and 5 have no label here and
    // show up only in the PLAYING total.
    lines.push_back(formatted("FX %u  CUE %u  AMBIENT %u  VOICE %u  MUSIC %u", active[0], active[3], active[4],
                              active[1], active[6]));
    lines.push_back(formatted("MIX IN %.2f  OUT %.2f  GAIN %.2f  OVER %llu", static_cast<double>(stats.peak),
                              static_cast<double>(stats.outputPeak), static_cast<double>(stats.minLimiterGain),
                              static_cast<unsigned long long>(stats.peaksOverFull)));
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    // Converts performance counter ticks to milliseconds per callback: 4000000 ticks over 2
    // callbacks at 1000000000 ticks per second give 2.00. Before the first callback the average is
    // 0, which avoids dividing by zero.
    const double average = stats.callbacks == 0 ? 0.0
                                                : static_cast<double>(stats.callbackTicks) * 1000.0 /
                                                      (static_cast<double>(stats.callbacks) * frequency);
    const double longest = static_cast<double>(stats.maxCallbackTicks) * 1000.0 / frequency;
    lines.push_back(formatted("PEAK %.3f  CLIP %llu  AUDIO AVG/MAX %.2f/%.2f MS", static_cast<double>(stats.outputPeak),
                              static_cast<unsigned long long>(stats.hardClips), average, longest));
}

// A translucent black box with text lines on it, at the identity model-view.
struct OverlayBox {
    // Saves the matrix and the colour, enable and blend state that the destructor restores. Text
    // belonging to the box must be drawn while the object lives, so it gets the identity matrix
    // and blending too.
    OverlayBox(float x0, float y0, float x1, float y1, float alpha) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        fillRect(x0, y0, x1, y1, 0.0f, 0.0f, 0.0f, alpha);
    }
    ~OverlayBox() {
        glPopAttrib();
        // The pushed attributes do not cover the matrix mode, so it is selected again in case the
        // text drawing changed it; otherwise the pop could hit another stack.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    // A copy would pop the GL stacks a second time.
    OverlayBox(const OverlayBox&) = delete;
    OverlayBox& operator=(const OverlayBox&) = delete;
};

} // namespace

// The two texts fail separately: without the rollup, PSS, private and shared are absent while the
// RSS figures remain.
MemorySample parseMemorySample(const std::string& status, const std::string& smapsRollup) {
    MemorySample sample;
    sample.rss = kibField(status, "VmRSS");
    sample.anonymous = kibField(status, "RssAnon");
    sample.fileBacked = kibField(status, "RssFile");
    sample.sharedMemory = kibField(status, "RssShmem");
    sample.pss = kibField(smapsRollup, "Pss");
    sample.privateBytes = sumOfPresent(kibField(smapsRollup, "Private_Clean"), kibField(smapsRollup, "Private_Dirty"));
    sample.shared = sumOfPresent(kibField(smapsRollup, "Shared_Clean"), kibField(smapsRollup, "Shared_Dirty"));
    return sample;
}

MemorySample readMemorySample() {
    return parseMemorySample(readWholeFile("/proc/self/status"), readWholeFile("/proc/self/smaps_rollup"));
}

// For example, 1536 KiB becomes "1.5".
std::string memoryValueText(std::optional<uint64_t> kib) {
    if (!kib) {
        return "N/A";
    }
    return formatted("%.1f", static_cast<double>(*kib) / 1024.0);
}

OverlayMode overlayMode(const App& app) {
    // The full panel needs both flags; with either one off, the frame rate option alone decides.
    if (app.debug && app.onScreenInfo) {
        return OverlayMode::full;
    }
    return app.options.fpsCounter ? OverlayMode::fpsOnly : OverlayMode::off;
}

void updateFpsOverlay(App& app, double frameMs) {
    if (overlayMode(app) == OverlayMode::off) {
        // Clearing the sums while hidden keeps old frames out of the first window after the
        // overlay is switched on again.
        app.fpsFrameMsSum = 0.0;
        app.fpsFrameMsMax = 0.0;
        app.fpsFrameCount = 0;
        app.fpsText = "FPS --";
        return;
    }
    // Written as a negation so that NaN is rejected along with zero and negative times; one NaN
    // would spoil the sum.
    if (!(frameMs > 0.0)) {
        return;
    }
    app.fpsFrameMsSum += frameMs;
    app.fpsFrameCount += 1;
    app.fpsFrameMsMax = std::max(app.fpsFrameMsMax, frameMs);
    if (app.fpsFrameMsSum >= kFpsWindowMs) {
        const double count = static_cast<double>(app.fpsFrameCount);
        // Frames divided by total time, not a mean of per-frame rates. At 16 ms a frame, 31 frames
        // sum to 496 and the window stays open; the 32nd makes 512, giving 32 * 1000 / 512 = 62.5.
        const double fps = count * 1000.0 / app.fpsFrameMsSum;
        app.fpsOverlayText =
            formatted("FPS %.1f  FRAME %.2f MS  MAX %.2f MS", fps, app.fpsFrameMsSum / count, app.fpsFrameMsMax);
        app.fpsText = formatted("FPS %.1f", fps);
        app.fpsFrameMsSum = 0.0;
        app.fpsFrameMsMax = 0.0;
        app.fpsFrameCount = 0;
    }
}

void drawDebugOverlay(App& app) {
    const OverlayMode mode = overlayMode(app);
    if (mode != OverlayMode::off) {
        const uint64_t now = shellTicksMs();
        // The refresh also runs on pages that hide the panel, so the texts are current when it
        // reappears.
        if (now >= app.debugOverlayNextMs) {
            app.debugOverlayNextMs = now + kOverlayRebuildMs;
            rebuildOverlayLines(app, mode);
        }
    }

    if (mode != OverlayMode::off && !debugPage(app.menu.page)) {
        const bool full = mode == OverlayMode::full;
        const float right = full ? 480.0f : 230.0f;
        const size_t lines = full ? app.debugOverlayLines.size() : 0;
        // The box grows by one step per line: nine lines put its bottom at 280 and the last text
        // at 274, the same gap of 6 as between the first text at 94 and a bottom of 100.
        const OverlayBox box(10.0f, 72.0f, right, 100.0f + kOverlayLineStep * static_cast<float>(lines), 0.65f);
        const std::string first = full ? app.fpsOverlayText : app.fpsText + "  " + app.rssText;
        app.hud.drawTextLines(app.gfx, first, 18.0f, 94.0f, kOverlayFont, right - 20.0f, false);
        for (size_t i = 0; i < lines; ++i) {
            app.hud.drawTextLines(app.gfx, app.debugOverlayLines[i], 18.0f,
                                  114.0f + kOverlayLineStep * static_cast<float>(i), kOverlayFont, right - 20.0f,
                                  false);
        }
    }

    if (!benchmarkStatusText.empty()) {
        const OverlayBox box(8.0f, 445.0f, 632.0f, 478.0f, 0.8f);
        app.hud.drawTextLines(app.gfx, benchmarkStatusText, 18.0f, 467.0f, kOverlayFont, 605.0f, false);
    }

    // Runs in each mode, off included, so the frame is shown even when no overlay was drawn.
    app.gfx.present();
}

void flipRowsInPlace(uint8_t* rows, size_t rowBytes, size_t count) {
    // With a count of 0, count - 1 would wrap and place bottom far outside the buffer.
    if (count < 2) {
        return;
    }
    // The pointers move inward until they meet: of five rows, 0 swaps with 4 and 1 with 3, and row
    // 2 stays.
    for (uint8_t *top = rows, *bottom = rows + (count - 1) * rowBytes; top < bottom;
         top += rowBytes, bottom -= rowBytes) {
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

// Expects rows packed without padding and sizes that are not negative. A 640x480 picture has a 15
// byte header and 1920 bytes per row, 921615 bytes in all.
std::string screenshotFileBytes(const uint8_t* rgbBottomUp, int width, int height) {
    std::string bytes = formatted("P6\n%d %d\n255\n", width, height);
    const size_t header = bytes.size();
    const size_t row = static_cast<size_t>(width) * 3;
    bytes.append(reinterpret_cast<const char*>(rgbBottomUp), row * static_cast<size_t>(height));
    flipRowsInPlace(reinterpret_cast<uint8_t*>(bytes.data()) + header, row, static_cast<size_t>(height));
    return bytes;
}

bool writeScreenshot(const std::string& path, int width, int height) {
    // Checked before any size is computed. At the largest side the pixels take 3221225472 bytes,
    // more than a signed 32-bit int holds, hence the size_t arithmetic below.
    if (width < 1 || height < 1 || width > kMaxScreenshotSide || height > kMaxScreenshotSide) {
        std::fprintf(stderr, "invalid screenshot dimensions: %dx%d\n", width, height);
        return false;
    }
    // The rows are read straight into the file's bytes and flipped there: no second picture-sized
    // buffer, whose first touch costs as much as the read itself.
    std::string bytes = formatted("P6\n%d %d\n255\n", width, height);
    const size_t header = bytes.size();
    const size_t row = static_cast<size_t>(width) * 3;
    bytes.resize(header + row * static_cast<size_t>(height));
    auto* pixels = reinterpret_cast<uint8_t*>(bytes.data()) + header;
    // Drains errors left by earlier GL calls, so the check after the read does not blame this read
    // for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With the usual alignment of 4, GL pads rows: 641 pixels are 1923 bytes but would be written
    // as 1924, shearing the picture and running past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const GLenum readError = glGetError();
    // Restored before the error is examined, so the failure path also leaves the caller's
    // alignment in place.
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (readError != GL_NO_ERROR) {
        std::fputs("screenshot framebuffer read failed\n", stderr);
        return false;
    }
    flipRowsInPlace(pixels, row, static_cast<size_t>(height));

    std::string error;
    if (!writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error)) {
        std::fprintf(stderr, "screenshot write failed: %s\n", path.c_str());
        return false;
    }
    std::printf("saved screenshot %s\n", path.c_str());
    // Standard output may be block buffered when piped; flushing lets a waiting reader see the
    // line at once.
    std::fflush(stdout);
    return true;
}

} // namespace kavel
