#pragma once

// The body graphics of ammunition and thing actors: one animation cursor per direction, each with
// the identity by which its frame sounds are started, kept alive and stopped.

#include "content/gaf_playback.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace kavel {

inline constexpr uint32_t kBodyGraphicsDirections = 24;
inline constexpr uint64_t kFirstAudioIdentity = uint64_t{1} << 63;

enum class NativeBodyGraphicsBinding : uint8_t {
    None = 0,    // no graphics could be bound
    Unbound = 1, // the object names no body animation
    Bound = 2,
};

enum class NativeBodyGraphicsKind : int32_t {
    Ammo = 16, // 24 consecutive sequences, one per direction
    Thing = 21, // one sequence for every direction
};

enum class NativeBodyGraphicsResult : int32_t {
    Ok = 0,
    UnsupportedKind = 1,
    SequenceOutOfRange = 2,
    InvalidAudioIdentities = 3,
    DirectionOutOfRange = 4,
    NegativeSteps = 5,
    CursorRejected = 6,
    NoBinding = 7,
    NotBound = 8,
    NoSequence = 9,
    Finished = 10,
};

// The sound of one direction: a restore gives every body fresh identities and silence, so the
// equality of a direction passes over it.
struct BodyGraphicsSound {
    uint64_t audioIdentity = 0; // never 0 while bound
    bool sounding = false;      // a frame of this direction has started a sound
    bool operator==(const BodyGraphicsSound&) const { return true; }
};

struct BodyGraphicsDirection : BodyGraphicsSound {
    uint32_t sequence = 0; // 1-based; 0 = none
    AnimationCursorState cursor;
    bool operator==(const BodyGraphicsDirection&) const = default;
};

// Owned by its actor and copied byte for byte with it.
struct NativeBodyGraphicsState {
    NativeBodyGraphicsBinding binding = NativeBodyGraphicsBinding::None;
    NativeBodyGraphicsKind kind = NativeBodyGraphicsKind::Ammo;
    uint32_t baseSequence = 0; // 1-based; 0 = none
    std::array<BodyGraphicsDirection, kBodyGraphicsDirections> directions{};
    bool operator==(const NativeBodyGraphicsState&) const = default;
};
static_assert(std::is_trivially_copyable_v<NativeBodyGraphicsState>);

inline constexpr int32_t kBodyGraphicsSoundPlay = 0;
inline constexpr int32_t kBodyGraphicsSoundSustain = 1;
inline constexpr int32_t kBodyGraphicsSoundStop = 2;

struct NativeBodyGraphicsAudioEvent {
    int32_t kind = kBodyGraphicsSoundPlay;
    uint32_t direction = 0;
    uint32_t sequence = 0;
    uint32_t step = 0;
    uint64_t audioIdentity = 0;
    uint32_t frameFlags = 0; // play only: the flag word of the subframe that starts the sound
    uint32_t sound = 0;      // play only: that subframe's sound number
    bool operator==(const NativeBodyGraphicsAudioEvent&) const = default;
};

// An emitted sound event with the actor and body bank it came from.
struct BodyGraphicsEvent {
    uint64_t actor = 0;
    std::string bodyPath;
    NativeBodyGraphicsAudioEvent event;
    bool operator==(const BodyGraphicsEvent&) const = default;
};

// Takes each emitted sound event; may be empty.
using BodyGraphicsSink = std::function<void(const NativeBodyGraphicsAudioEvent&)>;

// The view the scene animation advances body graphics in.
struct BodyGraphicsView {
    int32_t originX = 0; // the negated pixel position of the view's top left
    int32_t originY = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool restricted = false; // only the player advances
    bool skip = false;       // nothing advances
};

} // namespace kavel
