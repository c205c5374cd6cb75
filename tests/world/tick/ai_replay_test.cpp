// The replay of the sample world with the enemy AI on: the tank of UNDERGROUND/T1U1 and the spider of
// HITEK/T1H1 hunt a scripted player. The same script gives the stored hashes, and the same hashes run
// after run, in another process, from a copy of the world taken halfway, and from the archive form of
// the sample world.

#include "replay_hashes.h"
#include "replay_harness.h"

#include "ai/enemy_route.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kavel::replay {
namespace {

// Keep this a multiple of kHashEvery: the first test expects exactly kTicks / kHashEvery hashes,
// here 1800 / 100 = 18.
constexpr int kTicks = 1800; // 30 s
constexpr int kHashEvery = 100;

// stored and storedName must name the same list, because the name labels the freshly printed
// hashes while the pointer supplies the ones compared.
struct AILevel {
    const char* path;
    const char* hunter; // the class that hunts the player
    const stored::Hashes* stored;
    const char* storedName;
};

const AILevel kLevels[] = {{"UNDERGROUND/T1U1.3DG", "Tank", &stored::kTankHunt, "kTankHunt"},
                           {"HITEK/T1H1.3DG", "Spider", &stored::kSpiderHunt, "kSpiderHunt"}};

// Returns the first match in content order, or kNoIndex. Callers use the result both as a
// subscript into objects and as the actor number that owns a shot.
uint64_t objectOfClass(const LoadedLevel& level, const std::string& name) {
    for (const ContentObject& object : level.content->objects) {
        if (object.classIndex < level.content->classes.size() && level.content->classes[object.classIndex].name == name) {
            return object.index;
        }
    }
    return kNoIndex;
}

WorldInput placed(ContentPosition at) {
    WorldInput input;
    input.placeDirect = true;
    input.placeX = at.x;
    input.placeY = at.y;
    input.placeDirection = 0;
    input.commands = kCommandNoTurn;
    input.reserved = 0;
    return input;
}

// Open ground `distance` navigation units from the hunter along one of the directions, with a clear
// line to it for the level and for the hunter's routes.
std::optional<ContentPosition> spotFrom(const LoadedLevel& level, uint64_t hunter, float distance,
                                        std::initializer_list<int32_t> directions) {
    // hunter is used as a subscript here without a check, so makeRun rules out kNoIndex before
    // calling.
    const ContentPosition from = level.content->objects[hunter].position;
    const NativeNavPoint start = navSpacePoint(from.x, from.y);
    for (const int32_t d : directions) {
        // One direction step is 15 degrees, so 24 steps make a full turn.
        const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
        const double u = start.u + std::sin(angle) * distance;
        const double v = start.v + std::cos(angle) * distance;
        // Turns navigation units back into map coordinates. With direction 6 (90 degrees) and
        // distance 250, u grows by 250 and v stays, which shifts x by about 223.6 and y by about
        // 111.8.
        const ContentPosition at{static_cast<float>((u - v) * 0.8944271802902222),
                                 static_cast<float>((u + v) * 0.4472135901451111)};
        const bool graphClear = !enemyObstacleQuery(*level.world, hunter, level.world->player, start,
                                                    navSpacePoint(at.x, at.y), {24.0f, 24.0f}, false);
        // The first direction that passes all three tests wins, so the order of the list decides
        // where the player stands, and with it the hashes.
        if (level.level->isGroundAt(at.x, at.y) && level.level->isSegmentClear(from.x, from.y, at.x, at.y, 16.0f) &&
            graphClear) {
            return at;
        }
    }
    return std::nullopt;
}

void append(std::vector<WorldInput>& script, int ticks, const WorldInput& input) {
    script.insert(script.end(), static_cast<size_t>(ticks), input);
}

// The player stands in the hunter's sight, then close to it, then drives off firing.
ReplayRun makeRun(const ResourceStore& store, const AILevel& which, std::string& error) {
    // On failure the run comes back incomplete and error is set, so callers must look at error
    // before playing it.
    ReplayRun run;
    run.store = &store;
    if (!loadLevel(store, which.path, run.current, error)) {
        return run;
    }
    GameWorld& world = run.world();
    world.setEnemyAIEnabled(true);
    world.godMode = true; // keeps the hunt going for the whole run
    const uint64_t hunter = objectOfClass(run.current, which.hunter);
    if (hunter == kNoIndex) {
        error = std::string("no ") + which.hunter;
        return run;
    }
    // The four quarter turns are tried first (90, 0, 180 and 270 degrees), then the diagonals
    // between them.
    const auto far = spotFrom(run.current, hunter, 250.0f, {6, 0, 12, 18, 3, 9, 15, 21});
    const auto near = spotFrom(run.current, hunter, 110.0f, {6, 0, 12, 18, 3, 9, 15, 21});
    if (!far || !near) {
        error = "no open spot near the hunter";
        return run;
    }
    std::vector<WorldInput>& s = run.script;
    // Idle for 60 ticks, far for 700 and near for 400 puts the start of the drive at tick 1160.
    // The drive is appended for kTicks, more than the 640 ticks left, so the script can't run out
    // before the replay ends.
    append(s, 60, WorldInput{});
    append(s, 700, placed(*far));
    append(s, 400, placed(*near));
    WorldInput drive;
    drive.thrust = 1.0f;
    drive.aimPresent = true;
    drive.aimX = -1.0f;
    drive.aimY = 0.3f;
    drive.fire = true;
    append(s, kTicks, drive);
    return run;
}

// from and to only set how many steps to take; the position in the replay is the run's own
// tickIndex. The result is every hash gathered since the run began, so a run resumed halfway still
// returns the full list.
std::vector<uint64_t> play(ReplayRun& run, int from, int to) {
    for (int t = from; t < to; ++t) {
        run.step();
        if (run.tickIndex % kHashEvery == 0 || run.tickIndex == kTicks) {
            run.hashes.push_back(worldHash(run.world()));
        }
    }
    return run.hashes;
}

class AIReplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((sampleWorld() / "tree").string())) << sampleWorld(); }
    ReplayRun fresh(const AILevel& which) {
        std::string error;
        ReplayRun run = makeRun(store, which, error);
        EXPECT_TRUE(error.empty()) << error;
        return run;
    }
    // Runs keep a pointer to this store, so it has to outlive them.
    ResourceStore store;
};

