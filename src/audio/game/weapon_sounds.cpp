/*
 * Decides which weapon and scene sounds start, stop or change level as the world moves.
 * updateWeaponSounds gathers each armed actor's situation, lets weaponSoundStep choose the actions
 * from it and the state kept for that actor, and carries them out through playWeaponSound. Voices
 * with a place in the world are remembered by handle, so updateFollowedVoices and the running cues
 * in playSceneCue can set their levels again from soundLevels as the listener moves. The maps and
 * the armed list are emptied by GameAudio::reset.
 */
#include "audio/game/game_audio.h"

#include "audio/audio_category.h"
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"
#include "world/records/surprise_state.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr int32_t kFx = static_cast<int32_t>(AudioCategory::Fx);
constexpr int32_t kAmbient = static_cast<int32_t>(AudioCategory::Ambient);
constexpr uint32_t kPlayerWeaponMask = 1u << 1; // channel 2
// The same channel as the mask above, as a number for isChannelBusy; the two have to change
// together.
constexpr int kPlayerWeaponChannel = 2;
constexpr int32_t kPlayerWeaponPriority = 191;
constexpr uint32_t kMaxVolume16 = 65535;
constexpr float kCloseRange = 400.0f;

int32_t truncatedPriority(float value) {
    return static_cast<int32_t>(std::clamp<int64_t>(toInt64OrZero(static_cast<double>(value)), INT32_MIN, INT32_MAX));
}

bool ownerIsPlaced(uint64_t owner, const SceneContent& content, const GameWorld& world) {
    return owner < content.objects.size() && owner < world.actors.size();
}

} // namespace

// An altitude set while playing outranks the one in the content. An index outside the objects
// gives a default position.
SoundPosition actorSoundPosition(const SceneContent& content, const GameWorld& world, uint64_t actor) {
    SoundPosition at;
    if (actor >= content.objects.size()) {
        return at;
    }
    const ContentObject& object = content.objects[actor];
    at.x = object.position.x;
    at.y = object.position.y;
    at.altitude = readPropertyFloat(textNodesOrEmpty(object.properties), "Altitude", 0.0f);
    if (actor < world.actors.size() && world.actors[actor].altitudeSet) {
        at.altitude = world.actors[actor].altitude;
    }
    return at;
}

bool isArmedActor(const ContentObject& object, const ActorState& actor) {
    if (actor.weapons.empty()) {
        return false;
    }
    const std::string subType = objectSubType(object);
    for (const char* unarmed : {"ammo", "fx", "item", "lift", "gate", "thing"}) {
        if (subType == unarmed) {
            return false;
        }
    }
    return true;
}

// Works in two ways. With sceneAudio the volume fades smoothly with distance; without it a sound
// is at full volume inside a box of 400 units on each axis and keeps the default level outside.
SoundLevels GameAudio::soundLevels(const SoundPosition& source, const SoundPosition& listener) const {
    const float dx = source.x - listener.x;
    const float dy = source.y - listener.y;
    const float dz = source.altitude - listener.altitude;
    SoundLevels out;
    if (sceneAudio) {
        for (const float v : {source.x, source.y, source.altitude, listener.x, listener.y, listener.altitude}) {
            if (!std::isfinite(v)) {
                return out;
            }
        }
        // At least 1, so a listener width of 0 cannot divide by zero.
        const auto r = static_cast<float>(std::max<uint32_t>(listenerHalfWidth, 1));
        const float ax = dx / r;
        const float ay = 2.0f * dy / r; // the screen's vertical distance counts twice
        const float az = dz / r;
        const float d = std::sqrt(ax * ax + ay * ay + az * az);
        // Distance is in half widths: full volume up to 0.25, silence from 3 on, and a smooth
        // curve between. At d = 1.625, h is 0.5 and the volume 0.25 * 2 * 65535, rounded to 32768.
        const float h = std::clamp((d - 0.25f) / 2.75f, 0.0f, 1.0f);
        out.volume16 = static_cast<uint32_t>(std::lroundf((1.0f - h) * (1.0f - h) * (1.0f + 2.0f * h) * 65535.0f));
        // Held at 0.9 to either side, about 29490, so a sound far to one side never pans fully.
        out.pan16 = static_cast<int32_t>(std::lroundf(std::clamp(ax, -0.9f, 0.9f) * 32767.0f));
        return out;
    }
    if (std::fabs(dx) <= kCloseRange && std::fabs(dy) <= kCloseRange && std::fabs(dz) <= kCloseRange) {
        out.volume16 = kMaxVolume16;
    }
    if (listenerHalfWidth == 0 || !std::isfinite(dx)) {
        out.pan16 = 0;
    } else {
        const auto r = static_cast<double>(listenerHalfWidth);
        const auto x = static_cast<double>(dx);
        if (x >= r) {
            out.pan16 = 32767;
        } else if (x <= -r) {
            out.pan16 = -32767;
        } else {
            // Linear up to the half width: with r = 320, a source 160 to the right gives 16383.
            out.pan16 = static_cast<int32_t>(toInt64OrZero(x * 32767.0 / r));
        }
    }
    return out;
}

