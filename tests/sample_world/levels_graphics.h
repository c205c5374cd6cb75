#pragma once

// Pictures of the sample levels: terrain tiles, the animated water piece, and the object banks
// (vehicles, shadows, effects, ammunition, items, doors and things) that the classes name.

#include "content/chunk.h"
#include "writers/level_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

// Every vehicle bank has this many sequences, so that the player (sequence 25), the leaning kinds,
// tanks, turrets, walkers and spiders all find theirs: 1 to 24 one heading each, 25 and up two
// steps per heading.
inline constexpr uint32_t kVehicleSequences = 31;
inline constexpr uint32_t kHeadings = 24;
inline constexpr uint32_t kVehicleFireSequence = 26;

// The animation inside the water GAF that the terrain text names.
inline constexpr const char* kWaterAnimation = "Water-Waves";
inline constexpr uint32_t kWaterAnimationNumber = 1;

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

enum class VehicleShape { Hovercraft, Tank, Drone, Turret, Spider, Burner, Generator };

struct VehicleLook {
    VehicleShape shape = VehicleShape::Tank;
    Rgb hull;
    Rgb trim;
    uint32_t size = 32;
    bool withSounds = false; // engine and shot sounds beside the pictures
};

// The floor, wall and water tiles (tile numbers kFloorTile, kWallTile, kWaterTile).
std::vector<TilePicture> sampleTerrainTiles();
// A 64 x 32 stone pillar between transparent sides, for raised tiles.
TilePicture raisedTilePicture();
// Four frames of rippling water on the 128 x 64 diamond, with its animation name table.
ByteVector waterTerrainGaf();

ByteVector vehicleBank(const VehicleLook& look);
// A turret's shadow bank also holds its muzzle flash, one step per heading, in sequence 26.
ByteVector vehicleShadowBank(const VehicleLook& look);
// A ball of fire growing and fading; rings for shock waves; splashes and dust puffs.
enum class EffectShape { Fireball, Ring, Splash, Puff };
ByteVector effectBank(EffectShape shape, Rgb inner, Rgb outer, uint32_t size, uint32_t frames, bool withSound);
// A small glowing shot: 24 looping sequences, sequence d + 1 flying along heading d.
ByteVector projectileBank(Rgb colour);
// The item icons, one sequence each, in this order.
enum class ItemIcon { Energy, Money, Ammo, Key, CodeLeft, CodeRight, Surprise, Shield };
inline constexpr uint32_t kItemIconCount = 8;
inline constexpr uint32_t itemSequence(ItemIcon icon) {
    return static_cast<uint32_t>(icon) + 1;
}
ByteVector itemBank();
// Doors and lifts: sequence 1 opens (a lift rises) and stays open, 2 closes (lowers) and stays shut.
ByteVector doorBank(Rgb colour, bool lift);
// Saving pad (1), final beacon (2), barrel thing with a blinking light (3).
ByteVector propBank();

} // namespace kavel
