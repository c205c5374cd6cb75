// The player's motion under surprises, and the toggle between nominal and low speed.

#include "world/game_world.h"
#include "world/records/state_ranges.h"
#include "world/records/surprise_state.h"

#include <cmath>
#include <limits>

namespace kavel {

// Returns a displacement, not a position. Surprises act on copies of the input and parameters, so
// the stored playerMotionParams stay unscaled for the next call.
ContentPosition GameWorld::applySurpriseToMotion(const WorldInput& input, float dtSeconds) {
    if (surprise.isActive(kSurpriseInvisibleDrone) && surprise.remainingMs <= 1000.0f) {
        const ContentPosition at = playerPosition();
        // The origin is stored once; taking it anew on each call would bend the linear pull.
        if (!surprise.pullStarted) {
            surprise.pullStarted = true;
            surprise.pullFrom = at;
        }
        // A straight pull back to the start point over the last second.
        const float t = 1.0f - surprise.remainingMs / 1000.0f;
        const ContentPosition& from = surprise.pullFrom;
        const ContentPosition& to = surprise.droneStart;
        playerMotion.velocityX = 0.0f;
        playerMotion.velocityY = 0.0f;
        playerMotion.speed = 0.0f;
        // Subtracting the present position turns the target into a displacement: from 100 to 20 at
        // t 0.75 gives 40, so a player at 60 moves -20.
        return {from.x + (to.x - from.x) * t - at.x, from.y + (to.y - from.y) * t - at.y};
    }
    WorldInput motion = input;
    VehicleMotionParams params = playerMotionParams;
    if (surprise.isActive(kSurpriseReversed)) {
        motion.turn = -motion.turn;
        params.reverseSteering = true;
    }
    // Only the input is cleared; advance still runs, so velocity already gained fades by friction.
    if (surprise.isActive(kSurpriseBlockedMotor)) {
        motion.thrust = 0.0f;
        motion.turn = 0.0f;
        motion.aimPresent = false;
        motion.aimX = 0.0f;
        motion.aimY = 0.0f;
    }
    if (surprise.isActive(kSurpriseXtc)) {
        motion.thrust = 1.0f;
        params.speedMax *= 2.0f;
    }
    if (surprise.isActive(kSurpriseThrustLoss)) {
        params.speedMax *= 0.25f;
        motion.turn *= 0.25f;
    }
    if (playerSpeedOverride) {
        // The start of a speed surprise scaled the override itself.
        params.speedMax = playerSpeedOverride->speed;
        params.turnTimeoutS = static_cast<float>(playerSpeedOverride->turnDelayMs) / 1000.0f;
    }
    if (surprise.isActive(kSurpriseNoInertia)) {
        params.grip = 1.0f;
        params.frictionFactor = {0.999f, 0.999f};
    }
    const Vec2 moved = playerMotion.advance(motion, dtSeconds, params);
    return {moved.x, moved.y};
}

// Exact comparison works because toggleSpeedMode stores playerSpeedMax itself when it returns to
// high speed.
bool GameWorld::isLowSpeedMode() const {
    float speed = playerMotionParams.speedMax;
    if (playerSpeedOverride) {
        speed = playerSpeedOverride->speed;
    } else if (surprise.isActive(kSurpriseThrustLoss)) {
        speed *= 0.25f;
    } else if (surprise.isActive(kSurpriseXtc)) {
        speed *= 2.0f;
    }
    return !(speed == playerSpeedMax);
}

// All checks come before the first write, so a refused toggle changes nothing.
bool GameWorld::toggleSpeedMode() {
    if (content == nullptr || player >= actors.size() || !actors[player].alive ||
        surprise.isActive(kSurpriseThrustLoss)) {
        return false;
    }
    PlayerSpeedOverride current;
    if (playerSpeedOverride) {
        current = *playerSpeedOverride;
    } else {
        current.speed = playerMotionParams.speedMax;
        current.turnDelayMs = playerTurn.turnTimeoutMs;
        // The doubled speed is what the comparison below must see; the undoubled one is kept
        // beside it.
        if (surprise.isActive(kSurpriseXtc)) {
            current.unscaledSpeed = current.speed;
            current.surpriseScaled = true;
            current.speed *= 2.0f;
        }
    }
    // The unsigned cast also rejects negative delays. At the limit, 1431655765 * 1.5 truncates to
    // 2147483647, which still fits int32_t.
    if (!std::isfinite(current.speed) || !std::isfinite(playerSpeedMax) ||
        static_cast<uint32_t>(current.turnDelayMs) > 0x55555555u || playerTurnTimeoutMs < 0) {
        return false;
    }
    const bool toHigh = current.speed < playerSpeedMax;
    float speed = playerSpeedMax;
    int64_t turn = playerTurnTimeoutMs;
    if (!toHigh) {
        speed = playerSpeedMax * 0.33333334f;
        // Low speed lengthens the delay by half, truncated: 17 ms becomes 25.
        turn = static_cast<int64_t>(static_cast<double>(current.turnDelayMs) * 1.5);
    }
    if (turn < 1 || turn > state_ranges::kPlayerTurnTimeoutMs) {
        return false;
    }
    // Starting from current carries unscaledSpeed and surpriseScaled over.
    PlayerSpeedOverride next = current;
    next.speed = speed;
    next.turnDelayMs = static_cast<int32_t>(turn);
    playerSpeedOverride = next;
    // Kept equal to the override, since a later override built without one starts from this delay.
    playerTurn.turnTimeoutMs = next.turnDelayMs;
    playVoice(toHigh ? "V-HIGH-SPEED.WAV" : "V-LOW-SPEED.WAV", 0, 1000, 2000);
    return true;
}

} // namespace kavel
