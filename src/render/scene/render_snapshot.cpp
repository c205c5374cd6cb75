/*
 * Copies the renderer's animation state into a snapshot and puts one back. captureRenderState
 * splits the channels: visible ones go to snapshot.channels, invisible and attached ones, terrain,
 * leans and effects to the optional detail. restoreRenderState works on local copies, checks the
 * records against the channels they claim to describe, and moves the copies into the scene once
 * all have passed, so a rejected snapshot leaves the channels as they were. Records carry bank
 * names instead of pointers; BankNames writes them and bankNamed looks them up again. A snapshot
 * without detail gets default values for what it lacks.
 */
#include "render/scene/scene_banks.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace kavel {
namespace {

using Channel = SceneRenderer::Channel;
using Identity = std::tuple<uint64_t, uint8_t, uint8_t>;

constexpr uint32_t kMaxTerrainStartDelay = 9999;
constexpr int32_t kMaxTilt = 25;

// Owner, detached and secondary tell the channels of one actor apart. Records store both flags as
// 0 or 1, so a channel matches its record when its own flags are held as 0 or 1 too.
Identity identityOf(const Channel& channel) {
    return {channel.owner, channel.detached, channel.secondary};
}

Identity identityOf(const RenderChannelState& state) {
    return {state.owner, state.shadow, state.extra};
}

bool finite(std::pair<float, float> point) {
    return std::isfinite(point.first) && std::isfinite(point.second);
}

// The remainder stays below 14 ms because a fade step lasts 14 ms: a larger rest would already
// have been taken as a step.
bool validFade(float fade, float remainder) {
    return std::isfinite(fade) && fade >= 0.0f && fade <= kChannelFadeMax && std::isfinite(remainder) &&
           remainder >= 0.0f && remainder < 14.0f;
}

bool validClock(double clock) {
    return std::isfinite(clock) && clock >= 0.0;
}

// The bank a saved name leads to; null when the name is not a key of banks.
const SceneBank* bankNamed(const SceneRenderer& scene, const std::string& name) {
    const auto found = scene.banks.find(normalizeResourcePath(name));
    return found == scene.banks.end() ? nullptr : &found->second;
}

// Finds the bank key for an animation address, the reverse of bankNamed. It borrows pointers to
// the keys and animations inside scene.banks, so an instance must not outlive a change to that
// map; captureRenderState builds one per snapshot.
struct BankNames {
    std::map<const GafAnimation*, const std::string*> byAnimation;

