/*
 * Advances the whole world by one tick. Timers and rewards come first, then the clock, messages,
 * player thrust and path searches, then the walk over the active set that hands live entities to
 * stepEntity. Dead projectiles, warnings, saving zones and the price of the open map follow. The
 * clock moves before the entities do, so their steps look back from it. In a frozen tick only the
 * player is stepped.
 */
#include "content/property_readers.h"
#include "world/math/damage_arithmetic.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr float kMaxStepSeconds = 0.1f;
constexpr float kMotionStepSeconds = 0.014f;
constexpr float kLowShieldRatio = 0.01f;
constexpr float kGlowMax = 400.0f;
// The largest count whose reward still fits: times 5000 it stays just below the int64_t maximum.
constexpr uint64_t kFastKillCap = 1844674407370955;
constexpr int64_t kFastKillReward = 5000;
constexpr int64_t kAutomapFramePrice = 30;
constexpr uint64_t kSearchBudget = 64;
constexpr uint64_t kSearchSlice = 16;

} // namespace

void GameWorld::tick(float dt, const WorldInput& input) {
    // Cleared ahead of the guard, so a refused tick does not leave the last tick's values
    // standing.
    playerStepped = false;
    playerThrustActive = false;
    playerThrustForward = false;
    // The negated comparison also refuses NaN. A step over 0.1 s is dropped whole, not shortened
    // or split.
    if (!(dt > 0.0f) || !std::isfinite(dt) || dt > kMaxStepSeconds || content == nullptr) {
        return;
    }
    ++revision;
    // Skips 0 when the counter wraps.
    if (revision == 0) {
        revision = 1;
    }
    if (!classSettings.builtFrom(content->classes)) {
        classSettings.build(content->classes);
    }
    collectRecyclableSlots();

    const float dtMs = dt * 1000.0f;
    const double dtMsWide = static_cast<double>(dt) * 1000.0;
    // Looks ahead because clockMs has not moved yet: at 16.7 with a step of 16.7 this is 33 - 16 =
    // 17, the same count advanceActor gets by looking back.
    stepMs = static_cast<int32_t>(std::floor(clockMs + static_cast<double>(dtMs)) - std::floor(clockMs));
    stepMsFloat = dtMs;

    // The level end takes the controls away.
    const WorldInput tickInput = levelEnd ? WorldInput{} : input;
    playerThrustForward = tickInput.thrust > 0.0f;
    playerThrustActive = tickInput.thrust != 0.0f;

    // Requiring a countdown above zero makes the transition fire once, in the tick that reaches
    // zero.
    if (levelEnd && levelEndCountdownMs > 0.0) {
        levelEndCountdownMs = std::max(levelEndCountdownMs - dtMsWide, 0.0);
        if (levelEndCountdownMs == 0.0) {
            pendingTransition = LevelTransition{*levelEnd, "*", 0};
        }
    }

    // The reward falls due when the window closes. If the player is dead by then, neither branch
    // runs and the count waits. One kill pays nothing; three pay 15000.
    if (fastKillWindowMs > static_cast<double>(dtMs)) {
        fastKillWindowMs -= static_cast<double>(dtMs);
    } else if (playerActor().alive) {
        fastKillWindowMs = 0.0;
        if (fastKillCount > 1) {
            const int64_t reward = static_cast<int64_t>(std::min(fastKillCount, kFastKillCap)) * kFastKillReward;
            ActorState& hero = playerActor();
            Vitals vitals{hero.energy, hero.energyMax, hero.shield, hero.shieldMin, hero.shieldMax, hero.money,
                          hero.moneyEarned};
            applyVitalsBonus(vitals, {0.0f, 0.0f, reward});
            hero.money = vitals.money;
            hero.moneyEarned = vitals.moneyEarned;
            messages.pushFastKillBonus(playerName, reward);
            const std::string_view voice = voiceByClock(kPraiseVoices, clockMs, kPraiseVoiceMask);
            if (!voice.empty()) {
                playVoice(std::string(voice), kPraiseVoiceTiming.delayMs, kPraiseVoiceTiming.spacingMs,
                          kPraiseVoiceTiming.timeoutMs);
            }
        }
        fastKillCount = 0;
    }

    const bool surpriseRunning = surprise.started && surprise.type != 0;
    // Read before the phase moves on below. While surprise 16 runs, the phase goes 0, 1, 2, 3, and
    // only a tick that starts at 0 is not frozen.
    const bool frozen = surprise.isActive(16) && surprise.timeWarpPhase != 0;

    if (!frozen && dtMs > 0.0f) {
        for (uint64_t index : blinkingActors) {
            if (index >= actors.size() || !actors[index].alive) {
                continue;
            }
            ActorState& actor = actors[index];
            // Blinking needs both durations; with either at zero or less the actor keeps its
            // current visibility.
            if (!(actor.fxOnTimeMs > 0.0f) || !(actor.fxOffTimeMs > 0.0f)) {
                continue;
            }
            // One timer runs at a time, and its end loads the other with its full duration; any
            // overshoot is dropped. If both are at zero nothing changes.
            if (actor.fxOnTimerMs > 0.0f) {
                actor.fxShown = true;
                actor.fxOnTimerMs -= dtMs;
                if (actor.fxOnTimerMs <= 0.0f) {
                    actor.fxOffTimerMs = actor.fxOffTimeMs;
                    actor.fxShown = false;
                }
            } else if (actor.fxOffTimerMs > 0.0f) {
                actor.fxShown = false;
                actor.fxOffTimerMs -= dtMs;
                if (actor.fxOffTimerMs <= 0.0f) {
                    actor.fxOnTimerMs = actor.fxOnTimeMs;
                    actor.fxShown = true;
                }
            }
        }
    }

    float glowTarget = 0.0f;
    if (surpriseRunning) {
        if (surprise.type == 16) {
            surprise.timeWarpPhase = (surprise.timeWarpPhase + 1) % 4;
        } else if (surprise.type == 19 && tickInput.fire) {
            glowTarget = kGlowMax;
            // The first tick of fire starts at 100 instead of climbing from zero.
            if (surprise.tripleFireLevel == 0.0f) {
                surprise.tripleFireLevel = 100.0f;
            }
        }
    }
    // Change per 0.014 s: from 100 to 400 takes 15 such intervals, about 0.21 s, and the fall from
    // 400 to zero takes 8, about 0.11 s.
    const float rate = glowTarget == kGlowMax ? 20.0f : -50.0f;
    surprise.tripleFireLevel = std::clamp(surprise.tripleFireLevel + dt * rate / kMotionStepSeconds, 0.0f, kGlowMax);

    flushDirtyActors();
    refreshPresentActors();
    ticking = true;
    clockMs += static_cast<double>(dtMs);

    if (player < actors.size()) {
        float glow = 0.0f;
        if (surprise.isActive(13)) {
            // Wrapped at 2^32 because converting a larger double to uint32_t is undefined.
            const double s = std::fmod(std::max(clockMs, 0.0), 4294967296.0);
            const auto seconds = static_cast<double>(static_cast<uint32_t>(s));
            // The sine repeats every 1000 ms and fabs makes two pulses of it. trunc cuts it into
            // whole steps of up to 50, so the glow stays below 0.2.
            glow = static_cast<float>(
                std::fabs(std::trunc(std::sin(seconds * 6.2831854820251465 * 0.0010000000474974513) * 50.0)) / 255.0);
        }
        actors[player].shieldGlow = glow;
    }

    if (dtMsWide > 0.0 && std::isfinite(dtMsWide)) {
        for (WorldMessage& message : messages.entries) {
            message.elapsedMs += dtMsWide;
        }
    }
    // Written as a negated comparison so that a message with a NaN time is removed too.
    std::erase_if(messages.entries, [](const WorldMessage& message) { return !(message.elapsedMs < message.durationMs); });

    if (player < actors.size()) {
        const ActorState& hero = actors[player];
        if (hero.alive && hero.shieldMax > 0.0f && hero.shield / hero.shieldMax <= kLowShieldRatio) {
            messages.postSpotMessage(8, messages.french() ? "DANGER : BOUCLIER FAIBLE" : "DANGER : SHIELD IS LOW",
                                     100.0f, 100.0f, 500.0, true);
            playVoice(std::string(kShieldLowVoice), 0, 1000, 15000);
        }
    }

    if (player < actors.size() && player < content->objects.size()) {
        ActorState& hero = actors[player];
        hero.hitTimerMs = std::max(hero.hitTimerMs - dtMs, 0.0f);
        const PlayerThrustSettings& thrust = hero.settings.playerThrust;
        const float accel = thrust.accelerationStep;
        const float decel = thrust.decelerationStep;
        if (hero.alive && tickInput.thrust > 0.0f) {
            hero.playerThrustHoldMs = 1000.0f;
            hero.playerThrust = std::min(hero.playerThrust + accel, thrust.max);
        } else {
            hero.playerThrustHoldMs = std::max(hero.playerThrustHoldMs - dtMs, 0.0f);
            if (hero.alive && tickInput.thrust < 0.0f) {
                // Reverse input takes the thrust down three times as fast as letting go does.
                hero.playerThrust = std::max(hero.playerThrust - 3.0f * decel, thrust.min);
            } else if (decel < hero.playerThrust) {
                hero.playerThrust -= decel;
            } else if (hero.playerThrust < -decel) {
                hero.playerThrust += decel;
            } else {
                hero.playerThrust = 0.0f;
            }
        }
    }

    lockWarning = false;
    const uint64_t count = actors.size();
    if (!frozen && enemyAIEnabled && count > 0 && level != nullptr) {
        // 64 units at 16 a slice allow at most four searches per tick; the cursor persists, so the
        // next tick goes on with the next actor. Without a request the budget stays 0, and adding
        // count leaves cursor % count at the same actor.
        uint64_t budget = 0;
        if (pathSearchRequested) {
            budget = kSearchBudget;
        } else {
            pathSearchCursor += count;
        }
        for (uint64_t visits = 0; visits < count && budget > 0; ++visits) {
            const uint64_t i = pathSearchCursor % count;
            ++pathSearchCursor;
            ActorState& seeker = actors[i];
            if (!seeker.alive || !seeker.search) {
                continue;
            }
            // A search held back for being out of view costs no budget and keeps its progress.
            if (seeker.searchOnlyInView && i < content->objects.size() &&
                !isPointInView(content->objects[i].position.x, content->objects[i].position.y)) {
                continue;
            }
            const bool spider = actorKind(i) == ActorKind::Spider;
            const bool avoid = seeker.avoidOthers && !spider;
            const NavigationSearchBlocker blocker = [this, i, avoid, spider](ContentPosition from, ContentPosition to,
                                                                             float radius) {
                return bodyBlocksSegment(i, from, to, radius, avoid, spider);
            };
            const NavigationSearchResult result = seeker.search->advance(*level, blocker, kSearchSlice);
            budget -= std::min(budget, kSearchSlice);
            if (result.state != NavigationSearchState::Running) {
                ActorState& done = actors[i];
                done.searchPath = result.path;
                done.searchPathCursor = 0;
                done.searchTimerMs = 500.0f;
                done.search.reset();
            }
        }
    }

    const EntityStepContext context{this, &dt, &tickInput, &lockWarning};
    if (!frozen) {
        // Holes are filled from later slots as the walk meets them; entities woken during the walk
        // are stepped in the same tick.
        for (uint64_t slot = 0; slot < activeSet.size(); ++slot) {
            if (activeSet[slot] == kActiveSetHole) {
                // With A, hole, hole, D the walk moves D into slot 1 and leaves a hole in slot 3.
                // At slot 2 it finds nothing further and cuts the set to two entries.
                // setEntitySlot must follow each move, or the entity's recorded slot would be
                // stale.
                uint64_t next = slot + 1;
                while (next < activeSet.size() && activeSet[next] == kActiveSetHole) {
                    ++next;
                }
                if (next >= activeSet.size()) {
                    activeSet.resize(slot);
                    break;
                }
                activeSet[slot] = activeSet[next];
                activeSet[next] = kActiveSetHole;
                setEntitySlot(activeSet[slot], slot);
            }
            const uint64_t id = activeSet[slot];
            if (!isEntityLive(id)) {
                activeSet[slot] = kActiveSetHole;
                continue;
            }
            activeCursor = slot;
            stepEntity(context, id);
        }
    } else if (player < actors.size() && actors[player].generation != 0) {
        // The player is not stepped from a slot here, so the cursor is put past the last one.
        activeCursor = activeSet.size();
        stepEntity(context, player);
    }
    activeCursor.reset();
    deferFire = false;
    deferredFire.reset();

    for (Projectile& projectile : projectiles) {
        if (projectile.carrier && *projectile.carrier < actors.size()) {
            const ActorState& carrier = actors[*projectile.carrier];
            // A dead carrier with a negative itemTimerMs is not coming back, so its projectile
            // ends with it.
            if (!carrier.alive && carrier.itemTimerMs < 0.0f) {
                projectile.live = false;
            }
        }
        if (!projectile.live) {
            clearProjectileGuidance(projectile);
            releaseProjectile(projectile);
        }
    }
    std::erase_if(projectiles, [](const Projectile& projectile) { return !projectile.live; });
    // Erasing shifts the remaining projectiles, so indices held in the maps no longer fit.
    rebuildProjectileMaps();

    if (lockWarning) {
        messages.postSpotMessage(8, messages.french() ? "ATTENTION : VOUS ETES REPERE" : "WARNING : YOU ARE LOCKED",
                                 100.0f, 90.0f, 500.0, true);
        const std::string_view voice = voiceByClock(kLockVoices, clockMs, kLockVoiceMask);
        if (!voice.empty()) {
            playVoice(std::string(voice), kLockVoiceTiming.delayMs, kLockVoiceTiming.spacingMs,
                      kLockVoiceTiming.timeoutMs);
        }
    }

    updateSurpriseOrbit();
    advanceSavingZones(dtMs);

    if (automapOpen && playerActor().alive) {
        ActorState& hero = playerActor();
        // The price of a pending save is set aside, so the map cannot spend it.
        const int64_t reserved = savingZone.saveRequest ? savingZone.saveRequest->price : 0;
        const int64_t available = hero.money - reserved;
        int64_t cost = 0;
        bool closed = false;
        if (available >= kAutomapFramePrice) {
            automapCostMs += dtMsWide;
            // Paid per sixtieth of a second: 50 ms are 3 frames and cost 90. The small addend
            // keeps a rounding result just under 3 from counting as 2.
            const auto frames = static_cast<int64_t>(std::floor(automapCostMs * 60.0 / 1000.0 + 1e-9));
            const int64_t affordable = available / kAutomapFramePrice;
            // With 70 available only 2 frames are affordable; a third closes the map and 60 is
            // charged.
            if (frames > affordable) {
                automapOpen = false;
                automapCostMs = 0.0;
                cost = affordable * kAutomapFramePrice;
                closed = true;
            } else {
                // Only the frames paid for are taken off, so a part of a frame carries over to the
                // next tick.
                automapCostMs -= (1000.0 / 60.0) * static_cast<double>(frames);
                cost = frames * kAutomapFramePrice;
            }
        } else {
            automapOpen = false;
            automapCostMs = 0.0;
            closed = true;
        }
        const int64_t before = hero.money;
        hero.money -= cost;
        // The event is sent only when the thousands change, as from 10020 to 9930.
        if (before / 1000 != hero.money / 1000) {
            emitWorldEvent(10, player, std::string());
        }
        if (closed) {
            messages.pushNeedCashForMap(playerName);
            playVoice(std::string(kNeedCashVoice), kNeedCashVoiceTiming.delayMs, kNeedCashVoiceTiming.spacingMs,
                      kNeedCashVoiceTiming.timeoutMs);
        }
    }
    // Last, after every rule that sets the player's motion: placements and surprises among them.
    // Every other actor's velocity is held where it is written, so quiet actors cost nothing here.
    holdVelocityInRange(playerMotion, velocityBound);
    if (player < actors.size()) {
        holdVelocityInRange(actors[player], velocityBound);
    }
    ticking = false;
}

} // namespace kavel
