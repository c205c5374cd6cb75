// The HUD's clocks: the per-tick panel animations, the blink phase and the menu effects. Drawing
// only shows the state these leave.

#include "render/hud/hud_renderer.h"
#include "world/game_world.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Panel cursors that follow the player's state.
constexpr size_t kShieldLowLamp = 0;
constexpr size_t kLowSpeedLamp = 3;
constexpr size_t kHighSpeedLamp = 4;
constexpr size_t kEmptyAmmoLamp = 5;
constexpr size_t kDangerLamp = 12;
constexpr size_t kRunningPiece = 14;

// 1.5 is exact in single precision, so advance can compare the elasticity with it for equality.
constexpr float kPinballElasticity = 1.5f;
// The shield counts as low at one hundredth, compared as the single-precision constant.
constexpr double kShieldLowRatio = static_cast<double>(0.01f);

// Length of each half of the blink, on or off.
constexpr double kBlinkPhaseMs = 500.0;
// A step gives a spark when its random draw is a multiple of this, about one step in 87.
constexpr uint32_t kSparkDivisor = 87;
// The sweep visits rows 0 to 480 inclusive, so one pass takes 481 steps.
constexpr int32_t kSweepLastRow = 480;
constexpr size_t kMenuPointerSequence = 7;

// Advances a panel cursor by its index, which is also the index of its sequence; a panel with too
// few sequences leaves the cursor still.
void advancePanelCursor(HudRenderer& hud, size_t k, double ms) {
    const std::vector<GafSequence>& sequences = hud.panel.animation.sequences;
    if (sequences.size() > k) {
        advanceAnimationCursor(hud.panelCursors[k], sequences[k], ms, false, {});
    }
}

bool currentWeaponHasAmmo(const ActorState& player) {
    // An index outside the weapons counts as a weapon without stock.
    if (player.currentWeapon >= player.weapons.size()) {
        return false;
    }
    // A weapon with no matching stock counts as empty, just like one whose stock is at zero.
    const auto stock = player.findAmmoFor(player.weapons[player.currentWeapon]);
    return stock != player.ammoStocks.end() && stock->count != 0;
}

} // namespace

// Moves the HUD on by one tick from the world's state. A lamp's cursor advances only while its
// condition holds and otherwise rests on the step it had reached. Without a world nothing changes.
void HudRenderer::advance(double ms, const GameWorld* world) {
    if (world == nullptr) {
        return;
    }
    if (world->player < world->actors.size()) {
        const float y = world->playerPosition().y;
        if (world->surprise.isActive(kSurpriseXtc)) {
            // On the first tick of the effect the phase and the reference height start afresh, so
            // movement made before it does not show as a jump.
            if (!waveActive) {
                wavePhase = 0.0f;
                waveLastY = y;
            }
            // The phase gains 1 a tick plus the whole units the player moved in y: from 100 to
            // 102.7 adds 2 + 1 = 3, and a move of -3.2 adds -3 + 1 = -2. The fraction is not
            // carried over.
            wavePhase = std::trunc(y - waveLastY) + 1.0f + wavePhase;
            waveActive = true;
        } else {
            waveActive = false;
        }
        waveLastY = y;
    }

    const ActorState& player = world->playerActor();
    if (player.currentWeapon < kWeaponIconCount) {
        HudBank& icon = weaponIcons[player.currentWeapon];
        if (!icon.animation.sequences.empty()) {
            advanceAnimationCursor(weaponIconCursors[player.currentWeapon], icon.animation.sequences[0], ms, false,
                                   {});
        }
    }
    if (panel.animation.sequences.size() >= kRunningPiece + 1) {
        advancePanelCursor(*this, kRunningPiece, ms);
    }

    if (world->lockWarning) {
        advancePanelCursor(*this, kDangerLamp, ms);
    }
    // The test on shieldMax keeps the division away from zero. A shield of 0.5 out of 100 gives
    // 0.005 and runs the lamp.
    if (player.shieldMax > 0.0f &&
        static_cast<double>(player.shield) / static_cast<double>(player.shieldMax) <= kShieldLowRatio) {
        advancePanelCursor(*this, kShieldLowLamp, ms);
    }
    // One or the other of these two cursors advances on a tick, never both.
    if (world->surprise.isActive(kSurprisePinball) && player.elasticity != kPinballElasticity) {
        advancePanelCursor(*this, kLowSpeedLamp, ms);
    } else {
        advancePanelCursor(*this, kHighSpeedLamp, ms);
    }
    if (player.weapons.empty() || !currentWeaponHasAmmo(player)) {
        advancePanelCursor(*this, kEmptyAmmoLamp, ms);
    }

    // No cursor source is passed, so items picked up since the last tick start their animation
    // from the beginning.
    syncHeldItemAnimations(*world, {});
}