    explicit BankNames(const SceneRenderer& scene) {
        for (const auto& [key, bank] : scene.banks) {
            byAnimation.emplace(&bank.animation, &key);
        }
    }
    // An animation that belongs to no bank gives an empty name instead of a failure.
    std::string of(const GafAnimation* animation) const {
        const auto found = byAnimation.find(animation);
        return found == byAnimation.end() ? std::string{} : *found->second;
    }
    std::string of(const SceneBank* bank) const { return bank == nullptr ? std::string{} : of(&bank->animation); }
};

// The order x, y, z, time is shared with loadParticle, and applyEffectState reads the time as
// element 3; the three must change together.
SavedParticle saveParticle(const OrbitParticle& particle) {
    return {particle.x, particle.y, particle.z, particle.time};
}

OrbitParticle loadParticle(const SavedParticle& saved) {
    return {saved[0], saved[1], saved[2], saved[3]};
}

bool finiteParticle(const SavedParticle& saved) {
    return std::isfinite(saved[0]) && std::isfinite(saved[1]) && std::isfinite(saved[2]) && std::isfinite(saved[3]);
}

// Extends the record of a visible channel by the fade, the tilt and both positions. Invisible and
// attached channels use the same form, and restoreChannelState reads it back for both.
HiddenRenderChannelState saveHiddenChannelState(const Channel& channel, const BankNames& names) {
    HiddenRenderChannelState state;
    state.base = saveChannelState(channel, names.of(channel.bank));
    state.fade = channel.frameCounter;
    state.fadeRemainder = channel.frameRemainder;
    state.fadeRising = channel.fadeRising;
    state.walkerTurned = channel.walkerTurned;
    state.tilt = channel.tilt;
    state.tiltClock = channel.tiltClock;
    state.position = channel.position;
    state.previousPosition = channel.previousPosition;
    return state;
}

// Takes an effect back to the state before its first advance. Owner, spec, cursor and position
// stay; started = 0 makes SceneRenderer::advance start the cursor afresh when it next runs the
// effect.
void resetEffect(OrbitEffect& effect) {
    effect.orbit.orbit.clear();
    effect.orbit.trail.clear();
    effect.orbit.clock = 0.0;
    effect.orbit.nextEmission = 0.0;
    effect.orbit.initialised = 0;
    effect.orbit.emissionFinished = 0;
    effect.frameCounter = 0.0f;
    effect.frameRemainder = 0.0f;
    effect.visible = 0;
    effect.started = 0;
}

// The effect copy takes the record, or the message of the first check it fails.
const char* applyEffectState(const SceneRenderer& scene, const AttachedEffectState& saved, OrbitEffect& effect) {
    const AttachedEffectSpec& attached = effect.effectEntry;
    const bool initialised = saved.initialised != 0;
    // An initialised orbit must hold exactly attached.count particles, with a negative count taken
    // as 0; one that is not initialised may hold neither orbit nor trail particles. A count of 3
    // with two saved particles is rejected.
    const bool orbitFits = initialised ? saved.orbitParticles.size() == static_cast<size_t>(std::max(attached.count, 0))
                                       : saved.orbitParticles.empty() && saved.trailParticles.empty();
    // The caller pairs records and effects by position alone, so owner, effect name and sequence
    // have to prove here that the record is for this effect.
    if (saved.owner != effect.owner || normalizeResourcePath(saved.fxName) != normalizeResourcePath(attached.fxName) ||
        saved.fxSequence != attached.fxSequence || !validFade(saved.fade, saved.fadeRemainder) || !finite(saved.position) ||
        !std::isfinite(saved.altitude) || !validClock(saved.clock) || !validClock(saved.nextEmission) || !orbitFits) {
        return "invalid saved attached effect state";
    }
    for (const SavedParticle& particle : saved.orbitParticles) {
        if (!finiteParticle(particle)) {
            return "invalid saved orbit particle";
        }
    }
    for (const SavedParticle& particle : saved.trailParticles) {
        // A particle at or past lifeTime is refused; the negated comparison refuses a NaN lifeTime
        // as well. Without a createdName the effect may have no trail at all.
        if (!finiteParticle(particle) || !(particle[3] < attached.lifeTime) || attached.createdName.empty()) {
            return "invalid saved attached trail";
        }
    }
    // The cursor is restored into a local first, because this check can still fail and the effect
    // must not be half changed by then.
    const SceneBank* fxBank = attached.fxName.empty() ? nullptr : bankNamed(scene, attached.fxName);
    const GafSequence* fxSequence = bankSequence(fxBank, saved.fxSequence);
    AnimationCursorState cursor;
    if (fxSequence == nullptr || !restoreAnimationCursor(cursor, *fxSequence, saved.fxCursor)) {
        return "invalid saved attached animation";
    }
    // Nothing returns early from here on, so the effect takes the whole record or none of it.
    effect.orbit.orbit.clear();
    for (const SavedParticle& particle : saved.orbitParticles) {
        effect.orbit.orbit.push_back(loadParticle(particle));
    }
    effect.orbit.trail.clear();
    for (const SavedParticle& particle : saved.trailParticles) {
        effect.orbit.trail.push_back(loadParticle(particle));
    }
    effect.orbit.clock = saved.clock;
    effect.orbit.nextEmission = saved.nextEmission;
    effect.orbit.initialised = saved.initialised;
    effect.orbit.emissionFinished = saved.emissionFinished;
    effect.frameCounter = saved.fade;
    effect.frameRemainder = saved.fadeRemainder;
    effect.visible = saved.visible;
    effect.started = saved.started;
    effect.fxCursor = cursor;
    effect.position = saved.position;
    effect.altitude = saved.altitude;
    return nullptr;
}

// Goes back from a shown sequence to a tilt that selects it in tiltSequence, since a visible
// channel's record has no tilt. Base 8 with sequence 10 gives 10, which maps to offset 2 again;
// sequences before the base give 0, those from base + 3 on give 25.
int32_t heliTiltOf(uint32_t sequence, uint32_t base) {
    // In 64 bits b + 1 and b + 2 cannot wrap when base is near the uint32_t limit.
    const uint64_t s = sequence;
    const uint64_t b = base;
    if (s < b + 1) {
        return 0;
    }
    if (s == b + 1) {
        return 5;
    }
    if (s == b + 2) {
        return 10;
    }
    return 25;
}

const GafAnimation* animationOf(const SceneBank* bank) {
    return bank == nullptr ? nullptr : &bank->animation;
}

// captureRenderState writes a tilt record for these channels and restoreRenderState looks for its
// target by the same test, so a change here affects both sides.
bool isHeliBody(const Channel& channel) {
    return channel.heli != 0 && channel.detached == 0 && channel.invisible == 0;
}

} // namespace

