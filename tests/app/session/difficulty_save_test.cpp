// The writer judges the player's vitals by the difficulty the capture was played at, as a fresh load
// of the level does. On a level whose difficulty table raises the player's maxima above its class's
// at every difficulty, the judgement (on the game thread's context and in the save task) and a
// restore into a freshly loaded level both accept the player at the table's maximum and both refuse
// a value just past it. On the sample world, whose table raises them at the gentlest difficulty only
// (150 against 100), the game's own level start, save and lift do the same.

#include "app/main_loop_frame.h"
#include "app/save_app_fixture.h"
#include "app/session/level_load.h"
#include "app/session/level_transition.h"
#include "app/session/scene_step.h"
#include "content/content_loading.h"
#include "persist/checkpoint/checkpoint_judge.h"
#include "persist/save/save_tasks.h"
#include "world/content_readings/difficulty.h"
#include "writers/content_writer.h"
#include "world/tick/milestone_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kavel {
namespace {

constexpr float kEnergyMax[] = {400.0f, 300.0f, 200.0f, 150.0f};
constexpr float kShieldMax[] = {350.0f, 250.0f, 175.0f, 125.0f};
constexpr const char* kActorNumbers = "invalid checkpoint actor numbers";

// A player whose class stops its vitals at 100 on a level whose table raises them at each
// difficulty; the table sits in a class file of its own, as a level's shared files give it.
ContentSetBuilder raisedMaximaLevel() {
    ContentSetBuilder set;
    std::vector<TextNode>& table = set.commonClassFiles["DIFFICULTY"].header;
    for (int level = 0; level < 4; ++level) {
        table.push_back(textAssign("difficulty-level", {std::to_string(level)}));
        table.push_back(textAssign("player-nrj-max", {formatContentFloat(kEnergyMax[level])}));
        table.push_back(textAssign("player-shield-max", {formatContentFloat(kShieldMax[level])}));
    }
    set.addClass("THING", "Hero").statements = {
        textBlock("Energy", {}, {textAssign("Initial", {"50"}), textAssign("Max", {"100"})}),
        textBlock("Shield", {}, {textAssign("Initial", {"40"}), textAssign("Max", {"100"})})};
    set.addObject("Hero", 300.0f, 300.0f, "player");
    return set;
}

struct LoadedLevel {
    SceneContent content;
    Level level;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();

    LoadedLevel(const ContentSetBuilder& set, uint32_t difficulty) {
        level.width = 20;
        level.height = 20;
        std::string error;
        EXPECT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error) &&
                    world->load(content, level, error, difficulty))
            << error;
    }
};

// The three verdicts on a capture: empty where it is accepted, else the message.
struct Verdicts {
    std::string context;
    std::string task;
    std::string freshLoad;
};

Verdicts judge(const ContentSetBuilder& set, uint32_t difficulty, const GameWorld& source,
               const WorldCheckpoint& capture, const std::string& slot) {
    Verdicts out;
    const CheckpointJudgeContext context = makeCheckpointJudgeContext(source);
    if (!judgeCheckpointIn(context, capture, out.context)) {
        EXPECT_FALSE(out.context.empty());
    }

    auto save = std::make_unique<SaveData>();
    save->currentLevel = set.levelPath;
    save->levels[set.levelPath].world = capture;
    auto judged = std::make_unique<SaveJudge>();
    judged->world = context;
    std::mutex saveMutex;
    const SaveResult result = runSaveTask(saveMutex, std::move(save), std::move(judged), {}, slot, "P", false);
    out.task = result.ok ? std::string() : result.error;
    EXPECT_EQ(result.ok, std::filesystem::exists(slot));
    std::filesystem::remove(slot);

    LoadedLevel fresh(set, difficulty);
    if (!fresh.world->restoreCheckpoint(capture, out.freshLoad)) {
        EXPECT_FALSE(out.freshLoad.empty());
    } else {
        out.freshLoad.clear();
    }
    return out;
}

