// The player's carry through the App's own level change on the sample world: every level of
// UNDERGROUND from T2U1 on places a red key and a code's two parts at one index each, and the
// player who takes them in two levels holds two items of each class and index. The game saves
// them, loads them and restarts the level that holds them, and the code taken twice opens its gate.

#include "app/session/level_transition.h"

#include "app/main_loop_frame.h"
#include "app/save_app_fixture.h"
#include "app/session/level_load.h"
#include "app/session/scene_step.h"
#include "world/records/lift_gate_state.h"
#include "world/tick/milestone_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

const char* const kCarried[] = {"Red-Key", "Code-Part-1", "Code-Part-2"};

uint64_t objectOfClass(const App& app, const std::string& name) {
    for (const ContentObject& o : app.content.objects) {
        if (o.classIndex < app.content.classes.size() && app.content.classes[o.classIndex].name == name) {
            return o.index;
        }
    }
    ADD_FAILURE() << "no " << name << " in " << app.content.levelPath;
    return 0;
}

size_t heldOfClass(const std::vector<HeldItem>& items, const std::string& name) {
    return static_cast<size_t>(
        std::count_if(items.begin(), items.end(), [&name](const HeldItem& item) { return item.className == name; }));
}

// A game played frame by frame as the main loop runs it, one tick a frame, without a window.
struct Route {
    SaveFolder folder;
    std::unique_ptr<App> app = std::make_unique<App>();
    std::string out;
    std::string err;

    explicit Route(const std::string& level) {
        app->options.saveProfile = "P";
        app->saveSlotPath = (folder.root / "slot1.kvs").string();
        app->slotIsDefault = false;
        app->retryEnabled = true;
        EXPECT_TRUE(app->resources.open(sampleWorldTree().string())) << app->resources.error;
        capture();
        EXPECT_TRUE(loadLevelData(*app, level, nullptr, false, false, false, -1, nullptr, false)) << app->loadError;
        release();
        // The route is about what the player carries: nothing shoots it on the way.
        app->world.setEnemyAIEnabled(false);
        app->world.godMode = true;
    }
    ~Route() {
        if (app->saveFuture.valid()) {
            app->saveFuture.wait();
        }
    }

    void capture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void release() {
        out += testing::internal::GetCapturedStdout();
        err += testing::internal::GetCapturedStderr();
    }

    // The world's tick, the scene's animation fed back, the save tasks, then the level end.
    void frame(const WorldInput& input) {
        playMainLoopFrame(*app, input);
    }

    // Stands on the object until `done`; false when it never is.
    template <typename Done>
    bool standOn(const std::string& name, int frames, Done done) {
        const ContentPosition at = app->content.objects[objectOfClass(*app, name)].position;
        const WorldInput input = replay::milestone::placed(at, 0);
        for (int f = 0; f < frames && !done(); ++f) {
            frame(input);
            if (testing::Test::HasFatalFailure()) {
                return false;
            }
        }
        return done();
    }

    // The money and the row of carried items next to the start.
    void takeRow() {
        GameWorld& w = app->world;
        const size_t before = w.heldItems.size();
        for (const char* name : {"Money-Bag", "Red-Key", "Code-Part-1", "Code-Part-2"}) {
            const uint64_t item = objectOfClass(*app, name);
            ASSERT_TRUE(standOn(name, 30, [&] { return !w.actors[item].alive; })) << name;
        }
        ASSERT_EQ(w.heldItems.size(), before + std::size(kCarried));
    }

    // Drives over each named item until it is taken.
    void take(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const uint64_t item = objectOfClass(*app, name);
            ASSERT_TRUE(standOn(name, 30, [&] { return !app->world.actors[item].alive; })) << name;
        }
    }

    // Waits beside the code gate, in its sensor's reach, until it opens; whether it did.
    bool codeGateOpens() {
        const uint64_t gate = objectOfClass(*app, "Code-Gate");
        ContentPosition beside = app->content.objects[gate].position;
        beside.x -= 100.0f;
        const WorldInput input = replay::milestone::placed(beside, 6);
        const auto open = [&] { return (app->world.actors[gate].gateState.flags & kGateOpened) != 0; };
        for (int f = 0; f < 600 && !open(); ++f) {
            frame(input);
            if (testing::Test::HasFatalFailure()) {
                return false;
            }
        }
        return open();
    }

    // Rides the lift into the next level, whose retry session is then stored.
    void rideLift() {
        const std::string from = app->content.levelPath;
        capture();
        const bool changed = standOn("Lift", 1200, [&] { return app->content.levelPath != from; });
        if (saveTaskPending(*app)) {
            pollUntilTaken(*app);
        }
        release();
        ASSERT_TRUE(changed) << "still in " << from << "\n" << err;
        EXPECT_EQ(err.find("retry"), std::string::npos) << err;
    }

    // Stands on the saving pad until the save it asks for is written or refused; the printed outcome.
    std::string saveAtPad() {
        capture();
        const size_t printed = out.size();
        standOn("Saving-Plot", 900, [&] { return saveTaskPending(*app) || !app->world.diagnostics.empty(); });
        if (saveTaskPending(*app)) {
            pollUntilTaken(*app);
        }
        release();
        const size_t line = out.find("save ", printed);
        if (line == std::string::npos) {
            return err.substr(std::min(err.rfind("save failed"), err.size()));
        }
        return out.substr(line, out.find('\n', line) - line);
    }
};

