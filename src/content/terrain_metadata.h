#pragma once

// Terrain metadata from the placements (.3DI) and terrain text (.3DX) beside a level map: flags and
// edge masks per grid point, and the walls as navigation-space boxes and world-pixel edges.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

struct Level;

inline constexpr size_t kPlacementHeaderBytes = 4;
inline constexpr size_t kPlacementRecordBytes = 6;
inline constexpr size_t kPlacementMaxRecords = 1000000;
inline constexpr int32_t kTerrainMaxColumns = 1024;
inline constexpr int32_t kTerrainMaxRows = 2048;
inline constexpr int64_t kTerrainTextMaxCount = 4096;

// Half the side of a grid square in navigation space (16 * sqrt(5) as a float).
inline constexpr float kNavigationHalfStep = 35.7770881652832f;

enum TerrainKind : int32_t {
    kTerrainNone = 0,
    kTerrainBridge = 1,
    kTerrainCorner = 2,
    kTerrainGround = 3,
    kTerrainGroundLeftWall = 4,
    kTerrainGroundRightWall = 5,
    kTerrainHalfGround = 6,
    kTerrainHalfRoof = 7,
    kTerrainHorizontalWall = 8,
    kTerrainLeftWall = 9,
    kTerrainObstacle = 10,
    kTerrainRightWall = 11,
    kTerrainRoof = 12,
    kTerrainRoofPlus = 13,
    kTerrainWallCorner = 14,
    kTerrainWater = 15,
};
inline constexpr int32_t kTerrainKindCount = 16;

// Flag bits of Level::cellFlags.
inline constexpr uint8_t kTerrainFlagGround = 1;
inline constexpr uint8_t kTerrainFlagRoof = 2;
inline constexpr uint8_t kTerrainFlagWall = 4;
inline constexpr uint8_t kTerrainFlagObstacle = 8;
inline constexpr uint8_t kTerrainFlagWater = 16;
inline constexpr uint8_t kTerrainFlagCorner = 32;

// Bits of Level::cellEdgeMasks: the ground quadrants of a cell and the water bit.
inline constexpr uint16_t kEdgeMaskUpperLeft = 0x1E;
inline constexpr uint16_t kEdgeMaskUpperRight = 0x78;
inline constexpr uint16_t kEdgeMaskLowerLeft = 0x87;
inline constexpr uint16_t kEdgeMaskLowerRight = 0xE1;
inline constexpr uint16_t kEdgeMaskWater = 0x100;

// Wall codes of TerrainBox::edgeCode.
inline constexpr int32_t kWallCodeUpperLeft = -2;  // from mask 0x1E
inline constexpr int32_t kWallCodeLowerLeft = -3;  // from mask 0x87
inline constexpr int32_t kWallCodeLowerRight = -5; // from mask 0xE1
inline constexpr int32_t kWallCodeUpperRight = -6; // from mask 0x78

// One wall in navigation space.
struct TerrainBox {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    int32_t edgeCode = 0;
    bool water = false;
    bool absorbed = false; // merged into a neighbour; kept in the vector but out of the tree
    bool solid = false;    // spans the full square it shares with the absorbed neighbour
};

// 0 when the folder holding the file names no terrain kind.
int32_t terrainKindFromPath(std::string_view name);
// The terrain flags a kind sets, and the placement slot (0..3) it fills.
uint8_t terrainKindFlags(int32_t kind);
int32_t terrainKindSlot(int32_t kind);

// Fills the level's flags, masks, walls and both trees; false (level untouched) on any format error.
bool loadTerrainMetadata(std::span<const uint8_t> placements, std::span<const uint8_t> text, Level& level);

// The leading integer of a .3DX line: optional sign and decimal digits; used is the length read.
// Saturates far beyond any accepted value, so no line can overflow it.
bool parseLeadingInteger(std::string_view text, int64_t& value, size_t& used);

// The .3DX text as sections: a "# GAF files" and a "# Objects" header, each followed by a count and
// that many entries. The terrain metadata and the native tiles both read it, each with its own
// limits and its own messages.
enum class ObjectListFault { None, SectionOrder, Count, Entry, Incomplete };

struct ObjectListRules {
    int64_t maxCount = 0;
    // Trailing tabs are dropped from a line as well as blanks and carriage returns.
    bool trimTrailingTabs = false;
};

// Walks the text line by line: GAF entries are appended to `gafFiles`, and each object entry goes to
// `object` with the GAF list as it stands; `object` returns false to stop (fault Entry). The first
// fault stops the walk; Incomplete when the text does not end in an object section with its count
// used up.
ObjectListFault readObjectList(std::span<const uint8_t> text, const ObjectListRules& rules,
                               std::vector<std::string>& gafFiles, const std::function<bool(std::string_view)>& object);

// An object entry: a GAF number, blanks and the name, whose leading blanks are dropped. False when
// the number is missing or negative, or runs straight into the name; `name` may come back empty.
bool splitObjectEntry(std::string_view line, int64_t& gaf, std::string_view& name);

} // namespace kavel