// Only decides: it changes the actor's state and leaves the engine to the caller. A weapon with a
// start sound goes from idle to startPlaying, then to firePlaying once its channel is free, and
// back to idle when firing ends. A weapon without one goes straight to firePlaying.
WeaponSoundActions weaponSoundStep(const WeaponSoundInputs& in, WeaponSoundState& state) {
    WeaponSoundActions act;
    bool& s = state.startPlaying;
    bool& f = state.firePlaying;
    // The own channel still sounds and must not be cut.
    const bool waiting = in.busy && !in.anyChannel;
    if (in.hasStock && !in.firing) {
        // Firing has ended. A looped fire sound is cut at once; one that does not loop is left to
        // finish if it holds the own channel, and the end sound then follows in a later step.
        if ((in.hasFire && f && in.loop) || (in.hasStart && f && !waiting)) {
            s = f = false;
            act.stopOwnChannel = !in.anyChannel;
            act.playEnd = in.hasEnd;
        }
    } else if (in.hasStock && in.hasStart && !f) {
        if (!s) {
            if (in.ammo == 0) {
                act.playNoAmmo = in.hasNoAmmo;
            } else {
                s = true;
                f = false;
                act.playStart = true;
            }
            // A leftover sound on the own channel makes way for the start or no-ammo sound.
            act.stopOwnChannel = waiting;
        } else if (!waiting) {
            // The fire sound starts at the next step.
            s = false;
            if (in.hasFire) {
                f = true;
            }
        }
    } else if (in.hasStock) {
        // While the last fire sound still holds the channel nothing is started, so a loop is not
        // begun anew at each step. Without that wait, each step that fires plays the sound again.
        if (!in.hasFire || (f && waiting)) {
            return act;
        }
        if (in.ammo == 0) {
            act.playNoAmmo = in.hasNoAmmo;
        } else {
            s = false;
            f = true;
            act.playFire = true;
            // Only the player's fire sound is really looped; for the others it is started again
            // with each shot.
            act.fireLoops = in.isPlayer && in.loop;
        }
        act.stopOwnChannel = waiting;
    } else if (!in.firing) {
        // Without stock nothing new can start, so a looped fire sound is cut on the weapon's whole
        // mask.
        act.stopMask = f && in.loop && (in.anyChannel || in.busy);
    } else {
        bool busy = in.busy;
        if (s || f) {
            s = f = false;
            if (in.anyChannel) {
                return act;
            }
            if (busy) {
                act.stopOwnChannel = true;
                // The caller carries out the stop before it plays, so the channel already counts
                // as free and the no-ammo sound can start in this same step.
                busy = false;
            }
        }
        if (!in.anyChannel && !busy) {
            act.playNoAmmo = in.hasNoAmmo;
        }
    }
    return act;
}

// The player's own weapon, and every weapon without sceneAudio, plays centred at full volume.
uint64_t GameAudio::playWeaponSound(const ArmedActorSound& actor, const std::shared_ptr<const AudioClip>& clip,
                                    bool loop) {
    SoundLevels levels{kMaxVolume16, 0};
    if (!actor.isPlayer && sceneAudio) {
        levels = soundLevels(actor.source, actor.listener);
    }
    const uint64_t handle =
        engine.play(clip, actor.mask, actor.priority, levels.volume16, levels.pan16, loop, true, kFx);
    if (handle != 0 && !actor.isPlayer && sceneAudio) {
        // loop is stored as followsActor. updateWeaponSounds asks for loops only for the player,
        // who is not recorded here, so the voices it records stay where the shot was fired.
        positionalVoices.insert_or_assign(
            handle, PositionalVoice{actor.actor, actor.source.x, actor.source.y, actor.source.altitude, loop});
    }
    return handle;
}

