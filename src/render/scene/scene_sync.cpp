/*
 * Builds a drawing channel for each usable shadow and body sprite of a content object, then keeps
 * the channels in step with the actors. sync handles objects from index actorCount upward, so
 * growing content adds channels and leaves earlier ones in place, while a shrunken list leads to a
 * full index rebuild. rebuildBindings keeps one binding per channel at the same index, and
 * syncActorBindings walks both arrays together, hiding plain channels of dead actors and passing
 * most others to syncActorChannel. sync must run first, because the bindings and their draw keys
 * come from it.
 */
#include "content/property_readers.h"
#include "render/scene/scene_banks.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"
#include "world/content_readings/classification.h"
#include "world/math/directions.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

namespace kavel {
namespace {

constexpr std::string_view kEnemyTypeWords[] = {"cop",    "burner", "walker", "jeep", "roller",
                                                "heli",   "turret", "tank",   "spider", "staticgen"};

// The match is exact and case-sensitive, so "Tank" would not count as an enemy word.
bool isEnemyTypeWord(const std::string& word) {
    return std::find(std::begin(kEnemyTypeWords), std::end(kEnemyTypeWords), word) != std::end(kEnemyTypeWords);
}

// Words outside the three groups, "spider" and "staticgen" among them, give -1, which keeps them
// apart from the valid value 0 of walkers and turrets.
int32_t shadowFollowOf(const std::string& word) {
    if (word == "cop" || word == "burner") {
        return 2;
    }
    if (word == "jeep" || word == "roller" || word == "heli" || word == "tank") {
        return 1;
    }
    if (word == "walker" || word == "turret") {
        return 0;
    }
    return -1;
}

// Blend modes the drawing resolves; every other one falls back to the colour key.
bool isSupportedBlend(uint32_t mode) {
    return mode == 0 || mode == 1 || mode == 6 || mode == 7 || mode == 8 || mode == 9;
}

// A sequence that is not found counts as zero steps, so the minimum-step tests in sync fail
// instead of reading through a null pointer.
size_t stepsOf(const SceneBank* bank, uint32_t number) {
    const GafSequence* sequence = bankSequence(bank, number);
    return sequence == nullptr ? 0 : sequence->steps.size();
}

// Looks up a bank that is already in the map and reads nothing in. The path is normalized first
// because that is the form of the map's keys; an empty or unknown path gives null.
SceneBank* loadedBank(SceneRenderer& scene, const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    const auto found = scene.banks.find(normalizeResourcePath(path));
    return found == scene.banks.end() ? nullptr : &found->second;
}

// A flag that was left unset counts as false.
bool flagSet(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

// The callback holds the channel by reference, so it must not be called once that channel has
// moved or been destroyed.
GafFrameCallback recorder(SceneRenderer::Channel& channel) {
    return [&channel](const GafSubframe& step) { recordPendingSubframe(channel, step); };
}

} // namespace

// When the list is full, further steps are dropped and the earliest ones stay, which bounds the
// list if nobody drains it.
void recordPendingSubframe(SceneRenderer::Channel& channel, const GafSubframe& step) {
    if (channel.pending.size() < kMaxPendingSubframes) {
        channel.pending.push_back(step);
    }
}

bool actorMoving(const ActorState& actor, bool walker) {
    return walker ? actor.animWalking : actor.animMoved;
}

// An actor without generator entries counts as working. With entries, at least one must be in its
// birth phase; otherwise syncActorChannel holds the alternate animation at its start.
bool actorWorking(const ActorState& actor) {
    return actor.generatorEntries.empty() ||
           std::any_of(actor.generatorEntries.begin(), actor.generatorEntries.end(),
                       [](const GeneratorEntry& entry) { return entry.birthPhase; });
}

// The steered body direction wins once steering is ready; until then the plain direction is used.
// Both pass through the same reduction, so callers can add the result to a sequence number.
int32_t actorFacing(const ActorState& actor) {
    return reduceDirection(actor.steeringReady ? actor.steering.bodyDirection : actor.direction);
}

// A gate request takes precedence over a lift request. Zero means that neither asks for a
// sequence.
uint32_t actorFinalSequence(const ActorState& actor) {
    return actor.gateState.sequence != 0 ? actor.gateState.sequence : actor.liftState.sequence;
}

bool actorShown(const ActorState& actor) {
    return actor.alive;
}

bool actorAnimatedByWorld(const ActorState& actor) {
    return actor.bodyGraphics && actor.bodyGraphics->binding == NativeBodyGraphicsBinding::Bound &&
           !actor.bodyGraphicsDisabled;
}

// Gives 0 for every actor, which drawKeyOf reads as having no parent.
uint64_t actorAttachment(const ActorState&) {
    return 0;
}

// The upper 32 bits hold the parent's index plus one, so that zero can mean no parent. An
// attachment of 5 << 32 gives key 4 and sorts the channel with actor 4, whatever its owner; an
// attachment of 0 gives the owner itself.
uint64_t drawKeyOf(uint64_t owner, uint64_t attachment) {
    const uint64_t parent = attachment >> 32;
    return parent != 0 ? parent - 1 : owner;
}

bool SceneRenderer::sync(const SceneContent& content, std::string& error) {
    const size_t objectCount = content.objects.size();
    const uint64_t firstNew = channels.size();
    // The per-actor lists only grow here, since the loops below index them by object. Shrinking is
    // left to rebuildChannelIndices at the end.
    if (actorChannels.size() < objectCount) {
        actorChannels.resize(objectCount);
    }
    if (actorAttachedChannel.size() < objectCount) {
        actorAttachedChannel.resize(objectCount, kNoChannel);
    }
    std::optional<uint64_t> player;
    if (content.playerObject) {
        player = *content.playerObject;
    }
    // The heading state belongs to one particular player object, so it must not carry over when
    // the player changes, appears or disappears.
    if (player != playerActor) {
        playerActor = player;
        playerTurn = PlayerHeadingState{};
    }
    std::set<uint32_t> unsupportedBlends;

    for (uint64_t i = actorCount; i < objectCount; ++i) {
        const ContentObject& object = content.objects[i];
        const TextNodeList& properties = textNodesOrEmpty(object.properties);
        const bool isPlayer = player && *player == i;
        bool invisible = false;
        // An invisible object gets no sprite channels or orbit effects unless it may show while
        // firing. The player is exempt and is built as a visible object even with the flag set.
        if (flagSet(object.flags.invisible) && !isPlayer) {
            if (!readPropertyBool(properties, "Visible-when-firing", false)) {
                continue;
            }
            invisible = true;
        }

        for (AttachedEffectSpec& effectEntry : readAttachedEffectSpecs(content, object)) {
            // A visible object keeps just the effects that blink, while an invisible one that got
            // this far keeps them all.
            if (!invisible && effectEntry.blink == 0) {
                continue;
            }
            // Both banks are decoded now, so a bad name makes sync fail here. This has to come
            // before the entry is moved from below, which may leave its strings empty.
            for (const std::string* name : {&effectEntry.fxName, &effectEntry.createdName}) {
                if (!name->empty() && findOrDecodeBank(*this, *name) == nullptr) {
                    error = "cannot decode enemy orbit: " + *name;
                    return false;
                }
            }
            OrbitEffect effect;
            effect.owner = i;
            effect.effectEntry = std::move(effectEntry);
            orbitEffects.push_back(std::move(effect));
        }

        const std::string subType = objectSubType(object);
        const std::string listSubType = readSubType(properties, object.body.path);
        const bool validClass = object.classIndex < content.classes.size();
        const ContentClass* cls = validClass ? &content.classes[object.classIndex] : nullptr;
        // A valid class replaces the object as the source of these properties and flags; the two
        // are not merged. The object's own values count only when its class index is out of range.
        const TextNodeList& flagSource = cls != nullptr ? textNodesOrEmpty(cls->properties) : properties;
        const ContentFlags& placement = cls != nullptr ? cls->flags : object.flags;
        const bool graphicUpdateNeeded = readPropertyBool(flagSource, "Graphic-update-needed", false);
        const bool savingPlot = readPropertyBool(flagSource, "Saving-plot", false);
        const TextNode* liftBlock = findTypeNode(properties, "lift");

        // The shadow pass comes first, so a shadow gets a lower channel index than its body. The
        // stable sort in syncActorBindings keeps that order for equal draw keys, and the staticgen
        // case below can find a bank that the shadow pass has just loaded.
        for (const bool body : {false, true}) {
            const GafSequenceRef& ref = body ? object.body : object.shadow;
            if (ref.sequence == 0 || ref.path.empty()) {
                continue;
            }
            SceneBank* bank = findOrDecodeBank(*this, ref.path);
            if (bank == nullptr) {
                error = "cannot decode placed sprite: " + ref.path;
                return false;
            }
            // The number is held in 64 bits so that adding one cannot wrap before the range check.
            // A lift that is not present shows the following sequence: a reference to 3 gives
            // sequence 4, while baseSequence stays 3. The player's fixed body sequence overrides
            // both.
            int64_t number = ref.sequence;
            if (body && liftBlock != nullptr && !readPropertyBool(liftBlock->children, "Present", false)) {
                number += 1;
            }
            if (body && isPlayer) {
                number = kPlayerBodySequence;
            }
            const size_t count = sequenceCount(bank);
            // Sequence numbers start at 1, so a number equal to the count is still valid. The
            // dereferences of bankSequence further down rely on this check.
            if (number < 1 || static_cast<uint64_t>(number) > count) {
                error = "invalid sequence: " + ref.path;
                return false;
            }
            Channel& channel = channels.emplace_back();
            channel.owner = i;
            channel.detached = body ? 0 : 1;
            channel.bank = bank;
            channel.sequence = static_cast<uint32_t>(number);
            channel.baseSequence = static_cast<uint32_t>(ref.sequence);
            channel.invisible = invisible ? 1 : 0;
            channel.lift = body && liftBlock != nullptr ? 1 : 0;
            channel.position = {object.position.x, object.position.y};
            channel.previousPosition = channel.position;

            const uint64_t base = channel.baseSequence;
            // The kind flags below need more than the right word: the bank must also hold the
            // sequences that the special pose will ask for. A turret with 24 sequences, for
            // instance, is treated as an ordinary sprite.
            channel.turret = body && subType == "turret" && count >= 25 ? 1 : 0;
            channel.enemy = isEnemyTypeWord(subType) ? 1 : 0;
            channel.graphicUpdateNeeded = graphicUpdateNeeded ? 1 : 0;
            channel.savingPlot = savingPlot ? 1 : 0;
            channel.foreground = flagSet(placement.inGround) ? 1 : 0;
            channel.groundDetail = flagSet(placement.isDetail) ? 1 : 0;
            channel.item = subType == "item" && !graphicUpdateNeeded && !invisible ? 1 : 0;
            // Cops need 31 sequences and burners 27, and in both cases sequence 25 needs at least
            // 48 steps. The kind on the next line is set from the word alone, so it can be
            // non-zero while this flag is 0.
            channel.lean = body && ((subType == "cop" && count >= 31) || (subType == "burner" && count >= 27)) &&
                                   stepsOf(bank, 25) >= 48
                               ? 1
                               : 0;
            channel.leanKind = subType == "cop" ? 22 : subType == "burner" ? 26 : 0;
            channel.tank = body && subType == "tank" && count >= 25 && stepsOf(bank, 25) >= 24 ? 1 : 0;
            if (!body) {
                channel.shadowFollow = shadowFollowOf(subType);
            }
            // A shadow needs just the 24 steps, but a body must also have three more sequences
            // after its own: with sequence 4 the bank must reach 7. The sum is made in 64 bits so
            // that it cannot wrap.
            channel.heli = listSubType == "heli" && stepsOf(bank, channel.sequence) >= 24 &&
                                   (!body || count >= uint64_t{channel.sequence} + 3)
                               ? 1
                               : 0;
            // Walkers switch sequence by facing, so 24 in a row are required. Starting at sequence
            // 1, the bank must hold at least 24.
            channel.walker = body && subType == "walker" && count >= uint64_t{channel.sequence} + 23 ? 1 : 0;
            if (body && subType == "staticgen") {
                // This uses just a bank that is already loaded. If the shadow had no sequence of
                // its own and nothing else loaded the bank, the channel goes without an alternate.
                SceneBank* alternate = loadedBank(*this, object.shadow.path);
                if (alternate != nullptr && !alternate->animation.sequences.empty()) {
                    channel.alternateBank = alternate;
                }
            }
            // A spider uses one of four sequences from the base, chosen by quarter turn, and
            // sequence 5 when its body stands still. Both ranges must therefore exist, and the
            // body also needs 24 steps in sequence 5.
            channel.spider = listSubType == "spider" && count >= base + 3 && count >= 5 &&
                                     (!body || stepsOf(bank, 5) >= 24)
                                 ? 1
                                 : 0;

            // A lift begins at the end of its sequence, so it does not play a movement when the
            // level appears. An alternate bank drives the cursor with its own first sequence,
            // although channel.sequence still refers to the main bank.
            if (channel.lift != 0) {
                finishAnimationCursor(channel.cursor, *bankSequence(bank, channel.sequence));
            } else if (channel.alternateBank != nullptr) {
                startAnimationCursor(channel.cursor, channel.alternateBank->animation.sequences.front(),
                                     recorder(channel));
            } else {
                startAnimationCursor(channel.cursor, *bankSequence(bank, channel.sequence), recorder(channel));
            }
            // Modes are gathered in a set, so a mode shared by many sprites is reported once per
            // call.
            for (const GafSubframe& step : bankSequence(bank, channel.sequence)->steps) {
                if (!isSupportedBlend(gafStepBlendMode(step))) {
                    unsupportedBlends.insert(gafStepBlendMode(step));
                }
            }
        }
    }

    // The player's vehicle has a third layer, posed by the drawing from its shadow bank.
    if (player && *player >= actorCount && *player < objectCount) {
        const ContentObject& object = content.objects[*player];
        SceneBank* bank = loadedBank(*this, object.shadow.path);
        if (bank != nullptr && sequenceCount(bank) >= 2) {
            Channel& channel = channels.emplace_back();
            channel.owner = *player;
            channel.bank = bank;
            channel.sequence = 2;
            channel.secondary = 1;
            channel.baseSequence = object.shadow.sequence > 0 ? static_cast<uint32_t>(object.shadow.sequence) : 0;
            channel.position = {object.position.x, object.position.y};
            channel.previousPosition = channel.position;
        }
    }

    // Firing channels: the muzzle of cops and turrets, from their shadow bank.
    for (uint64_t i = actorCount; i < objectCount; ++i) {
        if (player && *player == i) {
            continue;
        }
        const ContentObject& object = content.objects[i];
        const std::string word = readSubType(textNodesOrEmpty(object.properties), object.body.path);
        const uint32_t number = word == "cop" ? 2 : word == "turret" ? 26 : 0;
        SceneBank* bank = number == 0 ? nullptr : loadedBank(*this, object.shadow.path);
        if (bank == nullptr || sequenceCount(bank) < number) {
            continue;
        }
        Channel& channel = attachedChannels.emplace_back();
        channel.owner = i;
        channel.bank = bank;
        channel.sequence = number;
        channel.secondary = 1;
        channel.invisible = flagSet(object.flags.invisible) ? 1 : 0;
        channel.position = {object.position.x, object.position.y};
        channel.previousPosition = channel.position;
        actorAttachedChannel[i] = attachedChannels.size() - 1;
    }

    // The queued mark mirrors membership of dirtyChannels, so a channel is not listed twice.
    for (uint64_t c = firstNew; c < channels.size(); ++c) {
        Channel& channel = channels[c];
        actorChannels[channel.owner].push_back(c);
        if (channel.queued == 0) {
            channel.queued = 1;
            dirtyChannels.push_back(c);
        }
    }
    if (channels.size() > firstNew) {
        rebuildBindings(firstNew);
    }
    // Bindings and channels share an index. Helicopter channels are the ones that follow the
    // content position on each call; previousPosition is left alone, so the last move can still be
    // measured.
    for (size_t b = 0; b < channelBindings.size(); ++b) {
        const ChannelBinding& binding = channelBindings[b];
        if (binding.tracksPosition != 0 && binding.owner < objectCount) {
            const ContentPosition& position = content.objects[binding.owner].position;
            channels[b].position = {position.x, position.y};
        }
    }
    for (OrbitEffect& effect : orbitEffects) {
        if (effect.owner < objectCount) {
            const ContentObject& object = content.objects[effect.owner];
            effect.position = {object.position.x, object.position.y};
            effect.altitude = renderInfoForObject(object).altitudeChecked;
        }
    }

    // The new count must be stored before either branch, because both size their lists from it. An
    // unchanged count needs neither, as no channel was added for an actor.
    const uint64_t previousCount = actorCount;
    actorCount = objectCount;
    if (actorCount < previousCount) {
        rebuildChannelIndices();
    } else if (actorCount > previousCount) {
        actorEnemyChannels.resize(actorCount);
        for (uint64_t c = firstNew; c < channels.size(); ++c) {
            if (channels[c].enemy != 0 && channels[c].owner < actorCount) {
                actorEnemyChannels[channels[c].owner].push_back(c);
            }
        }
    }
    for (const uint32_t mode : unsupportedBlends) {
        std::fprintf(stderr, "render diagnostic: opcode %u uses color-key fallback; native blend unresolved\n", mode);
    }
    return true;
}

// Drops the bindings from first onward and makes them again from their channels; earlier ones keep
// their hidden state. Passing 0 rebuilds everything, while sync passes the index of its first new
// channel.
void SceneRenderer::rebuildBindings(uint64_t first) {
    if (channelBindings.size() > first) {
        channelBindings.resize(first);
    }
    for (uint64_t c = channelBindings.size(); c < channels.size(); ++c) {
        const Channel& channel = channels[c];
        ChannelBinding binding;
        binding.owner = channel.owner;
        binding.attachment = channel.attachment;
        // A plain channel has no pose that depends on the actor, so syncActorBindings can settle
        // it with a visibility test and skip syncActorChannel.
        binding.plain = channel.walker == 0 && channel.spider == 0 && channel.alternateBank == nullptr &&
                                channel.invisible == 0 && channel.enemy == 0 && channel.heli == 0 &&
                                channel.lift == 0 && channel.secondary == 0
                            ? 1
                            : 0;
        binding.tracksPosition = channel.heli;
        binding.drawKey = drawKeyOf(channel.owner, channel.attachment);
        channelBindings.push_back(binding);
    }
    // The order is reset to plain index order with all channels included. Hidden ones are removed
    // and the rest sorted at the next syncActorBindings, which the dirty flag forces.
    channelOrder.resize(channels.size());
    for (uint64_t c = 0; c < channels.size(); ++c) {
        channelOrder[c] = c;
    }
    channelOrderDirty = true;
    advanceBound = false;
}

// Actor indices may no longer fit after the list shrank, so all lookup lists are built anew from
// the channels. Channels whose owner is past the end stay in the array but enter no actor's list.
// The dirty list is emptied and refilled with every channel, which keeps it in agreement with the
// queued marks.
void SceneRenderer::rebuildChannelIndices() {
    actorChannels.assign(actorCount, {});
    actorAttachedChannel.assign(actorCount, kNoChannel);
    actorEnemyChannels.assign(actorCount, {});
    dirtyChannels.clear();
    for (uint64_t c = 0; c < channels.size(); ++c) {
        Channel& channel = channels[c];
        if (channel.owner < actorCount) {
            actorChannels[channel.owner].push_back(c);
            if (channel.enemy != 0) {
                actorEnemyChannels[channel.owner].push_back(c);
            }
        }
        channel.queued = 1;
        dirtyChannels.push_back(c);
    }
    for (uint64_t a = 0; a < attachedChannels.size(); ++a) {
        if (attachedChannels[a].owner < actorCount) {
            actorAttachedChannel[attachedChannels[a].owner] = a;
        }
    }
    viewStored = false;
    rebuildBindings(0);
}

// Applies the actor's state to one channel, in a fixed order: attachment, facing, idle generator,
// then an explicit sequence request. The request comes last so that it overrides a sequence picked
// by facing.
void SceneRenderer::syncActorChannel(Channel& channel, const ActorState& actor) {
    const SceneBank* bank = channel.bank;
    const uint64_t word = actorAttachment(actor);
    if (word != channel.attachment) {
        channel.attachment = word;
        channel.pending.clear();
        channel.leanValue = 0;
        stopChannelSound(channel);
        if (const GafSequence* sequence = bankSequence(bank, channel.sequence)) {
            startAnimationCursor(channel.cursor, *sequence, recorder(channel));
        }
    }
    // The facing is added to the base sequence: base 10 and facing 7 select 17. The old cursor is
    // carried into the new sequence so that the gait goes on through a turn; if it does not fit,
    // the sequence restarts and its sound stops.
    if (channel.walker != 0) {
        const int32_t d = actorFacing(actor);
        const uint64_t wanted = uint64_t{channel.baseSequence} + static_cast<uint64_t>(d);
        const GafSequence* sequence = wanted <= UINT32_MAX ? bankSequence(bank, static_cast<uint32_t>(wanted)) : nullptr;
        if (wanted != channel.sequence && sequence != nullptr) {
            const AnimationCursorState old = channel.cursor;
            channel.sequence = static_cast<uint32_t>(wanted);
            channel.pending.clear();
            if (!restoreAnimationCursor(channel.cursor, *sequence, old)) {
                stopChannelSound(channel);
                startAnimationCursor(channel.cursor, *sequence, {});
            }
            channel.walkerTurned = 1;
        }
    }
    if (channel.spider != 0) {
        // Direction 13 gives quarter 2, so base 1 selects sequence 3. In phase-driven mode the
        // spider counts as walking only at exact multiples of 6. A shadow keeps its directional
        // sequence even when the body stands in sequence 5.
        const int32_t direction = reduceDirection(actor.direction);
        const uint32_t quarter = static_cast<uint32_t>(direction / 6);
        const bool walking = actorMoving(actor, false) && (!phaseDriven || direction % 6 == 0);
        const uint32_t wanted = walking || channel.detached != 0 ? channel.baseSequence + quarter : 5;
        const GafSequence* sequence = bankSequence(bank, wanted);
        // While walking in an unchanged sequence the cursor must be left running, or the legs
        // would freeze on the first step.
        if (sequence != nullptr && (!walking || wanted != channel.sequence)) {
            // Standing, the restart on every call holds the first step.
            channel.sequence = wanted;
            channel.pending.clear();
            stopChannelSound(channel);
            startAnimationCursor(channel.cursor, *sequence, {});
        }
    }
    // Restarting on each call holds an idle generator at the start of its alternate animation.
    if (channel.alternateBank != nullptr && !actorWorking(actor)) {
        channel.pending.clear();
        stopChannelSound(channel);
        startAnimationCursor(channel.cursor, channel.alternateBank->animation.sequences.front(), {});
    }
    // Shadows ignore these requests. The serial lets each request start once; if its sequence is
    // not found the serial is not stored, so the request is tried again next time. Serial 1 goes
    // straight to the end of the sequence, and any other serial plays it.
    if (channel.detached == 0) {
        const uint32_t requested = actorFinalSequence(actor);
        const GafSequence* sequence = bankSequence(bank, requested);
        if (requested != 0 && actor.animationSerial != channel.sequenceRequest && sequence != nullptr) {
            channel.sequence = requested;
            channel.sequenceRequest = actor.animationSerial;
            channel.pending.clear();
            stopChannelSound(channel);
            if (actor.animationSerial == 1) {
                finishAnimationCursor(channel.cursor, *sequence);
            } else {
                startAnimationCursorFromThird(channel.cursor, *sequence, recorder(channel));
            }
        }
    }
}

void SceneRenderer::syncActorBindings(const std::vector<ActorState>& actors) {
    advanceBound = false;
    // Runs once per raised flag and takes the current shot count as the baseline, leaving the
    // stored value alone on later calls.
    if (refreshAttached) {
        for (Channel& channel : attachedChannels) {
            if (channel.owner < actors.size()) {
                channel.actorWord = actors[channel.owner].gunFireCount;
            }
        }
        refreshAttached = false;
    }
    for (size_t i = 0; i < channelBindings.size() && i < channels.size(); ++i) {
        ChannelBinding& binding = channelBindings[i];
        Channel& channel = channels[i];
        const uint8_t wasHidden = binding.hidden;
        if (binding.owner < actors.size()) {
            const ActorState& actor = actors[binding.owner];
            const uint64_t word = actorAttachment(actor);
            if (word != binding.attachment && channel.queued == 0) {
                channel.queued = 1;
                dirtyChannels.push_back(i);
            }
            // A plain channel without a sequence request only needs its visibility updated, and
            // its pending steps are dropped at the moment it becomes hidden. Channels that take
            // the other branch are shown even if the actor is dead.
            if (binding.plain != 0 && actorFinalSequence(actor) == 0 && word == binding.attachment) {
                binding.hidden = actorShown(actor) ? 0 : 1;
                if (binding.hidden != 0 && wasHidden == 0) {
                    channel.pending.clear();
                }
            } else {
                binding.attachment = word;
                binding.hidden = 0;
                // Secondary channels are not posed here, nor are enemies in phase-driven mode.
                if (channel.secondary == 0 && !(phaseDriven && channel.enemy != 0)) {
                    syncActorChannel(channel, actor);
                }
                // The channel's own value is read back because syncActorChannel may have been
                // skipped; the binding must then match what the channel still holds.
                binding.attachment = channel.attachment;
            }
        } else {
            binding.hidden = 0;
        }
        const uint64_t key = binding.owner < actors.size() ? drawKeyOf(binding.owner, binding.attachment) : binding.owner;
        if (binding.hidden != wasHidden || key != binding.drawKey) {
            channelOrderDirty = true;
        }
        binding.drawKey = key;
    }
    // Sorting is done only after a visibility or key change. Equal keys keep index order: keys 3,
    // 3, 1 for channels 0, 1, 2 give the order 2, 0, 1.
    if (channelOrderDirty) {
        channelOrder.clear();
        for (size_t i = 0; i < channelBindings.size(); ++i) {
            if (channelBindings[i].hidden == 0) {
                channelOrder.push_back(i);
            }
        }
        std::stable_sort(channelOrder.begin(), channelOrder.end(), [this](uint64_t a, uint64_t b) {
            return channelBindings[a].drawKey < channelBindings[b].drawKey;
        });
        channelOrderDirty = false;
    }
}

} // namespace kavel
