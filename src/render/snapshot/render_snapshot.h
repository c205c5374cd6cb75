#pragma once

// The scene renderer's saved state: what a restored level needs to continue its animations where
// they stood. The base (object count and visible channels) goes into save files; the detail lives
// only in memory, and a restore without it starts those parts afresh. No GL types here: the save
// code copies and encodes these records away from the renderer.

#include "content/gaf_playback.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavel {

// One main channel, in the save format's field order.
struct RenderChannelState {
    uint64_t owner = 0;
    uint8_t shadow = 0; // 0 or 1
    std::string bankName; // the key of the channel's bank; empty when the bank has no key
    uint32_t sequence = 0;
    AnimationCursorState cursor; // subframe, flags, time
    uint64_t finalToken = 0;
    uint8_t extra = 0; // 0 or 1
    uint64_t actorValue = 0;
    uint8_t lift = 0; // 0 or 1
    uint64_t attachment = 0;

    bool operator==(const RenderChannelState&) const = default;
};

// An invisible main channel or a firing channel: the base fields and the reveal, tilt and motion state.
struct HiddenRenderChannelState {
    RenderChannelState base;
    float fade = 0.0f;
    float fadeRemainder = 0.0f;
    uint8_t fadeRising = 0;
    uint8_t walkerTurned = 0;
    int32_t tilt = 0;
    double tiltClock = 0.0;
    std::pair<float, float> position{0.0f, 0.0f};
    std::pair<float, float> previousPosition{0.0f, 0.0f};

    bool operator==(const HiddenRenderChannelState&) const = default;
};

struct TerrainChannelState {
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t slot = 0;
    uint32_t object = 0;
    uint32_t sequence = 0;
    std::string bankName;
    AnimationCursorState cursor;

    bool operator==(const TerrainChannelState&) const = default;
};

// A lean of a "cop" or "burner" channel, or the tilt of a heli body.
struct EnemyLeanState {
    uint64_t owner = 0;
    int32_t value = 0;

    bool operator==(const EnemyLeanState&) const = default;
};

// x, y, z, time.
using SavedParticle = std::array<float, 4>;

struct AttachedEffectState {
    uint64_t owner = 0;
    std::string fxName;
    uint32_t fxSequence = 0;
    std::vector<SavedParticle> orbitParticles;
    std::vector<SavedParticle> trailParticles;
    double clock = 0.0;
    double nextEmission = 0.0;
    uint8_t initialised = 0;
    uint8_t emissionFinished = 0;
    float fade = 0.0f;
    float fadeRemainder = 0.0f;
    uint8_t visible = 0;
    uint8_t started = 0;
    AnimationCursorState fxCursor;
    std::pair<float, float> position{0.0f, 0.0f};
    float altitude = 0.0f;

    bool operator==(const AttachedEffectState&) const = default;
};

struct RenderStateDetail {
    std::optional<std::vector<TerrainChannelState>> terrain;
    double terrainClock = 0.0;
    std::vector<uint32_t> startDelays; // one per terrain channel
    std::vector<EnemyLeanState> leans; // main-list order
    std::vector<HiddenRenderChannelState> hiddenChannels;
    std::vector<HiddenRenderChannelState> firingChannels;
    std::vector<AttachedEffectState> effects;
    double effectClock = 0.0;
    uint8_t firingRefresh = 0;

    bool operator==(const RenderStateDetail&) const = default;
};

struct SceneRenderSnapshot {
    uint64_t objectCount = 0;
    std::vector<RenderChannelState> channels; // visible main channels, in list order
    std::optional<RenderStateDetail> detail;  // absent in a snapshot read back from a save

    bool operator==(const SceneRenderSnapshot&) const = default;
};

// The main channels a snapshot is checked against, as the scene held them. Banks are named by
// their animations, so that the check needs no GL and the save code links it without the renderer.
// Taken on the thread that draws; read anywhere while the scene keeps its banks (a level load
// replaces them).
struct RenderChannelLayout {
    struct Channel {
        uint64_t owner = 0;
        uint8_t detached = 0;
        uint8_t secondary = 0;
        uint8_t lift = 0;
        uint8_t invisible = 0;
        uint32_t sequence = 0;
        const GafAnimation* bank = nullptr;
        const GafAnimation* alternateBank = nullptr;
    };
    uint64_t objectCount = 0;
    std::vector<Channel> channels; // the scene's main list, in order
    std::vector<std::pair<std::string, const GafAnimation*>> banks; // by key, ascending
};

// The 1-based sequence of a bank; null for 0, a number past the end or no bank.
const GafSequence* bankSequence(const GafAnimation* animation, uint32_t number);

// The checks a restore runs on a snapshot's main channels: false with the restore's message. On
// success `sources`, when given, holds for each saved channel the index of the layout's channel
// it restores.
bool checkSavedRenderChannels(const RenderChannelLayout& layout, const SceneRenderSnapshot& snapshot,
                              std::vector<size_t>* sources, std::string& error);

// The sequence a checked saved channel's cursor runs on, and the cursor it resumes with: a
// "staticgen" body runs its alternate bank's first sequence.
const GafSequence* savedChannelCursorSequence(const RenderChannelLayout::Channel& source,
                                              const RenderChannelState& record);
AnimationCursorState savedChannelCursor(const RenderChannelLayout::Channel& source, const RenderChannelState& record);

} // namespace kavel
