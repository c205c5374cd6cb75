// The round trip: a capture at half time restored into the same world and into a freshly loaded
// world of the level ticks on exactly like the uninterrupted run, with the enemy AI off (the tick's
// milestone) and on (the hunts of UNDERGROUND/T1U1 and HITEK/T1H1). The hash leaves out what the
// restore rebuilds or empties by design: the revision, the message feed and the diagnostics (the
// stand-in empties the event feed every tick).

#include "restore_fixture.h"

#include "world/tick/milestone_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace kavel::checkpoint_test {
namespace {

constexpr int kTicks = 1800;
constexpr int kHashEvery = 100;

void play(ReplayRun& run, int to) {
    while (run.tickIndex < to) {
        run.step();
        if (run.tickIndex % kHashEvery == 0 || run.tickIndex == kTicks) {
            run.hashes.push_back(replay::worldHash(run.world(), true));
        }
    }
}

enum class Into { SameWorld, FreshWorld };

class RestoreRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // Plays `make`'s run to the end, then twice more with a capture and restore at half time.
    void roundTrip(const std::function<ReplayRun()>& make, bool enemyAI, const char* name) {
        ReplayRun whole = make();
        ASSERT_FALSE(HasFatalFailure());
        play(whole, kTicks);
        ASSERT_EQ(whole.hashes.size(), static_cast<size_t>(kTicks / kHashEvery));
        for (const Into into : {Into::SameWorld, Into::FreshWorld}) {
            SCOPED_TRACE(into == Into::SameWorld ? "restored into the same world" : "restored into a fresh world");
            ReplayRun run = make();
            play(run, kTicks / 2);
            ASSERT_FALSE(run.world().automapOpen);
            const WorldCheckpoint c = run.world().captureCheckpoint();
            std::string error;
            if (into == Into::SameWorld) {
                ASSERT_TRUE(run.world().restoreCheckpoint(c, error)) << error;
            } else {
                ASSERT_TRUE(moveOntoFreshWorld(run, c, error)) << error;
            }
            EXPECT_TRUE(run.world().enemyAIEnabled);
            EXPECT_FALSE(run.world().godMode);
            run.world().setEnemyAIEnabled(enemyAI);
            run.world().godMode = enemyAI; // the hunts keep the player alive
            play(run, kTicks);
            ASSERT_EQ(run.hashes.size(), whole.hashes.size());
            for (size_t k = 0; k < whole.hashes.size(); ++k) {
                EXPECT_EQ(run.hashes[k], whole.hashes[k]) << "tick " << (k + 1) * kHashEvery;
            }
        }
        std::printf("round trip %s: N %d, K %d, capture at %d, final hash %016llx\n", name, kTicks, kHashEvery,
                    kTicks / 2, static_cast<unsigned long long>(whole.hashes.back()));
    }

    ResourceStore store;
};

// Every state the replays reach restores, and restoring changes none of what follows: a run that
// restores its own capture every 50 ticks ends like the uninterrupted one. A pending save is left
// to finish first, since a restore drops the saving zone's request.
TEST_F(RestoreRoundTrip, RestoringEveryFiftyTicksChangesNothing) {
    std::string error;
    std::vector<std::pair<std::function<ReplayRun()>, bool>> makers;
    makers.emplace_back([&] { return replay::milestone::makeRun(store, error); }, false);
    makers.emplace_back([&] { return huntRun(store, "UNDERGROUND/T1U1.3DG", "Tank", kTicks, error); }, true);
    makers.emplace_back([&] { return huntRun(store, "HITEK/T1H1.3DG", "Spider", kTicks, error); }, true);
    for (const auto& [make, enemyAI] : makers) {
        ReplayRun whole = make();
        ASSERT_TRUE(error.empty()) << error;
        play(whole, kTicks);
        ReplayRun run = make();
        int restores = 0;
        while (run.tickIndex < kTicks) {
            play(run, run.tickIndex + 50);
            if (run.saveCountdown || run.world().savingZone.saveRequest) {
                continue;
            }
            const WorldCheckpoint c = run.world().captureCheckpoint();
            ASSERT_TRUE(run.world().restoreCheckpoint(c, error)) << error << " at tick " << run.tickIndex;
            run.world().setEnemyAIEnabled(enemyAI);
            run.world().godMode = enemyAI;
            ++restores;
        }
        EXPECT_GE(restores, 30);
        EXPECT_EQ(run.hashes, whole.hashes) << run.world().content->levelPath;
    }
}

TEST_F(RestoreRoundTrip, TheMilestoneWithTheAIOffTicksOnAsIfNeverStopped) {
    roundTrip(
        [this] {
            std::string error;
            ReplayRun run = replay::milestone::makeRun(store, error);
            EXPECT_TRUE(error.empty()) << error;
            return run;
        },
        false, "UNDERGROUND/T1U1 (AI off)");
}

TEST_F(RestoreRoundTrip, TheHuntsWithTheAIOnTickOnAsIfNeverStopped) {
    struct Hunt {
        const char* path;
        const char* hunter;
    };
    for (const Hunt& hunt : {Hunt{"UNDERGROUND/T1U1.3DG", "Tank"}, Hunt{"HITEK/T1H1.3DG", "Spider"}}) {
        SCOPED_TRACE(hunt.path);
        roundTrip(
            [this, hunt] {
                std::string error;
                ReplayRun run = huntRun(store, hunt.path, hunt.hunter, kTicks, error);
                EXPECT_TRUE(error.empty()) << error;
                return run;
            },
            true, hunt.path);
    }
}

} // namespace
} // namespace kavel::checkpoint_test
