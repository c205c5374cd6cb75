/*
 * Exercises the running rules of gates and lifts without a loaded world. Gate tests keep
 * properties and state together and feed stepGateState one time slice after another, reading
 * solidity, animation changes and key use from its result. Lift tests build text nodes by hand,
 * then check that consumeLiftUse lowers a usage count in one object's own list and that
 * resolveLiftTarget turns statements and the current level path into the next level.
 */
#include "world/gameplay/lifts_gates.h"

#include "content/property_readers.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

namespace kavel {
namespace {

TextNode assign(const std::string& name, const std::string& value) {
    TextNode node;
    node.kind = TextNode::kAssignment;
    node.name = name;
    node.values = {value};
    return node;
}

TextNode typeBlock(const std::string& word, std::vector<TextNode> children) {
    TextNode node;
    node.kind = TextNode::kBlock;
    node.name = "type";
    node.words = {word};
    node.children = std::move(children);
    return node;
}

// The state lives on between calls to step, so the order of steps in a test matters.
struct GateRun {
    GateProperties properties;
    GateState state;

    GateStepResult step(float ms, bool finished, bool opener = false, bool blocked = false) {
        return stepGateState(properties, state, {ms, finished, opener, blocked});
    }
};

// Builds a gate at rest with its timer at the full delay. Sequence 4 is the opening one and 5 the
// closed one, so the opened flag decides which the state starts on.
GateRun gate(uint32_t flags, float delay = 1000.0f, int32_t id = 0) {
    GateRun run;
    run.properties = {flags, delay, id, 4};
    run.state = {flags, delay, id, (flags & kGateOpened) == 0 ? 5u : 4u};
    return run;
}

TEST(GateStepTest, PlainGateCyclesOpenAndShut) {
    GateRun run = gate(kGateActive);
    // At rest until the renderer reports the closing animation finished.
    EXPECT_TRUE(run.step(16.0f, false).solid);
    EXPECT_EQ(run.state.flags & kGateClosing, 0u);

    // A finished animation is what lets a resting gate start to open. It switches to sequence 4
    // and sets the closing flag, yet stays solid until the opening animation ends.
    GateStepResult result = run.step(16.0f, true);
    EXPECT_TRUE(result.newAnimation);
    EXPECT_TRUE(result.solid);
    EXPECT_EQ(run.state.sequence, 4u);
    EXPECT_NE(run.state.flags & kGateClosing, 0u);

    EXPECT_TRUE(run.step(16.0f, false).solid); // the opening animation plays first
    result = run.step(16.0f, true);
    EXPECT_FALSE(result.solid);
    EXPECT_NE(run.state.flags & kGateOpened, 0u);
    EXPECT_FLOAT_EQ(run.state.timerMs, 984.0f);

    // The timer stands at 1000 - 16 = 984. After 61 steps 984 - 976 = 8 ms remain and the gate is
    // still open; the next 16 ms use them up and it shuts.
    for (int i = 0; i < 61; ++i) {
        EXPECT_FALSE(run.step(16.0f, false).solid) << i;
    }
    result = run.step(16.0f, false);
    EXPECT_TRUE(result.solid);
    EXPECT_TRUE(result.newAnimation);
    EXPECT_EQ(run.state.sequence, 5u);
    EXPECT_EQ(run.state.flags & (kGateOpened | kGateClosing), 0u);
}

TEST(GateStepTest, SensorGateNeedsAnOpenerAndStaysOpenWhileBlocked) {
    GateRun run = gate(kGateActive | kGateSensor, 100.0f, 3);
    // With no opener near, the sensor gate marks itself as staying closed, even though its
    // animation has finished.
    EXPECT_TRUE(run.step(16.0f, true, false).solid);
    EXPECT_NE(run.state.flags & kGateStayClosed, 0u);

    GateStepResult result = run.step(16.0f, true, true);
    EXPECT_TRUE(result.keyUsed);
    EXPECT_EQ(result.consumedKey, 0); // no "Destroy-key"
    EXPECT_EQ(run.state.keyId, 0);    // needed once only
    EXPECT_EQ(run.state.flags & kGateStayClosed, 0u);
    // Once opening has begun the opener is no longer needed: none is passed here and the gate
    // still becomes passable.
    EXPECT_FALSE(run.step(16.0f, true).solid);

    // 10 ms are less than one step, so the timer would run out at once; the blocking body alone
    // holds the gate open.
    run.state.timerMs = 10.0f;
    EXPECT_FALSE(run.step(16.0f, false, false, true).solid); // a body stands in it
    EXPECT_TRUE(run.step(16.0f, false, false, false).solid);
}

TEST(GateStepTest, DestroyKeyAndStayOpened) {
    // With a key needed each time, the state keeps id 3 although the key is reported for removal.
    GateRun taking = gate(kGateActive | kGateSensor | kGateDestroyKey | kGateKeyAlwaysNeeded, 100.0f, 3);
    const GateStepResult result = taking.step(16.0f, true, true);
    EXPECT_EQ(result.consumedKey, 3);
    EXPECT_EQ(taking.state.keyId, 3);

    GateRun stays = gate(kGateActive | kGateOpened | kGateStayOpened, 100.0f);
    // Ten steps come to 160 ms against 1 ms on the timer, so an ordinary gate would have shut.
    stays.state.timerMs = 1.0f;
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(stays.step(16.0f, true).solid);
    }
}

TEST(GateStepTest, BadStepsAndInactiveGatesChangeNothing) {
    for (float ms : {-1.0f, NAN, INFINITY}) {
        GateRun run = gate(kGateActive);
        const GateState before = run.state;
        // The animation is passed as finished, which with a valid time would start this gate
        // opening. Unchanged flags therefore show that the bad time was rejected before anything
        // else.
        run.step(ms, true);
        EXPECT_EQ(run.state.flags, before.flags);
        EXPECT_EQ(run.state.timerMs, before.timerMs);
    }
    GateRun idle = gate(0);
    EXPECT_FALSE(idle.step(16.0f, true).newAnimation);
}

// The block sits at index 1, behind a statement that must not be mistaken for a count. It names
// the count twice in different letter case, and the later one is the one in force.
ContentObject liftObject(const std::string& count) {
    ContentObject object;
    object.properties = std::make_shared<TextNodeList>(
        TextNodeList{assign("Kill-Count", "-500"), typeBlock("LIFT", {assign("usage-count", "7"),
                                                                       assign("Usage-Count", count)})});
    return object;
}

TEST(LiftUseTest, CountsDownInTheObjectsOwnList) {
    ContentObject object = liftObject("1");
    // Holding the old list also keeps its address in use, so the pointer comparison below cannot
    // pass or fail by chance.
    const SharedTextNodes shared = object.properties;
    EXPECT_TRUE(consumeLiftUse(object));
    EXPECT_NE(object.properties, shared); // the other holders keep their count
    const TextNode& block = (*object.properties)[1];
    EXPECT_EQ(block.children[1].values, std::vector<std::string>{"0"});
    EXPECT_EQ(block.children[0].values, std::vector<std::string>{"7"});
    // At 0 the use is refused and nothing is written; the earlier 7 does not serve as a reserve.
    EXPECT_FALSE(consumeLiftUse(object));
    EXPECT_EQ((*object.properties)[1].children[1].values, std::vector<std::string>{"0"});

    ContentObject huge = liftObject("1e12");
    EXPECT_TRUE(consumeLiftUse(huge));
    // 1e12 is held to the largest 32-bit signed value, 2147483647, before one is taken off.
    EXPECT_EQ((*huge.properties)[1].children[1].values, std::vector<std::string>{"2147483646"});
    ContentObject none;
    EXPECT_FALSE(consumeLiftUse(none));
}

TEST(LiftTargetTest, Resolution) {
    struct Case {
        const char* scenery;
        const char* file;
        const char* level;
        std::optional<std::string> target;
    };
    // A null field leaves that statement out. Scenery wins over the directory of the current
    // level, and the file's extension is replaced or, if absent, added. "*END" passes through
    // untouched. No target results when there is no directory, when a name holds a separator, a
    // drive colon or is "..", or when nothing usable is left without the extension: "...3do"
    // leaves "..".
    const Case cases[] = {
        {"UNDERGROUND", "t2u1.3do", "CAVE/T1C1.3DG", "UNDERGROUND/t2u1.3DG"},
        {nullptr, "t2u1.3do", "CAVE/T1C1.3DG", "CAVE/t2u1.3DG"},
        {nullptr, "t2u1.3do", "CAVE\\T1C1.3DG", "CAVE/t2u1.3DG"},
        {nullptr, "t2u1", "CAVE/T1C1.3DG", "CAVE/t2u1.3DG"},
        {"CAVE", "*END", "", "*END"},
        {nullptr, "t2u1.3do", "T1C1.3DG", std::nullopt},
        {nullptr, "t2u1.3do", "/T1C1.3DG", std::nullopt},
        {nullptr, nullptr, "CAVE/T1C1.3DG", std::nullopt},
        {"CAVE", "../x.3do", "", std::nullopt},
        {"CAVE", "a\\b.3do", "", std::nullopt},
        {"C:", "x.3do", "", std::nullopt},
        {"..", "x.3do", "", std::nullopt},
        {"CAVE", "..", "", std::nullopt},
        {"CAVE", ".3do", "", std::nullopt},
        {"CAVE", "...3do", "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<TextNode> children;
        if (c.scenery != nullptr) {
            children.push_back(assign("Scenery", c.scenery));
        }
        if (c.file != nullptr) {
            children.push_back(assign("3do-file", c.file));
        }
        EXPECT_EQ(resolveLiftTarget(children, c.level), c.target) << (c.file ? c.file : "") << " " << c.level;
    }
}

} // namespace
} // namespace kavel