// The flags are brought to 0 or 1, and restoreChannelState brings the channel's flags to the same
// form before it compares them.
RenderChannelState saveChannelState(const SceneRenderer::Channel& channel, const std::string& bankName) {
    RenderChannelState state;
    state.owner = channel.owner;
    state.shadow = channel.detached != 0 ? 1 : 0;
    state.bankName = bankName;
    state.sequence = channel.sequence;
    state.cursor = channel.cursor;
    state.finalToken = channel.sequenceRequest;
    state.extra = channel.secondary != 0 ? 1 : 0;
    state.actorValue = channel.actorWord;
    state.lift = channel.lift != 0 ? 1 : 0;
    state.attachment = channel.attachment;
    return state;
}

// Puts a record into a channel that already exists. Identity, lift and bank are compared rather
// than copied; the rest is taken over. When the result is false the channel is unchanged, as the
// assignments come after the last check.
bool restoreChannelState(const SceneRenderer& scene, const HiddenRenderChannelState& saved,
                         SceneRenderer::Channel& channel) {
    const RenderChannelState& base = saved.base;
    const GafSequence* sequence = bankSequence(channel.bank, base.sequence);
    if (base.owner != channel.owner || base.shadow != (channel.detached != 0 ? 1 : 0) ||
        base.extra != (channel.secondary != 0 ? 1 : 0) || base.lift != (channel.lift != 0 ? 1 : 0) ||
        sequence == nullptr || !validFade(saved.fade, saved.fadeRemainder) || !finite(saved.position) ||
        !finite(saved.previousPosition) || !validClock(saved.tiltClock) || saved.tilt > kMaxTilt ||
        bankNamed(scene, base.bankName) != channel.bank) {
        return false;
    }
    // A cursor that does not fit the sequence is the last reason to refuse, so it is tried on a
    // local value.
    AnimationCursorState cursor;
    if (!restoreAnimationCursor(cursor, *sequence, base.cursor)) {
        return false;
    }
    channel.sequence = base.sequence;
    channel.cursor = cursor;
    channel.sequenceRequest = base.finalToken;
    channel.actorWord = base.actorValue;
    channel.attachment = base.attachment;
    channel.frameCounter = saved.fade;
    channel.frameRemainder = saved.fadeRemainder;
    channel.fadeRising = saved.fadeRising;
    channel.walkerTurned = saved.walkerTurned;
    channel.tilt = saved.tilt;
    channel.tiltClock = saved.tiltClock;
    channel.position = saved.position;
    channel.previousPosition = saved.previousPosition;
    // Steps waiting to sound belong to the state just replaced; flushPending would otherwise play
    // them over the restored one.
    channel.pending.clear();
    return true;
}