void GameAudio::updateWeaponSounds(GameWorld& world, const SceneContent& content) {
    const uint64_t limit = std::min<uint64_t>(world.actors.size(), content.objects.size());
    // Collected once and kept until reset: an actor that had no weapons at that moment is not
    // added later.
    if (!armedActorsBuilt) {
        for (uint64_t i = 0; i < limit; ++i) {
            if (isArmedActor(content.objects[i], world.actors[i])) {
                armedActors.push_back(i);
            }
        }
        armedActorsBuilt = true;
    }
    // By active-set slot, ties by index: an order that never depends on the sort's own.
    std::sort(armedActors.begin(), armedActors.end(), [&](uint64_t a, uint64_t b) {
        const uint64_t slotA = a < world.actors.size() ? world.actors[a].activeSlot : UINT64_MAX;
        const uint64_t slotB = b < world.actors.size() ? world.actors[b].activeSlot : UINT64_MAX;
        return slotA != slotB ? slotA < slotB : a < b;
    });

    // While this holds, the player counts as not firing, so a running sound winds down as if the
    // trigger had been released.
    const bool playerHeld = world.surprise.isActive(kSurpriseBlockedMotor) || world.surprise.weaponJammed;
    for (const uint64_t index : armedActors) {
        if (index >= limit) {
            continue;
        }
        const ActorState& actor = world.actors[index];
        if (!actor.alive || !actor.inActiveSet || actor.weapons.empty() || actor.currentWeapon >= actor.weapons.size()) {
            continue;
        }
        const WeaponSlot& weapon = actor.weapons[actor.currentWeapon];
        const auto entry = weaponSounds.find(std::string_view(weapon.weaponClass));
        if (entry == weaponSounds.end()) {
            continue;
        }
        const WeaponSounds& sounds = entry->second;
        const bool isPlayer = index == world.player;
        // The player's sounds always go to channel 2, whatever range the weapon class gives.
        const uint32_t mask = isPlayer ? kPlayerWeaponMask : sounds.channelMask;
        const int32_t priority = isPlayer ? kPlayerWeaponPriority : sounds.priority;

        const auto stock = actor.findAmmoFor(weapon);
        const bool hasStock = stock != actor.ammoStocks.end();
        const ContentObject& object = content.objects[index];
        // The fxShown flag lets a hidden actor be heard, but does nothing for the player.
        const bool hidden = object.flags.invisible.value_or(false) && (isPlayer || !actor.fxShown);

        WeaponSoundInputs in;
        in.hasStart = sounds.start != nullptr;
        in.hasFire = sounds.fire != nullptr;
        in.hasEnd = sounds.end != nullptr;
        in.hasNoAmmo = sounds.noAmmo != nullptr;
        in.loop = sounds.loop;
        in.isPlayer = isPlayer;
        in.hasStock = hasStock;
        // A negative count is raised to 0 first, since the cast would make it a huge supply.
        in.ammo = hasStock ? static_cast<uint32_t>(std::max(stock->count, 0)) : 0;
        in.firing = actor.firedThisStep && !hidden && !(isPlayer && playerHeld);
        in.busy = isPlayer && engine.isChannelBusy(kPlayerWeaponChannel);
        // Taken from the class, not from the mask used above, so it can hold for the player too;
        // his sounds then do not wait for channel 2.
        in.anyChannel = sounds.channelMask == kAllChannelsMask;

        // Kept per actor and not per weapon, so a change of weapon carries the state over.
        auto [state, inserted] = weaponSoundStates.try_emplace(index);
        const WeaponSoundActions act = weaponSoundStep(in, state->second);

        // Stops come before plays, because the new sound often goes to the very channel being
        // cleared.
        if (act.stopMask) {
            engine.stopChannels(mask);
        }
        if (act.stopOwnChannel && isPlayer) {
            engine.stopChannels(kPlayerWeaponMask);
        }
        if (!(act.playStart || act.playFire || act.playEnd || act.playNoAmmo)) {
            continue;
        }
        ArmedActorSound context;
        context.actor = index;
        context.isPlayer = isPlayer;
        context.mask = mask;
        context.priority = priority;
        context.source = actorSoundPosition(content, world, index);
        context.listener = actorSoundPosition(content, world, world.player);
        if (act.playStart) {
            playWeaponSound(context, sounds.start, false);
        }
        if (act.playFire) {
            playWeaponSound(context, sounds.fire, act.fireLoops);
        }
        if (act.playEnd) {
            playWeaponSound(context, sounds.end, false);
        }
        if (act.playNoAmmo) {
            playWeaponSound(context, sounds.noAmmo, false);
        }
    }
}

