// The headless milestone on UNDERGROUND/T1U1 with the enemy AI off, replayed: the same script gives
// the stored hashes, and the same hashes run after run, in another process, from a copy of the world
// taken halfway, and from the archive form of the sample world.

#include "milestone_script.h"
#include "replay_hashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace kavel::replay {
namespace {

using milestone::kHashEvery;
using milestone::kTicks;
using milestone::makeRun;

// Steps the run through the ticks `from` to `to` and returns every hash it has gathered since its
// own start, not only those of this range. A run played in two halves, or a copy taken between
// them, can therefore be compared directly with one played in a single call.
std::vector<uint64_t> play(ReplayRun& run, int from, int to) {
    for (int t = from; t < to; ++t) {
        run.step();
        // The step has already raised tickIndex, so the first hash is taken after tick 100, not
        // before tick 1. The last tick, 1800, meets both conditions and is still hashed once,
        // which gives 18 hashes.
        if (run.tickIndex % kHashEvery == 0 || run.tickIndex == kTicks) {
            run.hashes.push_back(worldHash(run.world()));
        }
    }
    return run.hashes;
}

// A ReplayRun keeps a pointer to its store and reads the next level through it when the lift
// leaves, so the store must outlive the runs made from it.
class Replay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((sampleWorld() / "tree").string())) << sampleWorld(); }
    ReplayRun fresh() {
        std::string error;
        ReplayRun run = makeRun(store, error);
        EXPECT_TRUE(error.empty()) << error;
        return run;
    }
    ResourceStore store;
};

TEST_F(Replay, PlaysTheMilestoneTheSameWayEveryTime) {
    ReplayRun first = fresh();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint64_t> hashes = play(first, 0, kTicks);
    ASSERT_EQ(hashes.size(), static_cast<size_t>(kTicks / kHashEvery));

    const Observations& seen = first.seen;
    EXPECT_TRUE(seen.fired);
    EXPECT_TRUE(seen.turned);
    EXPECT_TRUE(seen.tankDestroyed);
    EXPECT_GE(seen.pickups, 7u);
    EXPECT_TRUE(seen.gateOpened);
    EXPECT_TRUE(seen.saveRequested);
    EXPECT_TRUE(seen.saveFinished);
    EXPECT_EQ(seen.transitionTarget, "UNDERGROUND/T2U1.3DG");
    EXPECT_TRUE(seen.changedLevel) << seen.failure;
    EXPECT_EQ(first.world().content->levelPath, "UNDERGROUND/T2U1.3DG");
    // The tank's reward and the money bag, less the save's price and the lift's fare.
    EXPECT_EQ(seen.carriedMoney, 150 + 1000 - 300 - 500);
    // The red key and both parts of code 7 came along.
    EXPECT_EQ(first.world().playerActor().heldClasses.size(), 3u);

    const std::string changed =
        stored::playedDifferently("The milestone replay", hashes, stored::kMilestone, kHashEvery);
    EXPECT_TRUE(changed.empty()) << changed;

    // Loaded anew in the same process, so anything the first run left behind outside its own world
    // would show up as a different hash.
    ReplayRun second = fresh();
    EXPECT_EQ(play(second, 0, kTicks), hashes);
    std::printf("replay: N %d, K %d, final hash %016llx\n", kTicks, kHashEvery,
                static_cast<unsigned long long>(hashes.back()));
    std::printf("stored hashes kMilestone: %s\n", stored::hashList(hashes).c_str());
}

TEST_F(Replay, ACopyTakenHalfwayFinishesLikeTheOriginal) {
    ReplayRun whole = fresh();
    const std::vector<uint64_t> expected = play(whole, 0, kTicks);

    ReplayRun original = fresh();
    play(original, 0, kTicks / 2);
    // Copies the script, the tick index, the timers and the hashes so far along with the world, so
    // the copy goes on from tick 900.
    ReplayRun copy = original;
    EXPECT_NE(copy.current.content.get(), original.current.content.get());
    EXPECT_EQ(copy.world().content, copy.current.content.get());
    // The copy plays to its end before the original goes on. If the two shared any changing state,
    // the original would now start from the wrong place and its hashes would differ.
    EXPECT_EQ(play(copy, kTicks / 2, kTicks), expected);
    EXPECT_EQ(play(original, kTicks / 2, kTicks), expected);
}

TEST_F(Replay, TheArchiveFormPlaysLikeTheTree) {
    ReplayRun tree = fresh();
    const std::vector<uint64_t> expected = play(tree, 0, kTicks);
    ResourceStore archives;
    ASSERT_TRUE(archives.open((sampleWorld() / "archives").string()));
    std::string error;
    ReplayRun packed = makeRun(archives, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(play(packed, 0, kTicks), expected);
}

TEST_F(Replay, AFollowingCameraPlaysTheSameEveryTime) {
    ReplayRun first = fresh();
    first.followCamera = true;
    // Copied before the first tick with the camera already on. The two runs are compared with each
    // other only, not with the stored hashes, which were taken without a following camera.
    ReplayRun second = first;
    EXPECT_EQ(play(first, 0, kTicks), play(second, 0, kTicks));
}

// ReplayRun by the test below in a process of its own.
TEST_F(Replay, ChildPrintsItsFinalHash) {
    // Skipped in an ordinary run of the suite; the variable is set only on the command line that
    // the next test builds.
    if (std::getenv("KAVEL_REPLAY_CHILD") == nullptr) {
        GTEST_SKIP() << "run by AnotherProcessGivesTheSameHash";
    }
    ReplayRun run = fresh();
    const std::vector<uint64_t> hashes = play(run, 0, kTicks);
    std::printf("final-hash %016llx\n", static_cast<unsigned long long>(hashes.back()));
}

TEST_F(Replay, AnotherProcessGivesTheSameHash) {
    ReplayRun run = fresh();
    const std::vector<uint64_t> hashes = play(run, 0, kTicks);
    char expected[64];
    // Must match the child's printf exactly, down to the 16 zero-padded digits, because the output
    // is searched for this text.
    std::snprintf(expected, sizeof expected, "final-hash %016llx", static_cast<unsigned long long>(hashes.back()));

    // Resolved here and not in the command, where /proc/self would name the shell's process
    // instead of this test binary.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "KAVEL_REPLAY_CHILD=1 '" + self + "' --gtest_filter=Replay.ChildPrintsItsFinalHash 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(pclose(child), 0) << output;
    // A skipped test also ends with exit status 0, so the status alone would not prove that the
    // child played; its printed hash does.
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

} // namespace
} // namespace kavel::replay
