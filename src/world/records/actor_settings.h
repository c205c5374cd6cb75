#pragma once

// The settings the tick reads from an actor's object and class, taken from their property lists
// when the actor is built (and again when it is restored): the tick never looks a name up nor
// parses text. Only these lists' own statements count, as when they were read on each use.

#include <cstdint>
#include <optional>

namespace kavel {

struct PlayerThrustSettings {
    float max = 45.0f; // "Max" of the "Thrust" block
    float min = -10.0f;
    float accelerationStep = 1.0f; // at least 0
    float decelerationStep = 0.5f; // at least 0
    bool operator==(const PlayerThrustSettings&) const = default;
};

struct ActorSettings {
    // From the object's list.
    bool canTurnOnPlace = false;
    float turnTimeoutMs = 42.0f; // "Turn-timeout" of the simple movement: finite, at least 1
    bool keepBoxWhenInvisible = false;
    bool onlyForPlayerItem = false; // "Only-for-player" of its "item" block
    bool moveDuringPathSearch = false;
    bool overWater = false;
    bool ignoresOwner = false; // "Ignore-owner" of its "ammo" block
    int32_t drawLayer = 0;     // "Layer"
    bool spiderType = false;   // its type word is "spider"
    bool itemSubType = false;  // its type word is "item", case ignored
    PlayerThrustSettings playerThrust;
    // From the class's list.
    bool classCanTurnOnPlace = false;
    std::optional<float> classTurnTimeoutMs; // when "Turn-timeout" reads as a number
    bool operator==(const ActorSettings&) const = default;
};

} // namespace kavel
