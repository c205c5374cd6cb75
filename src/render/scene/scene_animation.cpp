/*
 * Moves the scene's animations forward and collects the sound cues they set off. advance handles
 * the player's turn, the effects and the ordinary channels; once advancePhase has run, it leaves
 * terrain and enemy channels to that path, which takes actors through stepActorInPhase to
 * advanceNativeItem and advanceEnemyChannels. Cursor steps report their sounds through
 * queueSubframeSound into soundCues, which takeSoundCues hands over. The collect methods read the
 * cursors without changing them, so they describe the state after the latest step.
 */
#include "render/scene/scene_banks.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"
#include "world/math/directions.h"
#include "world/math/iso_geometry.h"

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

// Fades and the clocked tilt share this step, and a restore accepts fade remainders below the same
// 14 ms.
constexpr double kFadeStepMs = 14.0;
constexpr int32_t kTimeWarpSurprise = 16;
constexpr int32_t kTurnLeftKey = 203;
constexpr int32_t kTurnRightKey = 205;
constexpr int32_t kMaxTilt = 25;

const ActorState* actorAt(const std::vector<ActorState>* actors, uint64_t index) {
    return actors != nullptr && index < actors->size() ? &(*actors)[index] : nullptr;
}

// The cursor the world keeps for an actor's body, when it keeps one.
const AnimationCursorState* worldBodyCursor(const ActorState& actor) {
    if (!actor.bodyGraphics || actor.bodyGraphics->binding != NativeBodyGraphicsBinding::Bound) {
        return nullptr;
    }
    const BodyGraphicsDirection& direction =
        actor.bodyGraphics->directions[static_cast<size_t>(reduceDirection(actor.direction))];
    // Sequence 0 marks a direction without a cursor, which counts like an unbound body.
    return direction.sequence != 0 ? &direction.cursor : nullptr;
}

// Whole 14 ms steps of a fade, taken from its remainder.
int32_t takeFadeSteps(float& remainder, double ms) {
    // A remainder of 10 and 20 ms make 30: two steps, and 2 ms stay for the next call. The cap of
    // 1000 bounds the cast, while the time of all whole steps is taken off.
    const double total = static_cast<double>(remainder) + ms;
    const double steps = std::floor(total / kFadeStepMs);
    remainder = static_cast<float>(total - steps * kFadeStepMs);
    return steps > 1000.0 ? 1000 : static_cast<int32_t>(steps);
}

float fadeBy(float fade, int32_t steps, bool up) {
    return std::clamp(fade + static_cast<float>(up ? steps : -steps), 0.0f, kChannelFadeMax);
}

int32_t tiltTarget(double speed) {
    return speed > 1.0 ? 20 : speed > 0.5 ? 10 : 5;
}

// Moves one unit at a time. At the target the tilt still goes up and comes down on the following
// step: speed 0.6 has target 10 and ends in 10, 11, 10. tiltSequence gives the same value for
// both, so the picture holds still. Above speed 2.0 the tilt climbs to 25 and stops.
int32_t tiltStep(int32_t tilt, double speed) {
    if (speed > 2.0) {
        return std::min(tilt + 1, kMaxTilt);
    }
    return tilt > tiltTarget(speed) ? tilt - 1 : tilt + 1;
}

// Picks the picture by side and size: 25 without lean, 26 to 28 for negative leans, 29 to 31 for
// positive ones. A lean of -7 has step 1 and gives 27; 12 has step 2 and gives 31. Kind 26 has one
// picture a side.
uint32_t leanSequence(int32_t lean, int32_t kind) {
    if (lean == 0) {
        return 25;
    }
    if (kind == 26) {
        return lean > 0 ? 27 : 26;
    }
    const int32_t size = lean > 0 ? lean : -lean;
    const uint32_t step = size < 6 ? 0 : size <= 10 ? 1 : 2;
    return (lean > 0 ? 29 : 26) + step;
}

// The thresholds must fit heliTiltOf, which turns the offset back into a tilt: 0, 5, 10 and 25 map
// to 0, 1, 2 and 3.
uint32_t tiltSequence(int32_t tilt) {
    return tilt < 5 ? 0 : tilt < 10 ? 1 : tilt < 20 ? 2 : 3;
}

} // namespace

