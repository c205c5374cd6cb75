// Worlds whose own bookkeeping moves under a checkpoint: timed code parts that expire while held and
// come back onto the map to be taken again, keys held, and lifts and gates that need them rising
// and falling. Every capture restores in process and through a save file and ticks on as if the
// game had never stopped.

#include "mid_game_fixture.h"

namespace kavel::mid_game_test {
namespace {

// The code parts expire 3 s after the code is complete and come back where they were taken.
void timedCodeParts(SceneContent& content) {
    for (const char* part : {"Code-Part-1", "Code-Part-2"}) {
        setTypeValue(content, part, "item", "Timeout", "3000");
        setTypeValue(content, part, "item", "Has-timeout", "yes");
        setTypeValue(content, part, "item", "Warn-timeout", "1000");
        setTypeValue(content, part, "item", "Warn-message-format", "%d");
        setTypeValue(content, part, "item", "Reactivate-after", "1");
    }
}

// Two more lifts stand where the energy and shield packs were, one opened by the red key and one by
// code 7, rising and falling every second; they lead nowhere, so nobody leaves the level on them.
void keyedAndCodedLifts(SceneContent& content) {
    const auto lift = std::find_if(content.objects.begin(), content.objects.end(), [&](const ContentObject& o) {
        return o.classIndex < content.classes.size() && content.classes[o.classIndex].name == "Lift";
    });
    ASSERT_NE(lift, content.objects.end());
    const ContentObject model = *lift;
    struct Lock {
        const char* replaced;
        const char* id;
        bool code;
    };
    for (const Lock lock : {Lock{"Energy-Pack", "1", false}, Lock{"Shield-Pack", "7", true}}) {
        const auto pack = std::find_if(content.objects.begin(), content.objects.end(), [&](const ContentObject& o) {
            return o.classIndex < content.classes.size() && content.classes[o.classIndex].name == lock.replaced;
        });
        ASSERT_NE(pack, content.objects.end());
        ContentObject copy = model;
        copy.index = pack->index;
        copy.position = pack->position;
        TextNodeList properties = textNodesOrEmpty(copy.properties);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() &&
                namesEqualIgnoringCase(node.words.front(), "lift")) {
                node.children.eraseIf([](const TextNode& child) {
                    for (const char* name : {"Scenery", "3do-file", "Delay", "Id", "Needs-code"}) {
                        if (namesEqualIgnoringCase(child.name, name)) {
                            return true;
                        }
                    }
                    return false;
                });
                node.children.push_back(textAssign("Delay", {"1000"}));
                node.children.push_back(textAssign("Id", {lock.id}));
                node.children.push_back(textAssign("Needs-code", {lock.code ? "yes" : "no"}));
            }
        }
        copy.properties = std::make_shared<TextNodeList>(std::move(properties));
        *pack = std::move(copy);
    }
}

ContentPosition positionOf(const LoadedLevel& level, const std::string& className) {
    const uint64_t object = checkpoint_test::objectOfClass(level, className);
    EXPECT_NE(object, kNoIndex) << className;
    return object == kNoIndex ? ContentPosition{} : level.content->objects.at(object).position;
}

// Takes the key and both code parts, waits beside the lifts while the code runs out and comes
// back, takes the parts again, then visits the gates and the lifts that want them.
std::vector<WorldInput> keysCodesAndLocks(const LoadedLevel& level) {
    std::vector<WorldInput> script;
    const auto stay = [&](ContentPosition at, int ticks) {
        script.insert(script.end(), static_cast<size_t>(ticks), checkpoint_test::placed(at));
    };
    const ContentPosition key = positionOf(level, "Red-Key");
    const ContentPosition part1 = positionOf(level, "Code-Part-1");
    const ContentPosition part2 = positionOf(level, "Code-Part-2");
    const ContentPosition beside{(key.x + part1.x) * 0.5f, key.y + 70.0f};
    script.resize(20);
    stay(key, 10);
    stay(part1, 10);
    stay(part2, 10);
    stay(beside, 240); // the code expires and both parts come back
    stay(part2, 10);
    stay(part1, 10);
    stay(positionOf(level, "Code-Gate"), 60);
    stay(positionOf(level, "Red-Gate"), 60);
    stay(beside, 170);
    return script;
}

// From tick 180 the returned code parts stood on the map outside the active set their own flags
// claimed; from tick 211 the locked lifts, up but not passable, were solid in play and open after a
// restore.
TEST_F(MidGameRoundTrip, TimedCodePartsKeysLiftsAndGates) {
    const uint32_t reached = playEdited(
        "UNDERGROUND/T1U1.3DG",
        [](SceneContent& content) {
            timedCodeParts(content);
            keyedAndCodedLifts(content);
        },
        keysCodesAndLocks, false, [](int t) { return t % 20 == 0 || (t >= 176 && t <= 230 && t % 6 == 0); });
    EXPECT_NE(reached & kCodeHeld, 0u);
    EXPECT_NE(reached & kLiftMoving, 0u);
}

// The same play, each capture restored and held against the world it came from before either
// ticks again: a flag the next step would set right again (a lift's solid flag) still shows.
TEST_F(MidGameRoundTrip, ARestoredWorldIsTheCapturedOne) {
    LoadedLevel level;
    std::string error;
    const auto edit = [](SceneContent& content) {
        timedCodeParts(content);
        keyedAndCodedLifts(content);
    };
    ASSERT_TRUE(loadEdited(store, "UNDERGROUND/T1U1.3DG", edit, level, error)) << error;
    pristineLevels.erase(level.content->levelPath);
    pristineLevels.emplace(level.content->levelPath, LoadedLevel(level));
    ReplayRun run;
    run.store = &store;
    run.script = keysCodesAndLocks(level);
    run.current = std::move(level);
    while (run.tickIndex < static_cast<int>(run.script.size()) && !HasFailure()) {
        run.step();
        if (run.tickIndex % 8 != 0) {
            continue;
        }
        const WorldCheckpoint c = run.world().captureCheckpoint();
        const uint64_t captured = stateHash(run.world(), error);
        ASSERT_TRUE(error.empty()) << "tick " << run.tickIndex << ": " << error;
        ReplayRun restored;
        ASSERT_TRUE(restoredCopy(run, c, restored, error)) << "tick " << run.tickIndex << ": " << error;
        EXPECT_EQ(stateHash(restored.world(), error), captured) << "tick " << run.tickIndex;
        for (uint64_t i = 0; i < c.actors.size() && i < restored.world().actors.size(); ++i) {
            EXPECT_EQ(restored.world().actors[i].visible, c.actors[i].visible)
                << "tick " << run.tickIndex << ", actor " << i << (c.actors[i].lift ? " (a lift)" : "");
        }
    }
}

} // namespace
} // namespace kavel::mid_game_test