TEST(CarriedItems, ItemsOfOneClassAndIndexFromTwoLevelsAreSavedLoadedAndRestarted) {
    Route route("UNDERGROUND/T2U1.3DG");
    App& app = *route.app;
    ASSERT_NO_FATAL_FAILURE(route.takeRow());
    ASSERT_NO_FATAL_FAILURE(route.rideLift());
    ASSERT_EQ(app.content.levelPath, "UNDERGROUND/T2U2.3DG");
    // The sample places the row at the same indices in both levels.
    for (const HeldItem& item : app.world.heldItems) {
        EXPECT_EQ(item.object.index, objectOfClass(app, item.className)) << item.className;
    }
    ASSERT_NO_FATAL_FAILURE(route.takeRow());
    ASSERT_EQ(app.world.heldItems.size(), 6u);

    app.world.diagnostics.clear();
    const std::string saved = route.saveAtPad();
    EXPECT_EQ(saved, "save complete: " + app.saveSlotPath);

    // The save loads with both of each.
    App loaded;
    loaded.resources.open(sampleWorldTree().string());
    loaded.options.saveProfile = "P";
    route.capture();
    const bool ok = loadSaveGame(loaded, app.saveSlotPath);
    route.release();
    ASSERT_TRUE(ok) << loaded.loadError;
    ASSERT_EQ(loaded.world.heldItems.size(), 6u);
    for (const char* name : kCarried) {
        EXPECT_EQ(heldOfClass(loaded.world.heldItems, name), 2u) << name;
    }

    // On into T3U1, whose level start holds both: its retry session is stored, a save is written
    // and Restart Level starts it again with them.
    ASSERT_NO_FATAL_FAILURE(route.rideLift());
    ASSERT_EQ(app.content.levelPath, "UNDERGROUND/T3U1.3DG");
    app.world.diagnostics.clear();
    EXPECT_EQ(route.saveAtPad(), "save complete: " + app.saveSlotPath);
    route.capture();
    const bool restarted = restartLevel(app);
    route.release();
    ASSERT_TRUE(restarted) << app.loadError;
    EXPECT_EQ(app.content.levelPath, "UNDERGROUND/T3U1.3DG");
    EXPECT_EQ(app.world.heldItems.size(), 6u);
}

// Code 7 lies beside the start of T2U1 and of T2U2: the player who takes it in both holds each
// part twice (or part 1 twice), and the code still opens T2U2's gate.
TEST(CarriedItems, ACodeTakenInTwoLevelsOpensItsGate) {
    const struct {
        const char* name;
        std::vector<const char*> again;
    } cases[] = {
        {"both parts again", {"Code-Part-1", "Code-Part-2"}},
        {"part 1 again", {"Code-Part-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route("UNDERGROUND/T2U1.3DG");
        App& app = *route.app;
        ASSERT_NO_FATAL_FAILURE(route.takeRow());
        ASSERT_NO_FATAL_FAILURE(route.rideLift());
        ASSERT_EQ(app.content.levelPath, "UNDERGROUND/T2U2.3DG");
        app.world.messages.entries.clear();
        for (const char* name : c.again) {
            ASSERT_NO_FATAL_FAILURE(route.take({name}));
        }
        const std::vector<HeldClassEntry>& held = app.world.actors[app.world.player].heldClasses;
        EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const HeldClassEntry& e) { return e.id == 7; }),
                  static_cast<std::ptrdiff_t>(2 + c.again.size()));
        // The pickup says what the gate will find.
        std::string said;
        for (const WorldMessage& m : app.world.messages.entries) {
            said = m.text.starts_with("Code #7") ? m.text : said;
        }
        EXPECT_EQ(said, "Code #7 complete !");
        EXPECT_TRUE(route.codeGateOpens());
    }
}

} // namespace
} // namespace kavel