// pending holds steps whose sound is still due. Callers that move the cursor flush first, which
// keeps the sounds in order; those that hold a channel still mostly clear the list instead.
void SceneRenderer::flushPending(Channel& channel) {
    for (const GafSubframe& step : channel.pending) {
        queueSubframeSound(channel, step);
    }
    channel.pending.clear();
}

// Turns a cursor step into a start cue. Nothing is queued for a detached channel, a step without
// sound, a bank without a key or once the cap is reached; these tests come before an emitter id is
// handed out, so no id is used up without a cue.
void SceneRenderer::queueSubframeSound(Channel& channel, const GafSubframe& step) {
    const uint32_t sound = gafStepSound(step);
    if (channel.detached != 0 || sound == 0 || cueCount >= kMaxStartCuesPerTake) {
        return;
    }
    const SceneBank* bank = channel.alternateBank != nullptr ? channel.alternateBank : channel.bank;
    const std::string* key = bank == nullptr ? nullptr : bankKeyOf(*this, &bank->animation);
    if (key == nullptr) {
        return;
    }
    // The id is made at the first sound and then kept, which ties later running and stop cues to
    // it. 0 means no emitter, so the counter skips it, also after a wrap.
    if (channel.soundEmitter == 0) {
        if (nextCueId == 0) {
            nextCueId = 1;
        }
        channel.soundEmitter = nextCueId++;
    }
    SceneSoundCue cue;
    cue.owner = channel.owner;
    cue.bankName = *key;
    cue.sound = static_cast<int32_t>(sound);
    cue.kind = kSceneCueStart;
    cue.emitter = channel.soundEmitter;
    cue.loop = (step.flags & kGafStepLoop) != 0 ? 1 : 0;
    soundCues.push_back(std::move(cue));
    // Running and stop cues do not count toward the cap, so a sound that was started can still be
    // ended.
    ++cueCount;
}

// Reports that the emitter is still in use. It has to follow the cursor's advance, because it
// judges by the new flags and the time left.
void SceneRenderer::refreshChannelSound(Channel& channel) {
    if (channel.soundEmitter == 0 || (channel.cursor.flags & kCursorFinished) != 0 || !(channel.cursor.timeLeft > 0.0)) {
        return;
    }
    SceneSoundCue cue;
    cue.owner = channel.owner;
    cue.kind = kSceneCueRunning;
    cue.emitter = channel.soundEmitter;
    soundCues.push_back(std::move(cue));
}

void SceneRenderer::stopChannelSound(Channel& channel) {
    if (channel.soundEmitter == 0) {
        return;
    }
    SceneSoundCue cue;
    cue.owner = channel.owner;
    cue.kind = kSceneCueStop;
    cue.emitter = channel.soundEmitter;
    soundCues.push_back(std::move(cue));
    // Clearing the emitter makes a second call do nothing and gives the next sound a new id.
    channel.soundEmitter = 0;
}

std::vector<SceneSoundCue> SceneRenderer::takeSoundCues() {
    std::vector<SceneSoundCue> taken = std::move(soundCues);
    // A moved-from vector has no defined content, so it is cleared explicitly; the cap on start
    // cues begins again with each take.
    soundCues.clear();
    cueCount = 0;
    return taken;
}

