// Frames of the first-run window read back: the progress view and the error view, with the
// software renderer (dummy driver) and the accelerated one (a private Xvfb).
#include "import/first_run/first_run_window.h"

#include "first_run_test_support.h"

#include <memory>
#include <vector>

// The GL driver of the X server's renderer is unloaded with its allocations still held, where no
// leak report can name it: this program checks frames, the dummy-driver programs check leaks.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace kavel {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kBackground = {9, 15, 14};
constexpr Rgb kPanel = {11, 20, 17};
constexpr Rgb kAccent = {235, 173, 45};
constexpr Rgb kButton = {31, 43, 31};
constexpr Rgb kUnlit = {47, 58, 33};
constexpr Rgb kBar = {5, 9, 8};
constexpr Rgb kBorder = {122, 107, 51};

// A window and renderer set up as the first-run window does, whose frames are read back whole.
class FrameTest : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<PrivateXServer> xserver;
    SDL_Window* window = nullptr;
    FirstRunScreen screen;
    std::vector<uint8_t> pixels;

    void SetUp() override {
        if (std::string(GetParam()) == "x11") {
            xserver = std::make_unique<PrivateXServer>();
            if (!xserver->running()) {
                GTEST_SKIP() << "Xvfb did not start";
            }
        }
        useVideoDriver(GetParam());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        screen.renderer = createFirstRunRenderer(window);
        ASSERT_NE(screen.renderer, nullptr) << SDL_GetError();
        SDL_RenderSetLogicalSize(screen.renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
        screen.sourceText = "/home/player/games/kavel/original-disc-image-number-one.iso";
        screen.destinationText = "/opt/ostra/data";
        screen.startMs = SDL_GetTicks64();
    }
    void TearDown() override {
        if (screen.renderer != nullptr) {
            SDL_DestroyRenderer(screen.renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void draw(const ImportProgress& progress, const std::string& errorText, bool cancelling) {
        drawFirstRunScreen(screen, progress, errorText, cancelling);
        // The whole window, one pixel each, with the logical scaling switched off for the read.
        SDL_RenderSetLogicalSize(screen.renderer, 0, 0);
        SDL_RenderSetScale(screen.renderer, 1.0f, 1.0f);
        pixels.assign(800 * 600 * 4, 0);
        ASSERT_EQ(SDL_RenderReadPixels(screen.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), 800 * 4), 0)
            << SDL_GetError();
        SDL_RenderSetLogicalSize(screen.renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
    }

    // A pixel that a logical 2 x 2 square at (x, y) covers however the renderer rounds its
    // 2.5-pixel sides (the window is 1.25 times larger).
    Rgb at(int x, int y) const { return pixel(x * 5 / 4 + 1, y * 5 / 4 + 1); }
    Rgb pixel(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    // Every glyph square of text at (x, y), lit in the accent colour, the others in the ground.
    void expectText(const std::string& text, int x, int y, Rgb ground) const {
        for (size_t i = 0; i < text.size(); ++i) {
            const std::array<uint8_t, 7> rows = firstRunGlyph(static_cast<unsigned char>(text[i]));
            for (int r = 0; r < 7; ++r) {
                for (int c = 0; c < 5; ++c) {
                    const bool set = (rows[static_cast<size_t>(r)] >> (4 - c) & 1) != 0;
                    const int gx = x + static_cast<int>(i) * 12 + c * 2;
                    const int gy = y + r * 2;
                    ASSERT_EQ(at(gx, gy), set ? kAccent : ground)
                        << "'" << text << "' character " << i << " row " << r << " column " << c;
                }
            }
        }
    }

    // Segment i of the bar at y, sampled in its middle square.
    Rgb segment(int i, int y) const { return at(50 + 8 * i + 1, y + 8); }
};

TEST_P(FrameTest, ProgressViewWithItsBarsAndTheCancelBox) {
    draw({1, "Kv-slide.rsc", 50, 100, 25, 100}, "", false);
    EXPECT_EQ(at(2, 2), kBackground);
    expectText("OSTRA / FIRST RUN", 24, 32, kBackground);
    expectText(" COPY / IMPORT GAME FILES ", 166, 99, kPanel);
    expectText("COPYING RESOURCES", 48, 130, kPanel);
    expectText("KV-SLIDE.RSC", 48, 154, kPanel);
    expectText("FROM: /HOME/PLAYER/GAME...AGE-NUMBER-ONE.ISO", 48, 181, kPanel);
    expectText("TO:   /OPT/OSTRA/DATA", 48, 203, kPanel);
    expectText("CURRENT TASK", 48, 223, kPanel);
    expectText("50%", 548, 242, kPanel);
    expectText("OVERALL", 48, 279, kPanel);
    expectText("25%", 548, 298, kPanel);
    for (int i = 0; i < kFirstRunSegments; ++i) {
        EXPECT_EQ(segment(i, 239), i < 30 ? kAccent : kUnlit) << i;
        EXPECT_EQ(segment(i, 295), i < 15 ? kAccent : kUnlit) << i;
    }
    EXPECT_EQ(at(48, 250), kBar);
    EXPECT_EQ(pixel(125, 345 * 5 / 4), kBorder); // the separator, one logical pixel high
    expectText("TIME: 00:00:0", 48, 362, kPanel);
    expectText("ORIGINAL DISC UNCHANGED", 258, 362, kPanel);
    EXPECT_EQ(at(260, 422), kButton);
    EXPECT_EQ(at(290, 422), kBackground);
    expectText("ESC / B: CANCEL", 48, 432, kButton);
}

TEST_P(FrameTest, StoppingViewWidensTheBoxAndUnknownSizesShowTheBand) {
    draw({0, "", 0, 0, 0, 0}, "", true);
    expectText("STOPPING SAFELY...", 48, 130, kPanel);
    expectText("LOOKING FOR ORIGINAL GAME DATA", 48, 154, kPanel);
    expectText("...", 548, 242, kPanel);
    expectText("CLEANING PARTIAL FILES", 258, 362, kPanel);
    EXPECT_EQ(at(290, 422), kButton);
    EXPECT_EQ(at(596, 456), kButton);
    EXPECT_EQ(at(602, 422), kBackground);
    expectText("WAITING FOR SAFE CLEANUP", 48, 432, kButton);
    int lit = 0;
    for (int i = 0; i < kFirstRunSegments; ++i) {
        lit += segment(i, 239) == kAccent ? 1 : 0;
    }
    EXPECT_LE(lit, 6);
}

TEST_P(FrameTest, ErrorViewWithTheWrappedErrorAndBothButtons) {
    draw({}, kFakeFailure, false);
    expectText(" GAME FILES NOT READY ", 166, 99, kPanel);
    const std::vector<std::string> lines = wrapFirstRunText(kFakeFailure, 44, 8);
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        expectText(lines[i], 48, 140 + 26 * static_cast<int>(i), kPanel);
    }
    // The two boxes, (40, 420, 300, 38) and (400, 420, 200, 38), and what lies around them.
    for (auto [x, y] : {std::pair{40, 420}, {338, 420}, {40, 456}, {338, 456}, {400, 420}, {598, 456}}) {
        EXPECT_EQ(at(x, y), kButton) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{370, 440}, {38, 440}, {604, 440}, {200, 462}}) {
        EXPECT_EQ(at(x, y), kBackground) << x << ", " << y;
    }
    expectText("ENTER / A: RETRY", 48, 432, kButton);
    expectText("ESC / B: EXIT", 408, 432, kButton);
}

// The window's GL renderer runs without shaders: it must stay accelerated, leave the setting as
// it found it, and give the very pixels of a renderer with shaders.
TEST_P(FrameTest, FixedPipelineFramesMatchTheShaderRenderer) {
    if (std::string(GetParam()) != "x11") {
        GTEST_SKIP() << "the dummy driver has no GL renderer";
    }
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(screen.renderer, &info), 0) << SDL_GetError();
    EXPECT_NE(info.flags & SDL_RENDERER_ACCELERATED, 0u) << info.name;
    EXPECT_EQ(SDL_GetHint(SDL_HINT_RENDER_OPENGL_SHADERS), nullptr);
    SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, "1");
    SDL_Renderer* second = createFirstRunRenderer(SDL_CreateWindow("frame", 0, 0, 800, 600, 0));
    ASSERT_NE(second, nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_OPENGL_SHADERS), "1");
    SDL_Window* secondWindow = SDL_RenderGetWindow(second);
    SDL_DestroyRenderer(second);
    SDL_DestroyWindow(secondWindow);

    // Every view of the window, with totals so that no band moves between the two reads.
    const std::pair<ImportProgress, std::string> views[] = {
        {{1, "Kv-slide.rsc", 50, 100, 25, 100}, ""},
        {{2, "Track 02 of 7", 7, 9, 399, 400}, ""},
        {{}, kFakeFailure},
    };
    for (const auto& [progress, errorText] : views) {
        for (bool cancelling : {false, true}) {
            SCOPED_TRACE(progress.label + errorText + (cancelling ? " cancelling" : ""));
            // Each frame shows no time elapsed, however long the renderer's re-creation takes.
            screen.startMs = SDL_GetTicks64();
            draw(progress, errorText, cancelling);
            const std::vector<uint8_t> fixedPipeline = pixels;

            SDL_DestroyRenderer(screen.renderer);
            screen.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
            ASSERT_NE(screen.renderer, nullptr) << SDL_GetError();
            SDL_RenderSetLogicalSize(screen.renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
            screen.startMs = SDL_GetTicks64();
            draw(progress, errorText, cancelling);
            size_t differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                differing += pixels[i] != fixedPipeline[i] ? 1 : 0;
            }
            EXPECT_EQ(differing, 0u);

            SDL_DestroyRenderer(screen.renderer);
            screen.renderer = createFirstRunRenderer(window);
            ASSERT_NE(screen.renderer, nullptr) << SDL_GetError();
            SDL_RenderSetLogicalSize(screen.renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
        }
    }
    SDL_ResetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FrameTest, ::testing::Values("dummy", "x11"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

} // namespace
} // namespace kavel