// Reads the scene without changing it and fills in the detail each time. The order of some lists
// counts: restoreRenderState pairs terrain, start delays and effects by position, but finds
// invisible and attached channels by identity or owner.
SceneRenderSnapshot SceneRenderer::captureRenderState() const {
    const BankNames names(*this);
    SceneRenderSnapshot snapshot;
    snapshot.objectCount = actorCount;
    RenderStateDetail& detail = snapshot.detail.emplace();
    std::vector<TerrainChannelState>& terrain = detail.terrain.emplace();
    for (const TerrainChannel& channel : terrainChannels) {
        TerrainChannelState state;
        state.column = channel.column;
        state.row = channel.row;
        state.slot = channel.layer;
        state.object = channel.animation;
        state.sequence = channel.sequence;
        state.bankName = names.of(channel.bank);
        state.cursor = channel.cursor;
        terrain.push_back(std::move(state));
        detail.startDelays.push_back(channel.startDelay);
    }
    detail.terrainClock = terrainClock;
    detail.effectClock = worldClock;
    detail.firingRefresh = refreshAttached ? 1 : 0;

    for (const Channel& channel : channels) {
        // The tilt of a visible body is written once phases drive the animation; otherwise the
        // restore falls back on heliTiltOf.
        if (phaseDriven && isHeliBody(channel)) {
            detail.leans.push_back({channel.owner, channel.tilt});
        }
        // Taken for invisible channels as well, because the restore demands a record for each
        // channel with lean set.
        if (channel.lean != 0) {
            detail.leans.push_back({channel.owner, channel.leanValue});
        }
        if (channel.invisible != 0) {
            detail.hiddenChannels.push_back(saveHiddenChannelState(channel, names));
        } else {
            snapshot.channels.push_back(saveChannelState(channel, names.of(channel.bank)));
        }
    }
    for (const Channel& channel : attachedChannels) {
        detail.firingChannels.push_back(saveHiddenChannelState(channel, names));
    }
    for (const OrbitEffect& effect : orbitEffects) {
        AttachedEffectState state;
        state.owner = effect.owner;
        // Name and sequence are saved to recognise the effect later; applyEffectState compares
        // them and does not write them back.
        state.fxName = effect.effectEntry.fxName;
        state.fxSequence = effect.effectEntry.fxSequence;
        for (const OrbitParticle& particle : effect.orbit.orbit) {
            state.orbitParticles.push_back(saveParticle(particle));
        }
        for (const OrbitParticle& particle : effect.orbit.trail) {
            state.trailParticles.push_back(saveParticle(particle));
        }
        state.clock = effect.orbit.clock;
        state.nextEmission = effect.orbit.nextEmission;
        state.initialised = effect.orbit.initialised;
        state.emissionFinished = effect.orbit.emissionFinished;
        state.fade = effect.frameCounter;
        state.fadeRemainder = effect.frameRemainder;
        state.visible = effect.visible;
        state.started = effect.started;
        state.fxCursor = effect.fxCursor;
        state.position = effect.position;
        state.altitude = effect.altitude;
        detail.effects.push_back(std::move(state));
    }
    return snapshot;
}

// Describes the channels for checkSavedRenderChannels. Entry i stands for channels[i], which lets
// restoreRenderState use one index for both. The animation pointers are borrowed from banks, so
// the layout must be dropped before the banks change.
RenderChannelLayout SceneRenderer::renderChannelLayout() const {
    RenderChannelLayout layout;
    layout.objectCount = actorCount;
    layout.channels.reserve(channels.size());
    for (const Channel& channel : channels) {
        layout.channels.push_back({channel.owner, channel.detached, channel.secondary, channel.lift, channel.invisible,
                                   channel.sequence, animationOf(channel.bank), animationOf(channel.alternateBank)});
    }
    layout.banks.reserve(banks.size());
    for (const auto& [key, bank] : banks) {
        layout.banks.emplace_back(key, &bank.animation);
    }
    return layout;
}