void HudRenderer::advanceBlink(double ms) {
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(ms > 0.0) || !std::isfinite(ms)) {
        return;
    }
    // The comparison is strict: 500 ms against a countdown of 500 leaves 0 without a flip, and the
    // next positive time flips it. A single call of 1200 ms still flips once.
    if (ms > blinkCountdownMs) {
        blinkOn = !blinkOn;
        blinkCountdownMs = kBlinkPhaseMs; // the excess is dropped
    } else {
        blinkCountdownMs -= ms;
    }
}

void HudRenderer::resetBlink() {
    blinkOn = false;
    blinkCountdownMs = kBlinkPhaseMs;
}

// Runs the marquee clock, the sparks and sweep, and the pointer for one menu frame, and returns
// how many sparks were struck. Pages 6 to 8 return before any state is touched, so coming back
// from them to the same page does not count as a page change.
uint32_t HudRenderer::advanceMenuEffects(int32_t page, uint32_t elapsedMs, int32_t fps, bool animatePointer) {
    // The debug commander's pages have no effects.
    if (page >= 6 && page <= 8) {
        return 0;
    }
    // The marquee runs on these two pages only; elsewhere its clock, item and text are cleared so
    // that it starts anew.
    if (page == 3 || page == 10) {
        marqueeClockMs += elapsedMs;
    } else {
        marqueeStartMs = 0;
        marqueeClockMs = 0;
        marqueeItem = -1;
        marqueeText.clear();
    }

    uint32_t sparks = 0;
    // Page 0 rests all effects, and the zero step count also holds the pointer still in the loop
    // further down.
    if (page == 0) {
        effectPage = 0;
        sweepRow = 0;
        sparkShown = false;
        effectSteps = 0;
    } else {
        uint32_t e = elapsedMs;
        if (page != effectPage) {
            // Only arriving from page 0 restarts the sweep; between other pages it carries on from
            // its row.
            if (effectPage == 0) {
                sweepRow = 0;
            }
            sparkShown = false;
            effectPage = page;
            e = 0; // the first frame on a new page counts no time
        }
        // A fixed step from the refresh rate keeps the spark rate and sweep speed frame-rate free.
        const uint64_t period = std::max<uint64_t>(1, 1000 / static_cast<uint64_t>(fps >= 1 ? fps : 60));
        // Elapsed time is rounded to the nearest number of periods, with at least one step. At 60
        // fps the period is 16 ms, so 33 ms gives (8 + 33) / 16 = 2 steps, and 0 ms still gives 1.
        const uint64_t steps = std::max<uint64_t>(1, (period / 2 + e) / period);
        effectSteps = static_cast<uint32_t>(steps);
        for (uint64_t step = 0; step < steps; ++step) {
            // Draws one random number per step. Once set, sparkShown stays on until the page
            // changes.
            if (menuRandom.draw() % kSparkDivisor == 0) {
                sparkShown = true;
                ++sparks;
            }
            sweepRow = sweepRow >= kSweepLastRow ? 0 : sweepRow + 1;
        }
    }

    const std::vector<GafSequence>& menuSequences = menu.animation.sequences;
    if (animatePointer && menuSequences.size() > kMenuPointerSequence) {
        for (uint32_t step = 0; step < effectSteps; ++step) {
            advanceAnimationCursor(menuPointerCursor, menuSequences[kMenuPointerSequence], elapsedMs, false, {});
        }
    }
    return sparks;
}

} // namespace kavel