TEST_F(AIReplay, PlaysTheSameWayEveryTimeFromACopyAndFromTheArchives) {
    ResourceStore archives;
    ASSERT_TRUE(archives.open((sampleWorld() / "archives").string()));
    for (const AILevel& which : kLevels) {
        SCOPED_TRACE(which.path);
        ReplayRun first = fresh(which);
        ASSERT_FALSE(HasFatalFailure());
        const uint64_t hunter = objectOfClass(first.current, which.hunter);
        bool hunterFired = false;
        std::vector<uint64_t> hashes;
        for (int t = 0; t < kTicks; ++t) {
            // Played one tick at a time so that the projectiles can be examined after each tick; a
            // shot may be gone by the next hash.
            play(first, t, t + 1);
            for (const Projectile& shot : first.world().projectiles) {
                // A shot without an owner never matches, since the right side always holds a
                // value.
                hunterFired = hunterFired || shot.ownerActor == std::optional<uint64_t>(hunter);
            }
        }
        hashes = first.hashes;
        ASSERT_EQ(hashes.size(), static_cast<size_t>(kTicks / kHashEvery));
        EXPECT_TRUE(hunterFired); // the AI really ran
        const std::string changed = stored::playedDifferently(std::string("The hunt on ") + which.path, hashes,
                                                              *which.stored, kHashEvery);
        EXPECT_TRUE(changed.empty()) << changed;

        ReplayRun second = fresh(which);
        EXPECT_EQ(play(second, 0, kTicks), hashes);

        ReplayRun original = fresh(which);
        play(original, 0, kTicks / 2);
        // Taken after 900 ticks, with nine hashes already in the list. The copy plays to the end
        // before the original goes on, so state shared between the two would show up as a
        // difference in the original's hashes.
        ReplayRun copy = original;
        EXPECT_EQ(play(copy, kTicks / 2, kTicks), hashes);
        EXPECT_EQ(play(original, kTicks / 2, kTicks), hashes);

        std::string error;
        // The script is built anew from the archives, so the chosen spots have to agree as well as
        // the ticks.
        ReplayRun packed = makeRun(archives, which, error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(play(packed, 0, kTicks), hashes);
        std::printf("ai replay %s: N %d, K %d, final hash %016llx\n", which.path, kTicks, kHashEvery,
                    static_cast<unsigned long long>(hashes.back()));
        std::printf("stored hashes %s: %s\n", which.storedName, stored::hashList(hashes).c_str());
    }
}

// Run by the test below in a process of its own.
TEST_F(AIReplay, ChildPrintsItsFinalHashes) {
    if (std::getenv("KAVEL_AI_REPLAY_CHILD") == nullptr) {
        GTEST_SKIP() << "run by AnotherProcessGivesTheSameHashes";
    }
    for (const AILevel& which : kLevels) {
        ReplayRun run = fresh(which);
        const std::vector<uint64_t> hashes = play(run, 0, kTicks);
        // The parent test searches for this exact text, so the format must stay the same as in its
        // snprintf call.
        std::printf("final-hash %s %016llx\n", which.path, static_cast<unsigned long long>(hashes.back()));
    }
}

TEST_F(AIReplay, AnotherProcessGivesTheSameHashes) {
    std::vector<std::string> expected;
    for (const AILevel& which : kLevels) {
        ReplayRun run = fresh(which);
        const std::vector<uint64_t> hashes = play(run, 0, kTicks);
        char line[128];
        std::snprintf(line, sizeof line, "final-hash %s %016llx", which.path,
                      static_cast<unsigned long long>(hashes.back()));
        expected.emplace_back(line);
    }
    // This link is Linux's path to the running executable, so the child is the same binary.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The variable lifts the child's skip, the filter keeps it to that one test, and 2>&1 brings
    // its error output into the failure message.
    const std::string command =
        "KAVEL_AI_REPLAY_CHILD=1 '" + self + "' --gtest_filter=AIReplay.ChildPrintsItsFinalHashes 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    // Long lines arrive in pieces and are joined again in output. Reading to the end before pclose
    // keeps the child from stalling on a full pipe.
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
        output += buffer;
    }
    // A skipped test also exits with 0, so it is the search for the lines below that proves the
    // child really played.
    EXPECT_EQ(pclose(child), 0) << output;
    for (const std::string& line : expected) {
        EXPECT_NE(output.find(line), std::string::npos) << output;
    }
}

} // namespace
} // namespace kavel::replay