TEST(DifficultyJudgement, TheWriterAndAFreshLoadHoldThePlayerToTheDifficultysMaxima) {
    const ContentSetBuilder set = raisedMaximaLevel();
    const SaveFolder folder;
    const std::string slot = (folder.root / "slot.kvs").string();
    const float above = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        bool energyPast; // the next float above the table's maximum
        bool shieldPast;
        const char* verdict;
    };
    const Row rows[] = {
        {"both vitals at the difficulty's maxima", false, false, ""},
        {"energy just past its maximum", true, false, kActorNumbers},
        {"shield just past its maximum", false, true, kActorNumbers},
    };
    for (uint32_t difficulty = 0; difficulty < 4; ++difficulty) {
        LoadedLevel loaded(set, difficulty);
        ActorState& player = loaded.world->playerActor();
        // The load already raises the player's maxima to the table's.
        ASSERT_EQ(player.energyMax, kEnergyMax[difficulty]);
        ASSERT_EQ(player.shieldMax, kShieldMax[difficulty]);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + " at difficulty " + std::to_string(difficulty));
            const float energy = kEnergyMax[difficulty];
            const float shield = kShieldMax[difficulty];
            player.energy = row.energyPast ? std::nextafter(energy, above) : energy;
            player.shield = row.shieldPast ? std::nextafter(shield, above) : shield;
            const Verdicts verdicts = judge(set, difficulty, *loaded.world, loaded.world->captureCheckpoint(), slot);
            EXPECT_EQ(verdicts.context, row.verdict);
            EXPECT_EQ(verdicts.task, row.verdict);
            EXPECT_EQ(verdicts.freshLoad, row.verdict);
        }
    }
}

constexpr float kEasyMaximum = 150.0f; // the sample table's player maxima at difficulty 0

struct DifficultyGame {
    SaveFolder folder;
    std::unique_ptr<App> app = std::make_unique<App>();

    explicit DifficultyGame(int difficulty) {
        app->options.saveProfile = "P";
        app->options.difficulty = difficulty;
        app->saveSlotPath = (folder.root / "slot1.kvs").string();
        app->slotIsDefault = false;
        app->retryEnabled = true;
        EXPECT_TRUE(app->resources.open(sampleWorldTree().string())) << app->resources.error;
        testing::internal::CaptureStdout();
        const bool loaded = loadLevelData(*app, kSaveTestLevel, nullptr, false, false, false, -1, nullptr, false);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(loaded) << app->loadError;
        app->world.setEnemyAIEnabled(false);
    }
    ~DifficultyGame() {
        if (app->saveFuture.valid()) {
            app->saveFuture.wait();
        }
    }

    // One frame as the main loop runs it; a lift's level change once no task is pending.
    void frame(const WorldInput& input) {
        playMainLoopFrame(*app, input);
    }

    void rideLift() {
        const std::string from = app->content.levelPath;
        ContentPosition at;
        for (const ContentObject& o : app->content.objects) {
            if (app->content.classes[o.classIndex].name == "Lift") {
                at = o.position;
            }
        }
        // The lift's fare.
        playerOf(*app).money = 1000;
        testing::internal::CaptureStdout();
        for (int f = 0; f < 1200 && app->content.levelPath == from && !testing::Test::HasFatalFailure(); ++f) {
            frame(replay::milestone::placed(at, 0));
        }
        testing::internal::GetCapturedStdout();
        ASSERT_NE(app->content.levelPath, from);
    }

    // The level-start record's retry write, judged in its task: true when the task accepted it.
    bool levelStartJudged() {
        App& a = *app;
        if (!saveTaskPending(a)) {
            storeRetrySession(a);
        }
        testing::internal::CaptureStderr();
        pollUntilTaken(a);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("retry"), std::string::npos) << err;
        return a.levelStartJudged;
    }

    // The pad's background save with the player at `energy`: empty when written, else the refusal.
    std::string saveWithEnergy(float energy) {
        App& a = *app;
        playerOf(a).energy = energy;
        playerOf(a).shield = playerOf(a).shieldMax;
        std::string error;
        if (!startAsyncSave(a, 0, error)) {
            return error;
        }
        a.saveFuture.wait();
        const SaveResult result = a.saveFuture.get();
        return result.ok ? std::string() : result.error;
    }
};