// The actor bindings are synchronised before effects and channels are stepped. Each channel then
// goes through a chain of tests, and one that ends early drops its pending steps, flushes them or
// leaves them for a later call.
void SceneRenderer::advance(double ms, const std::vector<ActorState>* actors, double effectClock,
                            const SurpriseState* surprise, std::optional<uint64_t> revision) {
    // Zero is refused too, since the speed further down is a distance divided by ms.
    if (!std::isfinite(ms) || !(ms > 0.0)) {
        return;
    }
    if (actors != nullptr) {
        if (const ActorState* player = playerActor ? actorAt(actors, *playerActor) : nullptr) {
            // -1 stands for no surprise and leads PlayerHeadingState to its ordinary turn.
            playerTurn.advance(player->direction, ms, surprise != nullptr ? surprise->circularShots : -1);
        }
        syncActorBindings(*actors);
        // The list is kept by address and still belongs to the caller, so boundActors is good only
        // as long as that list lives.
        boundActors = actors;
        boundActorCount = actors->size();
        boundRevision = revision.value_or(0);
        advanceBound = revision.has_value() && phaseDriven;
    }
    // A negative or NaN effectClock means that the caller supplies none; the clock then goes on by
    // ms.
    worldClock = std::isnan(effectClock) || effectClock < 0.0 ? worldClock + ms : effectClock;
    terrainClock += ms;
    // A freeze stops the effects and the channels of owners other than the player; phase 1 of the
    // surprise lifts it.
    const bool freeze = surprise != nullptr && surprise->isActive(kTimeWarpSurprise) && surprise->timeWarpPhase != 1;
    // After the first valid advancePhase call the terrain moves there, so advancing it here as
    // well would run it twice.
    if (!phaseDriven) {
        EnemyAnimationView all;
        all.allActors = 1;
        all.freeze = freeze ? 1 : 0;
        advanceTerrain(ms, all);
    }
    if (actors != nullptr && !freeze) {
        for (OrbitEffect& effect : orbitEffects) {
            const ActorState* actor = actorAt(actors, effect.owner);
            if (actor == nullptr) {
                continue;
            }
            // A hidden actor's orbit is not advanced, yet its trail goes on ageing: with lifeTime
            // 500, a particle at 490 is gone after 16 ms.
            if (!actorShown(*actor)) {
                effect.visible = 0;
                for (OrbitParticle& particle : effect.orbit.trail) {
                    particle.time += static_cast<float>(ms);
                }
                std::erase_if(effect.orbit.trail, [&effect](const OrbitParticle& particle) {
                    return particle.time >= effect.effectEntry.lifeTime;
                });
                continue;
            }
            const auto bank = banks.find(normalizeResourcePath(effect.effectEntry.fxName));
            const GafSequence* sequence =
                bank == banks.end() ? nullptr : bankSequence(&bank->second, effect.effectEntry.fxSequence);
            if (sequence != nullptr) {
                if (effect.started == 0) {
                    startAnimationCursor(effect.fxCursor, *sequence, {});
                    effect.started = 1;
                }
                advanceAnimationCursor(effect.fxCursor, *sequence, ms, false, {});
            }
            const bool firing = actor->animFiring;
            // Firing raises the fade and its end lowers it, so an effect with onlyWhenVisible
            // stays in view until the counter falls below 1.
            effect.frameCounter = fadeBy(effect.frameCounter, takeFadeSteps(effect.frameRemainder, ms), firing);
            if (effect.effectEntry.blink != 0) {
                effect.visible = actor->fxShown ? 1 : 0;
            } else {
                effect.visible =
                    effect.effectEntry.onlyWhenVisible == 0 || firing || effect.frameCounter >= 1.0f ? 1 : 0;
            }
            effect.orbit.advance(effect.effectEntry, ms, worldClock, effect.position, effect.altitude, !firing,
                                 effect.frameCounter);
        }
    } else if (actors == nullptr) {
        rebuildBindings(0);
    }

    for (const uint64_t index : channelOrder) {
        if (index >= channels.size()) {
            continue;
        }
        Channel& channel = channels[index];
        // The flag holds for one advance and is used up here, before any later test can skip the
        // channel.
        if (channel.skipOnce != 0) {
            channel.skipOnce = 0;
            continue;
        }
        if ((freeze && (!playerActor || channel.owner != *playerActor)) || channel.secondary != 0) {
            continue;
        }
        const ActorState* actor = actorAt(actors, channel.owner);
        if (channel.detached == 0 && actor != nullptr && actorAnimatedByWorld(*actor)) {
            channel.pending.clear();
            continue;
        }
        // advanceNativeItem moves these cursors, so here just the sounds still due are sent.
        if (phaseDriven && channel.item != 0 && phaseItemAnimation) {
            flushPending(channel);
            continue;
        }
        // Pending steps stay in place for advanceEnemyChannels, which flushes or clears them.
        if (phaseDriven && channel.enemy != 0) {
            continue;
        }
        // The fade comes before the skips below, so it runs on while the channel itself stands
        // still. fadeRising is judged on the unclamped sum: while firing, it turns false on a step
        // that would go past the maximum.
        if (channel.invisible != 0 && actor != nullptr) {
            const int32_t steps = takeFadeSteps(channel.frameRemainder, ms);
            if (steps > 0) {
                const bool firing = actor->animFiring;
                channel.fadeRising = !firing || channel.frameCounter + static_cast<float>(steps) <= kChannelFadeMax;
                channel.frameCounter = fadeBy(channel.frameCounter, steps, firing);
            }
        }
        if (channel.shadowFollow != -1) {
            channel.pending.clear();
            continue;
        }
        // walkerTurned allows a standing actor one advance and is then used up.
        if (channel.walker != 0 && actor != nullptr) {
            if (!actorMoving(*actor, true) && channel.walkerTurned == 0) {
                channel.pending.clear();
                continue;
            }
            channel.walkerTurned = 0;
        }
        if ((channel.spider != 0 && actor != nullptr && !actorMoving(*actor, false)) ||
            (actor != nullptr && !actorShown(*actor))) {
            channel.pending.clear();
            continue;
        }
        if (channel.heli != 0) {
            const ContentPosition now{channel.position.first, channel.position.second};
            const ContentPosition before{channel.previousPosition.first, channel.previousPosition.second};
            const double distance = std::sqrt(static_cast<double>(isoDistanceSquared(now, before)));
            channel.previousPosition = channel.position;
            if (channel.detached == 0) {
                channel.tiltClock += ms;
                // Speed is the distance covered per 14 ms: 2 units in 28 ms give 1.0, which has
                // target 10. Detached channels update previousPosition but keep their tilt.
                const double speed = distance * kFadeStepMs / ms;
                const double steps = std::floor(channel.tiltClock / kFadeStepMs);
                channel.tiltClock -= steps * kFadeStepMs;
                // The tilt settles within 26 steps; a long stall must not spin.
                for (double s = 0; s < std::min(steps, 64.0); s += 1.0) {
                    channel.tilt = tiltStep(channel.tilt, speed);
                }
            }
            channel.pending.clear();
            continue;
        }
        if (channel.lean != 0) {
            channel.pending.clear();
            continue;
        }
        flushPending(channel);
        // An alternate bank plays its sequence 1 whatever channel.sequence says, and stands still
        // while the actor is not working.
        const GafSequence* sequence = channel.alternateBank != nullptr
                                          ? bankSequence(channel.alternateBank, 1)
                                          : bankSequence(channel.bank, channel.sequence);
        if (sequence == nullptr || (channel.alternateBank != nullptr && actor != nullptr && !actorWorking(*actor))) {
            continue;
        }
        const GafFrameCallback sound = [this, &channel](const GafSubframe& step) { queueSubframeSound(channel, step); };
        const AnimationCursorState* worldCursor =
            channel.detached == 0 && actor != nullptr ? worldBodyCursor(*actor) : nullptr;
        // The channel's own cursor is advanced for the sake of the sounds it passes; then the
        // world's cursor is put in its place, so that the picture follows the world.
        if (worldCursor != nullptr && *worldCursor != channel.cursor) {
            advanceAnimationCursor(channel.cursor, *sequence, ms, false, sound);
            restoreAnimationCursor(channel.cursor, *sequence, *worldCursor);
        } else {
            // A non-zero request makes the advance a final one; a cursor at the end is finished
            // before refreshChannelSound looks at it.
            const bool final = channel.sequenceRequest != 0;
            advanceAnimationCursor(channel.cursor, *sequence, ms, final, sound);
            if (final && isAnimationCursorAtEnd(channel.cursor, *sequence)) {
                finishAnimationCursor(channel.cursor, *sequence);
            }
        }
        refreshChannelSound(channel);
    }
}

