// Captures of every sample level and of the replays with the enemy AI on survive a save: the
// decoded checkpoint encodes again to the same bytes, so every stored member came back.

#include "archive_fixture.h"

#include "persist/checkpoint/checkpoint_fixture.h"

#include <algorithm>
#include <cstdio>

namespace kavel::archive_test {
namespace {

using checkpoint_test::huntRun;
using checkpoint_test::sampleLevelPaths;

// SetUp asserts that the store opens, and a fatal failure there keeps the test body from running,
// so no test works on a closed store.
class WorldRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())) << replay::sampleWorld(); }

    // Encodes, decodes and encodes again; returns the payload size.
    static size_t roundTrip(const WorldCheckpoint& c) {
        // The first encoding is the reference. The decoded copy is encoded by the same code, so a
        // member that is written but not read back shows up as a byte difference.
        const std::vector<uint8_t> bytes = encode(c);
        WorldCheckpoint back;
        std::string error;
        EXPECT_TRUE(decodeWorldCheckpoint(bytes, kSaveFormatVersion, back, error)) << error;
        const std::vector<uint8_t> again = encode(back);
        // The form with both ends given stops at the shorter list, so payloads of unequal length
        // are not read past their end. The sizes are compared as well, because a second payload
        // that is just the start of the first would leave at on again.end() although bytes are
        // lost.
        const auto [at, unused] = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
        EXPECT_TRUE(again.size() == bytes.size() && at == again.end())
            << "sizes " << again.size() << " and " << bytes.size() << ", first difference at byte "
            << (at - again.begin());
        EXPECT_EQ(back.actors.size(), c.actors.size());
        EXPECT_EQ(back.projectiles.size(), c.projectiles.size());
        EXPECT_EQ(back.randomState, c.randomState);
        EXPECT_TRUE(checkpoint_test::validates(back));
        // The endpoints' coordinates are not stored: the contact and route walks read them, so a
        // decoded graph has them back, in list order, as the saved world had them.
        EXPECT_EQ(back.navGraph.has_value(), c.navGraph.has_value());
        if (back.navGraph && c.navGraph) {
            for (const auto axis : {&NativeNavGraph::axisU, &NativeNavGraph::axisV}) {
                EXPECT_EQ(coordinates((*back.navGraph).*axis), coordinates((*c.navGraph).*axis));
            }
        }
        return bytes.size();
    }

    static std::vector<float> coordinates(const NativeNavGraphAxis& axis) {
        std::vector<float> list;
        // Follows the upper links from the lowest endpoint. The size check ends the walk after as
        // many steps as there are endpoints, so links that form a loop give a wrong list to
        // compare and not a hang.
        for (uint32_t e = axis.lowest; e != kNavNoEndpoint && list.size() < axis.endpoints.size();
             e = axis.endpoints[e].upper) {
            list.push_back(axis.endpoints[e].coordinate);
        }
        return list;
    }

    ResourceStore store;
};

TEST_F(WorldRoundTrip, EverySampleLevel) {
    const std::vector<std::string> paths = sampleLevelPaths();
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        replay::LoadedLevel level;
        std::string error;
        ASSERT_TRUE(replay::loadLevel(store, path, level, error)) << error;
        const size_t size = roundTrip(level.world->captureCheckpoint());
        std::printf("%s: payload %zu bytes, %zu actors\n", path.c_str(), size, level.world->actors.size());
    }
}

TEST_F(WorldRoundTrip, TheReplaysWithTheAIOnEveryFiftyTicks) {
    struct Hunt {
        const char* path;
        const char* hunter;
    };
    for (const Hunt& hunt : {Hunt{"UNDERGROUND/T1U1.3DG", "Tank"}, Hunt{"HITEK/T1H1.3DG", "Spider"}}) {
        SCOPED_TRACE(hunt.path);
        std::string error;
        replay::ReplayRun run = huntRun(store, hunt.path, hunt.hunter, 1800, error);
        ASSERT_TRUE(error.empty()) << error;
        size_t largest = 0;
        size_t withProjectiles = 0;
        for (size_t t = 0; t < run.script.size(); ++t) {
            run.step();
            // The step comes before this test and t starts at 0, so captures are taken after steps
            // 1, 51, 101 and so on.
            if (t % 50 != 0) {
                continue;
            }
            SCOPED_TRACE(t);
            const WorldCheckpoint c = run.world().captureCheckpoint();
            largest = std::max(largest, roundTrip(c));
            withProjectiles += c.projectiles.empty() ? 0 : 1;
            // The checks in roundTrip are mostly non-fatal and come back here. Stopping at the
            // first bad capture keeps the report to the tick named in the trace, without repeats
            // from the ticks after it.
            if (HasFatalFailure() || HasNonfatalFailure()) {
                return;
            }
        }
        std::printf("%s: largest payload %zu bytes; captures with projectiles: %zu\n", hunt.path, largest,
                    withProjectiles);
    }
}

} // namespace
} // namespace kavel::archive_test