void GameAudio::updateFollowedVoices(const SceneContent& content, const GameWorld& world,
                                     const SoundPosition& listener) {
    // Ended voices are dropped first, so levels are set only for handles that still play.
    std::erase_if(positionalVoices, [this](const auto& entry) { return !engine.isVoicePlaying(entry.first); });
    for (const auto& [handle, voice] : positionalVoices) {
        SoundPosition source{voice.x, voice.y, voice.altitude};
        if (voice.followsActor && voice.actor < content.objects.size()) {
            source = actorSoundPosition(content, world, voice.actor);
        }
        const SoundLevels levels = soundLevels(source, listener);
        engine.setVoiceLevels(handle, levels.volume16, levels.pan16);
    }
}

// A stop cue ends the tracking, a running cue updates the voice its emitter started, and any other
// kind starts a sound.
void GameAudio::playSceneCue(const SceneSoundCue& cue, const SceneContent& content, const GameWorld& world,
                             const SoundPosition& listener) {
    if (cue.kind == kSceneCueStop) {
        // Only forgets the voice: the engine is not told to stop, and the sound plays out at its
        // last levels.
        cueVoices.erase(cue.emitter);
        return;
    }
    if (cue.kind == kSceneCueRunning) {
        const auto found = cueVoices.find(cue.emitter);
        if (found == cueVoices.end()) {
            return;
        }
        const CueVoice& voice = found->second;
        if (!engine.isVoicePlaying(voice.handle)) {
            cueVoices.erase(found);
            return;
        }
        SoundPosition source{voice.x, voice.y, voice.altitude};
        if (!voice.fixedPosition) {
            if (!ownerIsPlaced(voice.actor, content, world)) {
                cueVoices.erase(found);
                return;
            }
            source = actorSoundPosition(content, world, voice.actor);
        }
        const SoundLevels levels = soundLevels(source, listener);
        // With sceneAudio a silent voice is kept, so it can be heard again when the listener comes
        // back.
        if (levels.volume16 > 0 || sceneAudio) {
            engine.setVoiceLevels(voice.handle, levels.volume16, levels.pan16);
        } else {
            // Out of close range: the sound ends rather than playing on unheard.
            engine.stopVoice(voice.handle);
            cueVoices.erase(found);
        }
        return;
    }

    const bool positioned = cue.positioned != 0;
    // Sound numbers start at 1. A cue without its own position needs a placed owner, whose
    // properties are read below.
    if (cue.sound <= 0 || !(positioned || ownerIsPlaced(cue.owner, content, world))) {
        return;
    }
    const auto bank = cue.loop != 0 && !interfaceBankPath.empty() ? banks.find(std::string_view(interfaceBankPath))
                                                                   : banks.find(std::string_view(cue.bankName));
    if (bank == banks.end() || static_cast<uint64_t>(cue.sound) > bank->second.size()) {
        return;
    }
    const SoundPosition source =
        positioned ? SoundPosition{cue.x, cue.y, cue.height} : actorSoundPosition(content, world, cue.owner);
    const SoundLevels levels = soundLevels(source, listener);
    // A sound out of earshot is not started at all, and running cues find no entry to revive, so
    // it takes a new start cue to be heard.
    if (levels.volume16 == 0) {
        return;
    }
    uint32_t mask = kAllChannelsMask;
    int32_t priority = 63;
    int32_t category = kAmbient;
    // Sounds of an actor take channels and priority from its properties; those with a fixed
    // position keep the low defaults above.
    if (!positioned) {
        const TextNodeList& properties = textNodesOrEmpty(content.objects[cue.owner].properties);
        mask = sampleChannelMask(properties, kAllChannelsMask);
        priority = truncatedPriority(readPropertyFloat(properties, "Sample-channel-priority", 127.0f));
        const TextNode* fx = findTypeNode(properties, "fx");
        category = fx != nullptr && readPropertyBool(fx->children, "loop", false) ? kAmbient : kFx;
    }
    const uint64_t handle = engine.play(bank->second[static_cast<size_t>(cue.sound - 1)], mask, priority,
                                        levels.volume16, levels.pan16, false, true, category);
    // Emitter 0 has no identity to track, so its sounds keep their first levels. A second start
    // from the same emitter replaces the entry, and the earlier voice is no longer followed.
    if (handle != 0 && mask != 0 && cue.emitter != 0) {
        cueVoices.insert_or_assign(cue.emitter,
                                   CueVoice{cue.owner, handle, cue.x, cue.y, cue.height, positioned});
    }
}

} // namespace kavel