// Runs one phase for the actors in view. Unlike advance it accepts 0 ms. It switches phaseDriven
// on, after which advance no longer moves terrain and enemy channels.
void SceneRenderer::advancePhase(double ms, const std::vector<ActorState>* actors, const EnemyAnimationView& phaseView,
                                 EnemyAnimationPhase phase, std::optional<uint64_t>) {
    if (!std::isfinite(ms) || ms < 0.0) {
        return;
    }
    phaseDriven = true;
    // Frame stores the view and clears the marks that stepActorInPhase sets; the other phase moves
    // the terrain.
    if (phase == EnemyAnimationPhase::Frame) {
        view = phaseView;
        viewStored = true;
        for (Channel& channel : channels) {
            if (channel.enemy != 0) {
                channel.advancedThisFrame = 0;
            }
        }
    } else {
        advanceTerrain(ms, phaseView);
    }
    if (actors == nullptr) {
        return;
    }
    // Both passes visit the same actors, foreground first; the foreground flag of the channels
    // decides in which pass they are stepped.
    for (const bool foreground : {true, false}) {
        if (phaseView.allActors != 0) {
            for (uint64_t a = 0; a < actors->size(); ++a) {
                stepActorInPhase(a, foreground, ms, *actors, phaseView, phase);
            }
            continue;
        }
        const ActorCellGrid* grid = phaseView.cells;
        // The grid is used when its size agrees with the view and its heads cover all cells; the
        // product is formed in 64 bits to avoid overflow.
        if (grid == nullptr || phaseView.columns < 0 || phaseView.rows < 0 || phaseView.columns != grid->width ||
            phaseView.rows != grid->height ||
            grid->cellHeads.size() != static_cast<uint64_t>(grid->width) * static_cast<uint64_t>(grid->height)) {
            continue;
        }
        const CellWindow window = viewCellWindow(phaseView, phaseView.columns, phaseView.rows);
        for (int32_t row = window.firstRow; row < window.endRow; ++row) {
            for (int32_t column = window.firstColumn; column < window.endColumn; ++column) {
                // Cells are stored column by column: with 10 rows, column 2 and row 3 are entry
                // 23.
                uint64_t a = grid->cellHeads[uint64_t(column) * uint64_t(phaseView.rows) + uint64_t(row)];
                // A broken chain cannot loop: no list is longer than the actors.
                for (size_t guard = 0; a != kNoIndex && guard <= grid->nextInCell.size(); ++guard) {
                    stepActorInPhase(a, foreground, ms, *actors, phaseView, phase);
                    a = a < grid->nextInCell.size() ? grid->nextInCell[a] : kNoIndex;
                }
            }
        }
    }
}

