#pragma once

// Lifts and gates: their authored properties, their run-time state and the lift's phase step.

#include <cstdint>

namespace kavel {

// Bits of LiftProperties::flags and LiftState::flags.
inline constexpr uint32_t kLiftActive = 1;
inline constexpr uint32_t kLiftPresent = 2; // in the state: up
inline constexpr uint32_t kLiftGoingUp = 4;
inline constexpr uint32_t kLiftStayUp = 8;
inline constexpr uint32_t kLiftStayDown = 16;
inline constexpr uint32_t kLiftFullLoad = 32;
inline constexpr uint32_t kLiftKeyAlwaysNeeded = 64;
inline constexpr uint32_t kLiftDestroyKey = 128;
inline constexpr uint32_t kLiftNeedsCode = 256;

// Bits of GateProperties::flags and GateState::flags.
inline constexpr uint32_t kGateActive = 1;
inline constexpr uint32_t kGateOpened = 2;  // in the state: open
inline constexpr uint32_t kGateClosing = 4; // in the state: an opening has been started
inline constexpr uint32_t kGateStayOpened = 8;
inline constexpr uint32_t kGateStayClosed = 16; // in the state: a sensor gate held shut while nobody is near
inline constexpr uint32_t kGateSensor = 32;
inline constexpr uint32_t kGateKeyAlwaysNeeded = 64;
inline constexpr uint32_t kGateDestroyKey = 128;
inline constexpr uint32_t kGateNeedsCode = 256;

struct LiftProperties {
    uint32_t flags = 0;
    float delay = 0.0f; // ms of each phase; 0 when not positive
    int32_t id = 0;     // key or code it needs, 0 = none
    uint32_t sequence = 0;
    bool operator==(const LiftProperties&) const = default;
};

struct LiftState {
    uint32_t flags = 0;
    float timerMs = 0.0f; // time left in the current phase
    int32_t keyId = 0;    // key or code still required, 0 = none
    uint32_t sequence = 0;
    bool passable = false; // the requirement was met in this phase
    bool operator==(const LiftState&) const = default;
};

struct GateProperties {
    uint32_t flags = 0;
    float delay = 0.0f; // ms a gate stays open
    int32_t id = 0;
    uint32_t sequence = 0;
    bool operator==(const GateProperties&) const = default;
};

struct GateState {
    uint32_t flags = 0;
    float timerMs = 0.0f;
    int32_t keyId = 0;
    uint32_t sequence = 0;
    bool operator==(const GateState&) const = default;
};

struct LiftStepInput {
    float elapsedMs = 0.0f;
    bool animationFinished = false; // the renderer reported the end of the current phase's animation
    bool openerFound = false;       // a body with the key is close enough, or no key is needed
    bool occupied = false;          // a body stands on the lift
    int32_t usageCount = 0;         // the lift's "Usage-Count"
};

struct LiftStepResult {
    bool phaseChanged = false; // a new phase animation starts (state.sequence)
    bool levelChangeRequested = false;
    int32_t keyToDestroy = 0; // 0 = none
};

// One world step of a lift: down, going up, up, and back down. A negative or non-finite elapsed
// time, an inactive lift or a phase whose animation has not finished yet changes nothing.
LiftStepResult liftPhaseStep(const LiftProperties& properties, LiftState& state, const LiftStepInput& input);

} // namespace kavel
