/*
 * Steps a projectile through hidden and shown phases and copies the outcome onto the actor that
 * carries it, if there is one. The first step caches the class's timeouts in the projectile and
 * sets its timers; later steps count them down. A hidden timer above 0 counts down, one below 0
 * hides for good and 0 means shown, while a shown timer of 0 sets no limit. The step returns true
 * in a shown phase and false in a hidden one.
 */
#include "world/interactions/projectile_blink.h"

#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr uint64_t kFreshDrawProduct = 0xAFF3664Cu;
constexpr float kFadeFrameMs = 14.0f;
constexpr float kFadeLevelMax = 49.0f;
constexpr float kBlinkWarningMs = 800.0f; // a shown shot about to hide

} // namespace

float readTimeoutValue(const TextNode* block, std::string_view name) {
    if (block == nullptr) {
        return 0.0f;
    }
    return readPropertyFloat(block->children, name, 0.0f);
}

// A maximum below the minimum leaves a span of 1, so the result is the truncated minimum. From
// 1000 to 3000 the span is 2001, the fraction adds 1375 and the draw is 2375.
float timeoutDraw(float min, float max) {
    const int64_t a = truncateToInt32(min);
    const int64_t b = truncateToInt32(max);
    const uint64_t span = static_cast<uint64_t>(std::max(a, b) - a + 1);
    return static_cast<float>(a + static_cast<int64_t>((span * kFreshDrawProduct) >> 32));
}

ActorCarrierLook carrierLookOf(const GameWorld& world, const Projectile& shot) {
    ActorCarrierLook look;
    look.carriedHidden = shot.blinkHidden;
    look.carriedInvisible = !world.isProjectileVisible(shot);
    // A shown timer of 0 has no end, so it must not count as about to hide.
    look.fading = shot.blinkHidden || (shot.shownTimerMs > 0.0f && shot.shownTimerMs < kBlinkWarningMs);
    return look;
}

void GameWorld::cacheProjectileBlink(Projectile& p) const {
    const TextNodeList* properties = nullptr;
    if (content != nullptr && p.classIndex < content->classes.size()) {
        properties = &textNodesOrEmpty(content->classes[p.classIndex].properties);
    }
    const TextNode* on = properties != nullptr ? findLastNode(*properties, "Random-on-timeout") : nullptr;
    const TextNode* off = properties != nullptr ? findLastNode(*properties, "Random-off-timeout") : nullptr;
    // Initial times below 0 act as the world's own: a shown phase of none, a hidden one for good.
    p.onInitialMs = state_ranges::clampShownTimer(readTimeoutValue(on, "Initial"));
    p.onMinMs = readTimeoutValue(on, "Min");
    p.onMaxMs = readTimeoutValue(on, "Max");
    p.offInitialMs = state_ranges::clampHiddenTimer(readTimeoutValue(off, "Initial"));
    p.offMinMs = readTimeoutValue(off, "Min");
    p.offMaxMs = readTimeoutValue(off, "Max");
    p.keepBoxWhenInvisible = properties != nullptr && readPropertyBool(*properties, "Keep-bb-when-invisible", false);
    p.keepBoxCached = true;
}

bool GameWorld::advanceProjectileBlink(Projectile& projectile, float dtMs) {
    Projectile& p = projectile;
    if (!p.keepBoxCached) {
        cacheProjectileBlink(p);
    }
    if (!p.blinkReady) {
        // The age before this step, because the step itself is taken off the timers further down.
        // With activeAfterMs 500 and a start age of 200, 300 ms stay hidden.
        const float started = p.ageMs - dtMs;
        p.hiddenTimerMs = p.activeAfterMs > 0.0f ? std::max(0.0f, p.activeAfterMs - started) : p.offInitialMs;
        p.shownTimerMs = p.activeAfterMs > 0.0f ? 0.0f : p.onInitialMs;
        // Counted from the end of the start delay: delay 500, damageAfterMs 1000 and start age 700
        // leave 800.
        p.damageAfterLeftMs =
            p.damageAfterMs > 0.0f ? std::max(0.0f, p.damageAfterMs - std::max(0.0f, started - p.activeAfterMs)) : 0.0f;
        p.blinkReady = true;
    }

    ActorState* carrier = p.carrier && *p.carrier < actors.size() ? &actors[*p.carrier] : nullptr;
    const auto mirror = [&]() {
        if (carrier == nullptr) {
            return;
        }
        const ActorCarrierLook look = carrierLookOf(*this, p);
        const bool hiddenChanged = carrier->carriedHidden != look.carriedHidden;
        static_cast<ActorCarrierLook&>(*carrier) = look;
        if (hiddenChanged) {
            markActorDirty(*p.carrier);
        }
        // Fading moves in whole 14 ms frames and carries the rest over: a remainder of 5 and a
        // step of 30 give 2 frames and leave 7.
        const float elapsed = carrier->fadeRemainderMs + dtMs;
        const float frames = std::floor(elapsed / kFadeFrameMs);
        carrier->fadeRemainderMs = elapsed - kFadeFrameMs * frames;
        const float faded = p.blinkHidden ? carrier->fadeLevel - frames : carrier->fadeLevel + frames;
        carrier->fadeLevel = std::clamp(faded, 0.0f, kFadeLevelMax);
    };

    if (p.hiddenTimerMs != 0.0f) {
        if (p.hiddenTimerMs < 0.0f) {
            mirror();
            return false;
        }
        p.hiddenTimerMs -= dtMs;
        if (p.hiddenTimerMs > 0.0f) {
            mirror();
            return false;
        }
        p.hiddenTimerMs = 0.0f;
        p.shownTimerMs = 0.0f;
        p.blinkHidden = false;
        if (carrier != nullptr) {
            carrier->bodyHidden = false;
        }
        // The new phase falls through to the countdown below, so this same step is already taken
        // off it. A maximum of 0 draws nothing and leaves the shot shown without limit.
        if (p.onMaxMs != 0.0f) {
            p.shownTimerMs = state_ranges::clampShownTimer(timeoutDraw(p.onMinMs, p.onMaxMs));
        }
    }
    if (p.shownTimerMs > 0.0f) {
        p.shownTimerMs -= dtMs;
        if (p.shownTimerMs < 0.0f) {
            p.shownTimerMs = 0.0f;
            p.hiddenTimerMs = -1.0f;
            p.blinkHidden = true;
            if (carrier != nullptr) {
                carrier->bodyHidden = true;
            }
            if (p.offMaxMs != 0.0f) {
                p.hiddenTimerMs = state_ranges::clampHiddenTimer(timeoutDraw(p.offMinMs, p.offMaxMs));
            }
            mirror();
            return false;
        }
    }
    mirror();
    // Hidden steps have returned by now, so this time stands still during them.
    if (p.damageAfterLeftMs > 0.0f) {
        p.damageAfterLeftMs = std::max(0.0f, p.damageAfterLeftMs - dtMs);
    }
    return true;
}

} // namespace kavel
