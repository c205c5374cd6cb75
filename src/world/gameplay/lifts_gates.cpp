/*
 * Steps a gate through its opening, its open time and its closing, counts down the uses left on a
 * lift, and builds the level path a lift leads to. The gate step is a small state machine held in
 * the flags and timer of GateState: it runs once per tick, and a timer equal to the delay means it
 * is waiting for an animation to end. The two lift functions work on property text instead and
 * share nothing with the gate code.
 */
#include "world/gameplay/lifts_gates.h"

#include "content/property_readers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kavel {

namespace {

// A key met by an opener is used: taken away with "Destroy-key", forgotten unless it is always needed.
void useGateKey(GateState& state, GateStepResult& result) {
    // Key 0 means that the gate asks for no key, so nothing is reported as used.
    if (state.keyId == 0) {
        return;
    }
    result.keyUsed = true;
    if ((state.flags & kGateDestroyKey) != 0) {
        result.consumedKey = state.keyId;
    }
    // With keyId set to 0 the gate no longer asks for a key on later openings.
    if ((state.flags & kGateKeyAlwaysNeeded) == 0) {
        state.keyId = 0;
    }
}

// Refuses separators and colons, so a name that passes is a single path component and the joined
// path has exactly one slash.
bool isUnsafeName(std::string_view name) {
    return name == ".." || name.find_first_of("/\\:") != std::string_view::npos;
}

} // namespace

GateStepResult stepGateState(const GateProperties& properties, GateState& state, const GateStepInput& input) {
    GateStepResult result;
    // Set before the early returns, so an idle or inactive gate still reports whether it blocks
    // the way.
    result.solid = (state.flags & kGateOpened) == 0;
    const float step = input.stepMs;
    if ((state.flags & kGateActive) == 0 || !std::isfinite(step) || step < 0.0f) {
        return result;
    }
    // At rest the gate waits for the renderer to finish the animation it started.
    if (state.timerMs == properties.delay && !input.animationFinished) {
        return result;
    }

    if ((state.flags & kGateOpened) != 0) {
        // With a delay of 3000 and steps of 16 ms, the step that opens the gate leaves 2984; 186
        // more steps leave 8, and the next one, no longer below the timer, tries to shut it.
        if (step < state.timerMs) {
            state.timerMs -= step;
        } else if (input.openerFound) {
            useGateKey(state, result);
        } else if (input.blocked || (state.flags & kGateStayOpened) != 0) {
            // Stays open.
        } else {
            // Both flags go together; a leftover kGateClosing would make the next step open the
            // gate again at once. The timer returns to the delay so that the closing animation is
            // waited for.
            state.flags &= ~(kGateOpened | kGateClosing);
            result.solid = true;
            state.timerMs = properties.delay;
            state.sequence = properties.sequence + 1;
            result.newAnimation = true;
        }
        return result;
    }

    // In this function kGateClosing marks that the opening animation was started. Reaching this
    // point means it has finished, so only now does the passage become free and the open time
    // begin to run.
    if ((state.flags & kGateClosing) != 0) {
        state.flags |= kGateOpened;
        result.solid = false;
        state.timerMs = std::max(state.timerMs - step, 0.0f);
        return result;
    }

    // A sensor gate without an opener keeps its timer, so it looks again on the next step that
    // gets this far.
    if ((state.flags & kGateSensor) != 0 && !input.openerFound) {
        state.flags |= kGateStayClosed;
        return result;
    }
    state.flags &= ~kGateStayClosed;
    state.timerMs = 0.0f;
    if ((state.flags & kGateSensor) != 0 && input.openerFound && state.keyId != 0) {
        useGateKey(state, result);
    }
    // The gate stays solid while the opening animation plays, because kGateOpened is not set until
    // a later step.
    state.flags |= kGateClosing;
    state.timerMs = properties.delay;
    state.sequence = properties.sequence;
    result.newAnimation = true;
    return result;
}

bool consumeLiftUse(ContentObject& object) {
    TextNodeList& list = unshareTextNodes(object.properties);
    TextNode* block = nullptr;
    for (TextNode& node : list) {
        // Only the first lift block counts; later ones are not looked at.
        if (!node.words.empty() && namesEqualIgnoringCase(node.name, "type") &&
            namesEqualIgnoringCase(node.words.front(), "lift")) {
            block = &node;
            break;
        }
    }
    if (block == nullptr) {
        return false;
    }
    const float count = readPropertyFloat(block->children, "Usage-Count", 0.0f);
    // Written as a negated comparison so that a count that is not a number is refused as well.
    if (!(count >= 1.0f)) {
        return false;
    }
    TextNode* child = nullptr;
    for (TextNode& node : block->children) {
        if (namesEqualIgnoringCase(node.name, "usage-count")) {
            // There is no break here, so with several such children the last one is rewritten.
            child = &node;
        }
    }
    if (child == nullptr) {
        return false;
    }
    // The fraction is dropped before the subtraction: 2.9 becomes 2 and 1 is stored. The cap keeps
    // the conversion in range for huge counts, which continue from 2147483646.
    const int64_t left = static_cast<int64_t>(std::min(static_cast<double>(count), 2147483647.0)) - 1;
    child->values = {std::to_string(left)};
    return true;
}

std::optional<std::string> resolveLiftTarget(const TextNodeList& children, const std::string& levelPath) {
    std::string scenery = propertyValueOr(children, "Scenery", std::string());
    const std::string file = propertyValueOr(children, "3do-file", std::string());
    if (file.empty()) {
        return std::nullopt;
    }
    if (file.front() == '*') {
        return file;
    }
    if (scenery.empty()) {
        const size_t separator = levelPath.find_last_of("/\\");
        // A separator at position 0 would leave an empty folder name, so it counts as no folder.
        if (levelPath.empty() || separator == std::string::npos || separator == 0) {
            return std::nullopt;
        }
        scenery = levelPath.substr(0, separator);
    }
    // The folder taken from the level path passes the same check as one given in the properties.
    if (isUnsafeName(scenery) || isUnsafeName(file)) {
        return std::nullopt;
    }
    // Only the last extension goes: "a.b.3do" gives "a.b". Cutting can also leave nothing, as with
    // ".3do", or "..", as with "...", hence the second check below.
    const size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return scenery + "/" + name + ".3DG";
}

} // namespace kavel