// Items come first, since an actor may have item channels and no enemy channel. The enemy channels
// then move as a group: the first one decides on pass, phase and ground detail for all of them.
void SceneRenderer::stepActorInPhase(uint64_t actor, bool foreground, double ms, const std::vector<ActorState>& actors,
                                     const EnemyAnimationView& phaseView, EnemyAnimationPhase phase) {
    advanceNativeItem(actor, ms, actors, phaseView, phase, foreground);
    if (actor >= actors.size() || actor >= actorEnemyChannels.size() || actorEnemyChannels[actor].empty() ||
        !actorShown(actors[actor])) {
        return;
    }
    const std::vector<uint64_t>& enemyChannels = actorEnemyChannels[actor];
    const Channel& first = channels[enemyChannels.front()];
    if ((first.foreground != 0) != foreground) {
        return;
    }
    if (phase == EnemyAnimationPhase::Tick) {
        if (first.graphicUpdateNeeded != 0 || phaseView.freeze != 0) {
            return;
        }
    } else {
        if (first.groundDetail != 0 && !groundDetails) {
            return;
        }
        for (const uint64_t c : enemyChannels) {
            channels[c].advancedThisFrame = 1;
        }
    }
    advanceEnemyChannels(actor, ms, actors, phase, phaseView.sceneShown != 0);
}

// Steps the actor's item channels that belong to this pass, with Tick and Frame treated alike.
// These are the cursors advance leaves alone while phaseItemAnimation is set.
void SceneRenderer::advanceNativeItem(uint64_t actor, double ms, const std::vector<ActorState>& actors,
                                      const EnemyAnimationView& phaseView, EnemyAnimationPhase phase, bool pass) {
    if (phaseView.freeze != 0 || actor >= actors.size() || !actorShown(actors[actor]) || actor >= actorChannels.size()) {
        return;
    }
    (void)phase;
    const ActorState& state = actors[actor];
    for (const uint64_t c : actorChannels[actor]) {
        Channel& channel = channels[c];
        if (channel.item == 0 || channel.secondary != 0 || (channel.foreground != 0) != pass) {
            continue;
        }
        // A saving plot animates only while the player stands in it.
        if (channel.detached == 0 && channel.savingPlot != 0 && phaseView.savingZone != actor) {
            continue;
        }
        syncActorChannel(channel, state);
        flushPending(channel);
        if (const GafSequence* sequence = bankSequence(channel.bank, channel.sequence)) {
            advanceAnimationCursor(channel.cursor, *sequence, ms, false,
                                   [this, &channel](const GafSubframe& step) { queueSubframeSound(channel, step); });
        }
        refreshChannelSound(channel);
    }
}