bool SceneRenderer::restoreRenderState(const SceneRenderSnapshot& snapshot, std::string& error) {
    // Cleared before the checks, so it is off even when the snapshot is refused, until advance
    // sets it again.
    advanceBound = false;
    const auto fail = [&error](const char* message) {
        error = message;
        return false;
    };

    // The first invisible channel of each identity.
    uint64_t invisibleCount = 0;
    std::map<Identity, const Channel*> firstInvisible;
    for (const Channel& channel : channels) {
        if (channel.invisible != 0) {
            ++invisibleCount;
            firstInvisible.emplace(identityOf(channel), &channel);
        }
    }
    // The main channels by the checks the writer runs too.
    const RenderChannelLayout layout = renderChannelLayout();
    std::vector<size_t> sources;
    if (!checkSavedRenderChannels(layout, snapshot, &sources, error)) {
        return false;
    }

    // main takes the visible channels in the order of the records, and the invisible ones follow
    // further down, so positions can differ from the present ones.
    std::vector<Channel> main;
    main.reserve(channels.size());
    for (size_t r = 0; r < snapshot.channels.size(); ++r) {
        const RenderChannelState& record = snapshot.channels[r];
        const RenderChannelLayout::Channel& source = layout.channels[sources[r]];
        // Starts from the present channel so that fields without a record, such as the bank and
        // the role flags, carry over.
        Channel copy = channels[sources[r]];
        copy.leanValue = 0;
        // The sequence pointer is used without a test, which relies on checkSavedRenderChannels
        // having accepted this record.
        restoreAnimationCursor(copy.cursor, *savedChannelCursorSequence(source, record),
                               savedChannelCursor(source, record));
        copy.pending.clear();
        // A first estimate from the picture shown: sequence base + 1 gives tilt 5. A lean record
        // in the detail replaces it further down.
        if (copy.heli != 0 && copy.detached == 0) {
            copy.tilt = heliTiltOf(record.sequence, copy.baseSequence);
        }
        copy.sequence = record.sequence;
        copy.sequenceRequest = record.finalToken;
        copy.actorWord = record.actorValue;
        copy.attachment = record.attachment;
        main.push_back(std::move(copy));
    }

    std::vector<OrbitEffect> effects = orbitEffects;
    std::vector<Channel> firing = attachedChannels;
    std::vector<TerrainChannel> terrain = terrainChannels;
    // Default cursors for a snapshot without terrain records; saved ones overwrite them below. A
    // sequence of fewer than two steps goes straight to its finished state, since it has no second
    // step to start from.
    for (TerrainChannel& channel : terrain) {
        const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
        if (sequence == nullptr) {
            continue;
        }
        if (sequence->steps.size() < 2) {
            finishAnimationCursor(channel.cursor, *sequence);
        } else {
            startAnimationCursorFromSecond(channel.cursor, *sequence);
        }
    }
    // These three values hold for a snapshot without detail: both clocks at 0 and refreshAttached
    // on.
    double newTerrainClock = 0.0;
    double newEffectClock = 0.0;
    bool newRefresh = true;

    if (snapshot.detail) {
        const RenderStateDetail& detail = *snapshot.detail;
        if (detail.terrain) {
            const std::vector<TerrainChannelState>& saved = *detail.terrain;
            // The lengths are compared first because the loop indexes both saved lists by terrain
            // channel.
            if (saved.size() != terrain.size() || detail.startDelays.size() != terrain.size() ||
                !validClock(detail.terrainClock)) {
                return fail("saved terrain channels do not match scene");
            }
            for (size_t i = 0; i < terrain.size(); ++i) {
                TerrainChannel& channel = terrain[i];
                const TerrainChannelState& state = saved[i];
                // Position alone does not prove a match: cell, layer, animation, sequence and bank
                // must all be those of the channel, so a snapshot of a different map is refused.
                const SceneBank* bank = bankNamed(*this, state.bankName);
                const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
                if (state.column != channel.column || state.row != channel.row || state.slot != channel.layer ||
                    state.object != channel.animation || state.sequence != channel.sequence || bank == nullptr ||
                    &bank->animation != channel.bank || sequence == nullptr ||
                    !restoreAnimationCursor(channel.cursor, *sequence, state.cursor)) {
                    return fail("invalid saved terrain channel");
                }
                if (detail.startDelays[i] > kMaxTerrainStartDelay) {
                    return fail("invalid terrain start delay");
                }
                channel.startDelay = detail.startDelays[i];
            }
            newTerrainClock = detail.terrainClock;
        }

        // Equal counts plus the distinct identities demanded below mean that each invisible
        // channel gets one record and none is left out of main.
        if (!validClock(detail.effectClock) || detail.hiddenChannels.size() != invisibleCount ||
            detail.firingChannels.size() != firing.size() || detail.effects.size() != effects.size()) {
            return fail("saved effect channels do not match scene");
        }

        std::set<Identity> usedHidden;
        for (const HiddenRenderChannelState& record : detail.hiddenChannels) {
            const Identity identity = identityOf(record.base);
            const auto found = firstInvisible.find(identity);
            const Channel* source = found == firstInvisible.end() ? nullptr : found->second;
            if (source == nullptr || !usedHidden.insert(identity).second) {
                return fail("invalid saved invisible channel identity");
            }
            Channel copy = *source;
            if (!restoreChannelState(*this, record, copy)) {
                return fail("invalid saved invisible channel state");
            }
            main.push_back(std::move(copy));
        }

        // Each owner may have one lean record, applied to its first channel in main that has lean
        // set or is a visible helicopter body. main already holds the invisible channels here, so
        // theirs are found too.
        std::set<uint64_t> leanOwners;
        std::vector<uint8_t> leanSet(main.size(), 0);
        for (const EnemyLeanState& record : detail.leans) {
            size_t found = main.size();
            for (size_t c = 0; c < main.size(); ++c) {
                if (main[c].owner == record.owner && (main[c].lean != 0 || isHeliBody(main[c]))) {
                    found = c;
                    break;
                }
            }
            if (found == main.size() || !leanOwners.insert(record.owner).second) {
                return fail("invalid saved enemy lean state");
            }
            Channel& channel = main[found];
            if (channel.lean != 0) {
                // The limits are those advanceEnemyChannels clamps to: 15 for kind 22 and 1 for
                // kind 26. Any other kind accepts just 0.
                const int32_t limit = channel.leanKind == 22 ? 15 : channel.leanKind == 26 ? 1 : 0;
                if (record.value < -limit || record.value > limit) {
                    return fail("invalid saved enemy lean state");
                }
                channel.leanValue = record.value;
                leanSet[found] = 1;
            } else {
                if (record.value < 0 || record.value > kMaxTilt) {
                    return fail("invalid saved enemy lean state");
                }
                channel.tilt = record.value;
            }
        }
        // A lean channel without a record is an error, while a tilt may be missing, since
        // heliTiltOf has already supplied one.
        for (size_t c = 0; c < main.size(); ++c) {
            if (main[c].lean != 0 && leanSet[c] == 0) {
                return fail("saved enemy lean channels do not match scene");
            }
        }

        std::set<Identity> usedFiring;
        for (const HiddenRenderChannelState& record : detail.firingChannels) {
            Channel* target = nullptr;
            for (Channel& channel : firing) {
                if (channel.owner == record.base.owner) {
                    target = &channel;
                    break;
                }
            }
            if (target == nullptr || !usedFiring.insert(identityOf(record.base)).second ||
                !restoreChannelState(*this, record, *target)) {
                return fail("invalid saved enemy firing state");
            }
        }

        for (size_t i = 0; i < effects.size(); ++i) {
            if (const char* message = applyEffectState(*this, detail.effects[i], effects[i])) {
                return fail(message);
            }
        }
        newEffectClock = detail.effectClock;
        newRefresh = detail.firingRefresh != 0;
    } else {
        // Without detail the invisible channels come from the scene itself, with the fade back at
        // 0. They have to be added here, or the move into channels would drop them.
        for (const Channel& channel : channels) {
            if (channel.invisible != 0) {
                Channel copy = channel;
                copy.frameCounter = 0.0f;
                copy.fadeRising = 1;
                copy.leanValue = 0;
                main.push_back(std::move(copy));
            }
        }
        for (OrbitEffect& effect : effects) {
            resetEffect(effect);
        }
    }

    // Emitters go without a stop cue: the sounds of the level being replaced are gone already.
    for (Channel& channel : main) {
        channel.soundEmitter = 0;
        channel.pending.clear();
    }
    for (Channel& channel : firing) {
        channel.soundEmitter = 0;
        channel.pending.clear();
    }
    for (TerrainChannel& channel : terrain) {
        channel.cueId = 0;
    }
    // The commit: no step from here on can refuse the snapshot.
    channels = std::move(main);
    orbitEffects = std::move(effects);
    attachedChannels = std::move(firing);
    // channelOrder and the lists per actor hold positions in channels, which main may have
    // rearranged, so this waits until both channel lists are in place.
    rebuildChannelIndices();
    terrainChannels = std::move(terrain);
    terrainClock = newTerrainClock;
    // A fresh state has direction -1, so the next advance snaps to the player's facing instead of
    // turning there from the old one.
    playerTurn = PlayerHeadingState{};
    worldClock = newEffectClock;
    soundCues.clear();
    // The count goes with the list: left high, it would hold back start cues until the next take.
    cueCount = 0;
    refreshAttached = newRefresh;
    error.clear();
    return true;
}

} // namespace kavel
