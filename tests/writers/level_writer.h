#pragma once

// Writers of a level's terrain files: the map (.3DG), the placements (.3DI), the terrain text (.3DX)
// and the animation name table of a GAF file. A test describes a small level in a few lines:
//
//   LevelDescription level = makeLevelDescription(8, 10);
//   placeTerrain(level, 2, 2, "GROUND");
//   placeTerrain(level, 4, 2, "WATER");
//   ByteVector map = writeLevelMap(level), placements = writePlacements(level), text = writeTerrainText(level);

#include "content/chunk.h"
#include "writers/chunk_writer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavel {

// One 64 x 32 tile picture of the map and the two words the map keeps beside it.
struct TilePicture {
    std::vector<uint16_t> pixels; // 2048, row-major
    int32_t infoWord = 0;
    int32_t bitmapWord = 0;
};

// Tile numbers (1-based) of the pictures that makeLevelDescription provides.
inline constexpr uint32_t kFloorTile = 1;
inline constexpr uint32_t kWallTile = 2;
inline constexpr uint32_t kWaterTile = 3;

// One line of the .3DX object section: GAF number (0 = the name is the file) and name.
struct TerrainObjectLine {
    uint32_t gaf = 0;
    std::string name;
};

struct PlacementRecord {
    uint16_t column = 0;
    uint16_t row = 0;
    uint16_t object = 0; // 1-based object number
};

struct LevelDescription {
    int32_t width = 0; // map cells
    int32_t height = 0;
    std::vector<TilePicture> tiles;
    std::vector<std::vector<uint32_t>> layers; // each width x height, row-major
    // Entry 0 is never named by an object line (GAF number 0 means the name itself) but the
    // tile sections need the list non-empty.
    std::vector<std::string> gafFiles;
    std::vector<TerrainObjectLine> objects; // object k is entry k - 1
    std::vector<PlacementRecord> placements;
    bool crlf = false; // end the .3DX lines with CR LF as the original disc does
};

// A one-colour tile (5 bits per channel, red highest) with a one-pixel border of another colour.
TilePicture solidTile(uint16_t colour, uint16_t border);
inline constexpr uint16_t rgb555(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>(((r & 31) << 10) | ((g & 31) << 5) | (b & 31));
}

// width x height cells, layerCount empty layers, the floor, wall and water tiles, one GAF entry.
LevelDescription makeLevelDescription(int32_t width, int32_t height, int32_t layerCount = 6);

// The object whose file lies in a folder of that kind (under DATA\<sourceFolder>); added when missing.
uint16_t terrainObject(LevelDescription& level, std::string_view kindFolder, std::string_view sourceFolder = "BITMAP");
// An object naming an animation inside a GAF file that lies in DATA\ANIM\<kindFolder>.
uint16_t animatedTerrainObject(LevelDescription& level, std::string_view kindFolder, std::string_view gafName,
                               std::string_view animation);
// The GAF path that animatedTerrainObject writes into the .3DX for that kind and file.
std::string animatedTerrainGafPath(std::string_view kindFolder, std::string_view gafName);

// Places an object at grid point (column, row) (column + row even for a loadable level).
void placeObject(LevelDescription& level, int32_t column, int32_t row, uint16_t object);
// Places the kind and paints layer 0 of the diamond's four cells (floor, wall or water tile) so
// that the level is visible as drawn.
void placeTerrain(LevelDescription& level, int32_t column, int32_t row, std::string_view kindFolder);
// Sets one cell of one layer (ignored outside the map).
void setCell(LevelDescription& level, size_t layer, int32_t column, int32_t row, uint32_t value);

// The chunks of a .3DG before they are written, for tests that break one field.
struct LevelMapParts {
    int32_t tileCount = 0;
    std::vector<StreamSpec> blockStreams; // tile info records, tile blocks
    std::vector<StreamSpec> mapStreams;   // header, (unused), layer cells
    bool withHeadBlocks = true;
    bool withMap = true;
};
LevelMapParts levelMapParts(const LevelDescription& level);
ByteVector writeLevelMap(const LevelMapParts& parts);
ByteVector writeLevelMap(const LevelDescription& level);
// One 4164-byte tile block.
ByteVector tileBlock(const TilePicture& tile);
// The 20-byte map header.
ByteVector mapHeader(int32_t layerCount, int32_t width, int32_t height);

// The 4-byte header (64 x (width - 1), 32 x (height - 1)) and the 6-byte records.
ByteVector writePlacements(const LevelDescription& level);
ByteVector writeTerrainText(const LevelDescription& level);

// One group of a GAF name table: its tag and (name, number) records.
struct AnimationNameGroup {
    std::string tag = "ANM_";
    std::vector<std::pair<std::string, uint32_t>> names;
};
// A GAF chunk file holding only DATA/NAM_ with the table's four streams.
ByteVector writeAnimationNameTable(std::span<const AnimationNameGroup> groups, uint32_t method = kStreamLzss);
// The four streams of a name table (groups, unused, records, names), for tests that break one.
std::vector<StreamSpec> animationNameStreams(std::span<const AnimationNameGroup> groups, uint32_t method = kStreamLzss);
ByteVector writeAnimationNameFile(std::span<const StreamSpec> streams);

} // namespace kavel