// Each channel goes through a fixed order: lean and tilt, the sequence they select, the fade and
// last the cursor. The sequence depends on the fresh lean, tilt and facing, and the cursor on the
// sequence, so these steps cannot be swapped.
void SceneRenderer::advanceEnemyChannels(uint64_t actor, double ms, const std::vector<ActorState>& actors,
                                         EnemyAnimationPhase phase, bool sceneShown) {
    if (actor >= actors.size() || !actorShown(actors[actor]) || actor >= actorEnemyChannels.size()) {
        return;
    }
    const ActorState& state = actors[actor];
    const int32_t facing = actorFacing(state);
    for (const uint64_t c : actorEnemyChannels[actor]) {
        Channel& channel = channels[c];
        syncActorChannel(channel, state);

        // Without ready steering the key counts as 0, which lets the lean fall back by one a call:
        // 3 becomes 2.
        const int32_t key = state.steeringReady ? state.steering.keyCommand : 0;
        if (key != kTurnLeftKey && key != kTurnRightKey) {
            if (channel.leanValue != 0) {
                channel.leanValue += channel.leanValue > 0 ? -1 : 1;
            }
        } else if (channel.leanKind == 22 || channel.leanKind == 26) {
            const int32_t limit = channel.leanKind == 22 ? 15 : 1;
            channel.leanValue = std::clamp(channel.leanValue + (key == kTurnLeftKey ? -1 : 1), -limit, limit);
        }
        if (channel.heli != 0 && channel.detached == 0) {
            // One tilt step per call, taken from the actor's speed instead of the distance moved;
            // tiltClock is emptied so that no old remainder is left in it.
            channel.tilt = tiltStep(channel.tilt, static_cast<double>(state.currentSpeed));
            channel.tiltClock = 0.0;
        }

        if (channel.detached == 0) {
            // 64 bits keep base plus an offset from wrapping before it is compared with count. The
            // current sequence is the default where no rule below applies.
            uint64_t wanted = channel.sequence;
            const uint64_t base = channel.baseSequence;
            const uint64_t count = sequenceCount(channel.bank);
            if (channel.lean != 0) {
                wanted = leanSequence(channel.leanValue, channel.leanKind);
            } else if (channel.heli != 0) {
                wanted = base + tiltSequence(channel.tilt);
            } else if (channel.tank != 0) {
                wanted = base + static_cast<uint64_t>(facing);
            } else if (channel.walker == 0 && channel.spider == 0 && channel.alternateBank == nullptr &&
                       count >= base + 23) {
                // Reached when the bank has sequences up to base + 23, one for each facing. A
                // turret follows its own direction as long as the steering is ready.
                const int32_t turn = channel.turret != 0 && state.steeringReady
                                         ? reduceDirection(state.steering.turretDirection)
                                         : facing;
                wanted = base + static_cast<uint64_t>(turn);
            }
            const GafSequence* next = wanted <= count ? bankSequence(channel.bank, static_cast<uint32_t>(wanted)) : nullptr;
            // A sequence the bank lacks leaves the channel on the present one. A change drops due
            // steps and ends the old sound before the cursor restarts, and the empty callback
            // keeps the restart itself silent.
            if (wanted != channel.sequence && next != nullptr) {
                channel.pending.clear();
                stopChannelSound(channel);
                channel.sequence = static_cast<uint32_t>(wanted);
                startAnimationCursor(channel.cursor, *next, {});
            }
        }

        const GafSequence* own = bankSequence(channel.bank, channel.sequence);
        // Here a step stands for a facing, not a moment: the cursor is set to it directly and
        // counts from 1, so facing 5 gives 6. The size test comes first because a short sequence
        // has no such step.
        if ((channel.lean != 0 || channel.heli != 0) && own != nullptr &&
            own->steps.size() >= static_cast<size_t>(facing) + 1) {
            const GafSubframe& step = own->steps[static_cast<size_t>(facing)];
            channel.cursor = {static_cast<uint32_t>(facing) + 1, own->flags,
                              static_cast<double>(step.duration) * kGafStepUnitMs};
        }

        // The fade moves one unit per Frame call, not per 14 ms, so the remainder is cleared.
        // fadeRising is read before the step and falls to 0 on the call after the maximum is
        // reached.
        if (phase == EnemyAnimationPhase::Frame && sceneShown && channel.invisible != 0) {
            if (state.animFiring) {
                channel.fadeRising = channel.frameCounter < kChannelFadeMax ? 1 : 0;
                channel.frameCounter = std::min(channel.frameCounter + 1.0f, kChannelFadeMax);
            } else {
                channel.frameCounter = std::max(channel.frameCounter - 1.0f, 0.0f);
                channel.fadeRising = 1;
            }
            channel.frameRemainder = 0.0f;
        }

        bool advanced = false;
        // Lean and helicopter channels have their cursor set above. With graphicUpdateNeeded a
        // Frame still updates lean, sequence and fade, but not the cursor.
        const bool mayAdvance = channel.lean == 0 && channel.heli == 0 && channel.shadowFollow == -1 &&
                                !(phase == EnemyAnimationPhase::Frame && channel.graphicUpdateNeeded != 0);
        if (mayAdvance) {
            bool go = true;
            if (channel.spider != 0) {
                // A spider's cursor moves at directions 0, 6, 12 and 18, and only while the actor
                // moves.
                go = actorMoving(state, false) && reduceDirection(state.direction) % 6 == 0;
            }
            if (go && channel.walker != 0) {
                if (!actorMoving(state, true) && channel.walkerTurned == 0) {
                    go = false;
                } else {
                    channel.walkerTurned = 0;
                }
            }
            if (go) {
                flushPending(channel);
                const GafSequence* sequence = channel.alternateBank != nullptr ? bankSequence(channel.alternateBank, 1)
                                                                               : own;
                if (sequence != nullptr && !(channel.alternateBank != nullptr && !actorWorking(state))) {
                    advanceAnimationCursor(channel.cursor, *sequence, ms, false,
                                           [this, &channel](const GafSubframe& step) {
                                               queueSubframeSound(channel, step);
                                           });
                    refreshChannelSound(channel);
                    advanced = true;
                }
            }
        }
        if (!advanced) {
            // Steps due from a channel that did not advance are dropped, or they would sound late
            // once it moves again.
            channel.pending.clear();
        }
    }
}

