// The intro's threads: each start joins the decoder's load and runs the movie's read-ahead and the
// sound's refill thread beside the audio thread; leaving the screen joins both. Ten starts and
// leaves on the sample world's Intro.avi, with SDL's dummy audio device mixing the sound meanwhile.

#include "app/app.h"
#include "app/screens/screens.h"

#include "process_threads.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kavel {
namespace {

namespace fs = std::filesystem;

TEST(IntroThreads, TenStartsAndLeavesJoinEveryThread) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        auto app = std::make_unique<App>();
        std::string error;
        ASSERT_TRUE(app->audio.engine.open(AudioFormat{}, error)) << error;
        const fs::path tree = sample_levels::sampleWorldTree();
        ASSERT_TRUE(app->resources.open(tree.string())) << app->resources.error;

        const size_t idle = test::baselineThreadCount();
        for (int round = 0; round < 10; ++round) {
            app->introDecoderLoad.start(); // as the story screen does; the intro's start joins it
            ASSERT_TRUE(startIntro(*app)) << round;
            ASSERT_NE(app->screenVoice, 0u);
            EXPECT_GE(test::processThreadCount(), idle + 2) << round;
            // The mixer reads the stream and the read-ahead fills while the main thread asks for frames.
            RgbaImage frame;
            std::string decodeError;
            for (uint64_t index = 0; index < 6; ++index) {
                EXPECT_TRUE(app->intro.video.decodeFrame(index * static_cast<uint64_t>(round + 1) % 45, frame,
                                                         decodeError))
                    << decodeError;
                EXPECT_TRUE(app->audio.engine.voicePositionMs(app->screenVoice).has_value());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            leaveScreen(*app);
            EXPECT_EQ(app->screen.kind, kScreenNone);
            // The sound's stream ends with the mixer's last reference to it: a stopped voice may
            // fade out for a few milliseconds first.
            EXPECT_LE(test::threadCountSettledAt(idle, [&] { app->audio.engine.releaseFinishedTails(); }), idle)
                << round;
        }
        app->audio.engine.close();
    }
    SDL_Quit();
}

} // namespace
} // namespace kavel
