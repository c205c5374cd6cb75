/*
 * Reads the "lift" and "gate" blocks of an object into property records and derives the starting
 * state from them. Both kinds share the flag reader and the delay clamp, and differ in their flag
 * tables and in the flag that picks the starting sequence. initGates runs the whole path for
 * gates, from object to properties to state to actor; for lifts only the two steps are offered
 * here.
 */
#include "world/setup/lift_gate_setup.h"

#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <string_view>

namespace kavel {

namespace {

struct FlagName {
    std::string_view name;
    uint32_t bit;
};

// Pairs each property name with the bit it sets. A flag left out of the table is not read from the
// block.
constexpr FlagName kLiftFlags[] = {{"Active", kLiftActive},
                                   {"Present", kLiftPresent},
                                   {"Going-Up", kLiftGoingUp},
                                   {"Stay-Up", kLiftStayUp},
                                   {"Stay-Down", kLiftStayDown},
                                   {"Full-load", kLiftFullLoad},
                                   {"Key-always-needed", kLiftKeyAlwaysNeeded},
                                   {"Destroy-key", kLiftDestroyKey},
                                   {"Needs-code", kLiftNeedsCode}};

constexpr FlagName kGateFlags[] = {{"Active", kGateActive},
                                   {"Opened", kGateOpened},
                                   {"Closing", kGateClosing},
                                   {"Stay-Opened", kGateStayOpened},
                                   {"Stay-Closed", kGateStayClosed},
                                   {"Sensor", kGateSensor},
                                   {"Key-always-needed", kGateKeyAlwaysNeeded},
                                   {"Destroy-key", kGateDestroyKey},
                                   {"Needs-Code", kGateNeedsCode}};

// Takes the table by reference so that its length is deduced, and a new row needs no other change.
// A missing property leaves its bit clear.
template <size_t N> uint32_t readFlags(const TextNodeList& block, const FlagName (&names)[N]) {
    uint32_t flags = 0;
    for (const FlagName& flag : names) {
        if (readPropertyBool(block, flag.name, false)) {
            flags |= flag.bit;
        }
    }
    return flags;
}

float positiveDelay(const TextNodeList& block) {
    return state_ranges::clampLiftDelay(readPropertyFloat(block, "Delay", 0.0f));
}

// Kept unsigned, since the starting states may add one to it.
uint32_t sequenceOf(const ContentObject& object) {
    return static_cast<uint32_t>(object.body.sequence);
}

} // namespace

// An empty result means the object is no lift; a block without settings still gives a lift, with
// id 0 and no flags.
std::optional<LiftProperties> readLiftProperties(const ContentObject& object) {
    const TextNode* block = findTypeNode(textNodesOrEmpty(object.properties), "lift");
    if (block == nullptr) {
        return std::nullopt;
    }
    LiftProperties lift;
    lift.delay = positiveDelay(block->children);
    lift.id = truncateToInt32(readPropertyFloat(block->children, "Id", 0.0f));
    lift.sequence = sequenceOf(object);
    lift.flags = readFlags(block->children, kLiftFlags);
    return lift;
}

std::optional<GateProperties> readGateProperties(const ContentObject& object) {
    const TextNode* block = findTypeNode(textNodesOrEmpty(object.properties), "gate");
    if (block == nullptr) {
        return std::nullopt;
    }
    GateProperties gate;
    gate.delay = positiveDelay(block->children);
    gate.id = truncateToInt32(readPropertyFloat(block->children, "Id", 0.0f));
    gate.flags = readFlags(block->children, kGateFlags);
    gate.sequence = sequenceOf(object);
    return gate;
}

GateState initialGateState(const GateProperties& properties) {
    GateState state;
    state.flags = properties.flags;
    state.timerMs = properties.delay;
    state.keyId = properties.id;
    // With sequence 4, a gate that has "Opened" starts on 4 and one without it on 5.
    state.sequence = (properties.flags & kGateOpened) == 0 ? properties.sequence + 1 : properties.sequence;
    return state;
}

LiftState initialLiftState(const LiftProperties& properties) {
    LiftState state;
    state.flags = properties.flags;
    state.timerMs = properties.delay;
    state.keyId = properties.id;
    // Bit 2 of a gate is "Opened"; the lift's bit 2 is "Present", which counts the same way.
    state.sequence = (properties.flags & kLiftPresent) == 0 ? properties.sequence + 1 : properties.sequence;
    // Taken from the same bit as the sequence, so the two agree: with sequence 4, a lift without
    // "Present" starts on 5 and is not passable.
    state.passable = (properties.flags & kLiftPresent) != 0;
    return state;
}

// Each test rules out a body whose flag something else may write. The generator test looks at the
// configured entries, so it only tells something once configureGenerator has run for the body.
bool liftOwnsSolid(const ActorState& body, bool isPlayer, bool isShotCarrier) {
    return body.lift && body.alive && !body.effectBody && !isPlayer && !isShotCarrier && !body.gate &&
           body.generatorEntries.empty();
}

void GameWorld::initGates() {
    if (content == nullptr) {
        return;
    }
    // Actors and objects are paired by index, so actors beyond the last object are left alone.
    const size_t count = std::min(actors.size(), content->objects.size());
    for (size_t i = 0; i < count; ++i) {
        ActorState& actor = actors[i];
        // Assigned before the test, so an actor whose object has no gate block also loses a gate
        // it held before.
        actor.gate = readGateProperties(content->objects[i]);
        if (!actor.gate) {
            continue;
        }
        actor.gateState = initialGateState(*actor.gate);
        // Animation and behaviour are reset together with the gate state, so the gate does not
        // start with a finished animation or its behaviour flag set.
        actor.animationSerial = 1;
        actor.animationFinished = false;
        switchBehaviourOff(i);
        actor.behaviourFlag = false;
        // Overwrites what earlier set-up wrote, such as a generator's visibility on the same
        // actor, so the order of the set-up calls decides which value stays.
        actor.visible = (actor.gate->flags & kGateOpened) == 0;
    }
}

} // namespace kavel