// A fresh App's load of the save file: empty when it loads, else the load's message.
std::string freshLoad(const std::string& path) {
    App loaded;
    loaded.resources.open(sampleWorldTree().string());
    loaded.options.saveProfile = "P";
    testing::internal::CaptureStdout();
    const bool ok = loadSaveGame(loaded, path);
    testing::internal::GetCapturedStdout();
    return ok ? std::string() : loaded.loadError;
}

// Every difficulty, from the sample world's first level and after its lift: the writer takes the
// player at the difficulty's maxima and refuses just past them, as a fresh load does.
TEST(EveryDifficulty, TheLevelStartAndSavesAreJudgedAsAFreshLoadJudgesThemAtTheStartAndAfterALift) {
    for (int difficulty = 0; difficulty <= 3; ++difficulty) {
        SCOPED_TRACE("difficulty " + std::to_string(difficulty));
        DifficultyGame game(difficulty);
        App& app = *game.app;
        ASSERT_EQ(app.world.difficulty.level, difficulty);
        if (difficulty == 0) {
            // The one row whose maxima pass the player's class: the case a copy without the
            // difficulty table got wrong.
            ASSERT_EQ(playerOf(app).energyMax, kEasyMaximum);
        }

        // The writer's verdict on the player at `energy`, and a fresh load's of the same world
        // written unjudged.
        const auto verdicts = [&](float energy) {
            std::pair<std::string, std::string> both{game.saveWithEnergy(energy), "unwritten"};
            SaveData unjudged;
            unjudged.currentLevel = app.content.levelPath;
            std::string error;
            const std::string forced = (game.folder.root / "unjudged.kvs").string();
            if (captureSaveState(app, unjudged.levels[unjudged.currentLevel], error) &&
                writeSaveFile(forced, unjudged, error)) {
                both.second = freshLoad(forced);
            }
            return both;
        };
        const auto judgedAlike = [&] {
            const float maximum = playerOf(app).energyMax;
            EXPECT_TRUE(game.levelStartJudged());
            // At the maximum the save is written with its restart record, and loads.
            EXPECT_EQ(game.saveWithEnergy(maximum), "");
            SaveData save;
            std::string error;
            ASSERT_TRUE(readSaveFile(app.saveSlotPath, save, error)) << error;
            EXPECT_TRUE(save.restartCheckpoint.has_value());
            EXPECT_EQ(playerOf(save).energy, maximum);
            EXPECT_EQ(freshLoad(app.saveSlotPath), "");

            // Just past the player's maximum the writer agrees with the load; where the table raises
            // the maximum past the class's, both refuse. Far past every ceiling both refuse.
            const auto justPast = verdicts(std::nextafter(maximum, std::numeric_limits<float>::infinity()));
            EXPECT_EQ(justPast.first, justPast.second);
            if (difficulty == 0) {
                EXPECT_EQ(justPast.first, kActorNumbers);
            }
            const auto farPast = verdicts(2.0f * kMaxDifficultyValue);
            EXPECT_EQ(farPast.first, kActorNumbers);
            EXPECT_EQ(farPast.second, kActorNumbers);
            playerOf(app).energy = maximum;
        };
        {
            SCOPED_TRACE("at the level start");
            judgedAlike();
        }
        ASSERT_NO_FATAL_FAILURE(game.rideLift());
        ASSERT_EQ(app.world.difficulty.level, difficulty);
        {
            SCOPED_TRACE("after the lift");
            judgedAlike();
        }
    }
}

} // namespace
} // namespace kavel