// Lists actors whose shown body has no step to draw, sorted by draw key. Bindings and channels run
// in parallel by index. An actor with several such channels appears once for each of them; the
// stable sort keeps channel order among equal keys.
std::vector<uint64_t> SceneRenderer::collectExhaustedActors(const std::vector<ActorState>& actors) const {
    std::vector<uint64_t> out;
    for (size_t i = 0; i < channelBindings.size() && i < channels.size(); ++i) {
        const ChannelBinding& binding = channelBindings[i];
        if (binding.owner >= actors.size()) {
            continue;
        }
        const ActorState& actor = actors[binding.owner];
        if (!actorShown(actor) || actorAnimatedByWorld(actor)) {
            continue;
        }
        const Channel& channel = channels[i];
        if (channel.detached != 0) {
            continue;
        }
        const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
        if (sequence == nullptr || animationCursorSubframe(channel.cursor, *sequence) == nullptr) {
            out.push_back(binding.owner);
        }
    }
    std::stable_sort(out.begin(), out.end(), [&actors](uint64_t a, uint64_t b) {
        return drawKeyOf(a, actorAttachment(actors[a])) < drawKeyOf(b, actorAttachment(actors[b]));
    });
    return out;
}

// Pairs an owner with the serial of its ended sequence. The channel's sequenceRequest must equal
// the actor's current serial, so the end of an earlier request is not reported for a newer one:
// with request 4 and serial 5 nothing is listed.
std::vector<std::pair<uint64_t, uint64_t>>
SceneRenderer::collectFinishedAnimations(const std::vector<ActorState>& actors) const {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (size_t i = 0; i < channelBindings.size() && i < channels.size(); ++i) {
        const ChannelBinding& binding = channelBindings[i];
        if (binding.owner >= actors.size()) {
            continue;
        }
        const ActorState& actor = actors[binding.owner];
        if (actorFinalSequence(actor) == 0) {
            continue;
        }
        const Channel& channel = channels[i];
        const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
        if (channel.detached == 0 && channel.sequenceRequest == actor.animationSerial && sequence != nullptr &&
            isAnimationCursorAtEnd(channel.cursor, *sequence)) {
            out.emplace_back(binding.owner, actor.animationSerial);
        }
    }
    return out;
}

// Returns a copy, which does not follow the channel afterwards. The first channel of the owner
// that is not detached and stands at this sequence wins; without one the result is empty.
std::optional<AnimationCursorState> SceneRenderer::findChannelCursor(uint64_t owner, uint32_t sequence) const {
    for (const Channel& channel : channels) {
        if (channel.owner == owner && channel.detached == 0 && channel.sequence == sequence) {
            return channel.cursor;
        }
    }
    return std::nullopt;
}

} // namespace kavel
