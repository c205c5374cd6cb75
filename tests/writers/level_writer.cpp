/*
 * Turns an in-memory level description into the bytes of its map, placement and terrain text
 * files, and builds animation name tables alongside. Helpers fill the description first: an object
 * or GAF path gets its number from its position in a list, and placements store those numbers, so
 * entries must not be reordered or removed once a number has been handed out. The map and the name
 * table are built in two steps, first plain streams and then nested chunks, so a test can alter
 * one stream in between. Placements and text are serialised straight from the description.
 */
#include "writers/level_writer.h"

#include "writers/byte_writer.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr int32_t kPictureWidth = 64;
constexpr int32_t kPictureHeight = 32;

// Changes only a to z, so the result does not depend on the locale and other bytes pass through as
// they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Compares without regard to case. A kind that is not listed falls through to the wall tile, so a
// misspelt floor kind is painted as wall.
uint32_t paintTileFor(std::string_view kindFolder) {
    const std::string kind = upper(kindFolder);
    if (kind == "WATER") {
        return kWaterTile;
    }
    if (kind == "GROUND" || kind == "HALF-GROUND" || kind == "CORNER" || kind == "BRIDGE" ||
        kind == "GROUND+LEFTWALL" || kind == "GROUND+RIGHTWALL") {
        return kFloorTile;
    }
    return kWallTile;
}

} // namespace

TilePicture solidTile(uint16_t colour, uint16_t border) {
    TilePicture tile;
    tile.pixels.resize(static_cast<size_t>(kPictureWidth) * kPictureHeight, colour);
    for (int32_t y = 0; y < kPictureHeight; ++y) {
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            if (x == 0 || y == 0 || x == kPictureWidth - 1 || y == kPictureHeight - 1) {
                tile.pixels[static_cast<size_t>(y * kPictureWidth + x)] = border;
            }
        }
    }
    return tile;
}

LevelDescription makeLevelDescription(int32_t width, int32_t height, int32_t layerCount) {
    LevelDescription level;
    level.width = width;
    level.height = height;
    // The order of these three must match kFloorTile, kWallTile and kWaterTile, which are 1-based
    // positions in this list.
    level.tiles.push_back(solidTile(rgb555(14, 14, 13), rgb555(10, 10, 9)));
    level.tiles.push_back(solidTile(rgb555(18, 10, 4), rgb555(10, 5, 2)));
    level.tiles.push_back(solidTile(rgb555(3, 8, 24), rgb555(2, 5, 16)));
    // Clamping comes before the cast because a negative size would become a huge size_t. The
    // description still keeps the size as given, so a negative width reaches the map header.
    const size_t cells = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    level.layers.assign(static_cast<size_t>(std::max(layerCount, 0)), std::vector<uint32_t>(cells, 0));
    level.gafFiles.push_back("C:\\OSTRA\\DATA\\ANIM\\UNUSED.GAF");
    return level;
}

uint16_t terrainObject(LevelDescription& level, std::string_view kindFolder, std::string_view sourceFolder) {
    const std::string name =
        "C:\\OSTRA\\DATA\\" + upper(sourceFolder) + "\\" + upper(kindFolder) + "\\" + upper(kindFolder) + ".BMP";
    // Reuses an object only when its GAF number is 0 and the whole path matches, so repeated calls
    // for one kind share a number. The number is the index plus one: the first object is 1.
    for (size_t i = 0; i < level.objects.size(); ++i) {
        if (level.objects[i].gaf == 0 && level.objects[i].name == name) {
            return static_cast<uint16_t>(i + 1);
        }
    }
    level.objects.push_back({0, name});
    return static_cast<uint16_t>(level.objects.size());
}

std::string animatedTerrainGafPath(std::string_view kindFolder, std::string_view gafName) {
    return "C:\\OSTRA\\DATA\\ANIM\\" + upper(kindFolder) + "\\" + upper(gafName);
}

// Looks up or adds the GAF path, then appends a new object each time. Two calls with the same
// arguments give two object numbers that share one GAF entry.
uint16_t animatedTerrainObject(LevelDescription& level, std::string_view kindFolder, std::string_view gafName,
                               std::string_view animation) {
    const std::string path = animatedTerrainGafPath(kindFolder, gafName);
    size_t gaf = 0;
    // Starts at 1 because 0 doubles as "not found" here and as "the name is the file" in an object
    // line.
    for (size_t i = 1; i < level.gafFiles.size() && gaf == 0; ++i) {
        if (level.gafFiles[i] == path) {
            gaf = i;
        }
    }
    if (gaf == 0) {
        // With an empty list the path would land at index 0 and read as no GAF at all, so a filler
        // entry takes that place first.
        if (level.gafFiles.empty()) {
            level.gafFiles.push_back("C:\\OSTRA\\DATA\\ANIM\\UNUSED.GAF");
        }
        level.gafFiles.push_back(path);
        gaf = level.gafFiles.size() - 1;
    }
    level.objects.push_back({static_cast<uint32_t>(gaf), std::string(animation)});
    return static_cast<uint16_t>(level.objects.size());
}

// Nothing is checked here: a negative column wraps, so -1 is stored as 65535.
void placeObject(LevelDescription& level, int32_t column, int32_t row, uint16_t object) {
    level.placements.push_back({static_cast<uint16_t>(column), static_cast<uint16_t>(row), object});
}

void setCell(LevelDescription& level, size_t layer, int32_t column, int32_t row, uint32_t value) {
    // Without the column test, a column equal to the width would write into the first cell of the
    // next row.
    if (layer >= level.layers.size() || column < 0 || row < 0 || column >= level.width || row >= level.height) {
        return;
    }
    level.layers[layer][static_cast<size_t>(row) * static_cast<size_t>(level.width) + static_cast<size_t>(column)] =
        value;
}

// Grid point (2, 2) paints columns 2 and 3 of rows 3 and 4. Diagonal neighbours overlap: (3, 3)
// also covers cell (3, 4), and the later call wins. Cells outside the map are dropped, but the
// object is placed all the same.
void placeTerrain(LevelDescription& level, int32_t column, int32_t row, std::string_view kindFolder) {
    placeObject(level, column, row, terrainObject(level, kindFolder));
    const uint32_t tile = paintTileFor(kindFolder);
    setCell(level, 0, column, row + 1, tile);
    setCell(level, 0, column + 1, row + 1, tile);
    setCell(level, 0, column, row + 2, tile);
    setCell(level, 0, column + 1, row + 2, tile);
}

ByteVector tileBlock(const TilePicture& tile) {
    ByteWriter w;
    w.text("BMP_");
    w.zeros(16);
    w.i32(tile.bitmapWord);
    w.zeros(8);
    w.i32(kPictureWidth);
    w.i32(kPictureHeight);
    w.zeros(28);
    for (size_t i = 0; i < static_cast<size_t>(kPictureWidth) * kPictureHeight; ++i) {
        // Missing pixels are written as 0 and surplus ones ignored, so the block keeps its size
        // whatever the picture holds.
        w.u16(i < tile.pixels.size() ? tile.pixels[i] : 0);
    }
    return w.bytes;
}

ByteVector mapHeader(int32_t layerCount, int32_t width, int32_t height) {
    ByteWriter w;
    w.i32(layerCount);
    w.zeros(8);
    w.i32(width);
    w.i32(height);
    return w.bytes;
}

LevelMapParts levelMapParts(const LevelDescription& level) {
    LevelMapParts parts;
    parts.tileCount = static_cast<int32_t>(level.tiles.size());
    ByteWriter infos;
    ByteWriter blocks;
    // Both streams are filled in one pass, so record i and block i belong to the same tile.
    for (const TilePicture& tile : level.tiles) {
        infos.zeros(12);
        infos.i32(tile.infoWord);
        blocks.raw(tileBlock(tile));
    }
    parts.blockStreams = {{infos.bytes, kStreamLzss}, {blocks.bytes, kStreamLzss}};
    ByteWriter cells;
    // Layers follow one another with no separator, so only the header's sizes tell where each
    // starts. Those come from width and height, not from the layers' real lengths.
    for (const std::vector<uint32_t>& layer : level.layers) {
        for (uint32_t cell : layer) {
            cells.u32(cell);
        }
    }
    // The second map stream is not read, but an empty one would renumber the layer stream.
    parts.mapStreams = {{mapHeader(static_cast<int32_t>(level.layers.size()), level.width, level.height), kStreamLzss},
                        {ByteVector(4, 0), kStreamLzss},
                        {cells.bytes, kStreamLzss}};
    return parts;
}

ByteVector writeLevelMap(const LevelMapParts& parts) {
    ByteWriter count;
    count.i32(parts.tileCount);
    std::vector<ChunkNode> head;
    if (parts.withHeadBlocks) {
        head.push_back(chunkLeaf("BLK_", count.bytes));
    }
    std::vector<ChunkNode> data;
    data.push_back(chunkLeaf("BLK_", writeStreamTable(parts.blockStreams)));
    if (parts.withMap) {
        data.push_back(chunkLeaf("MAP_", writeStreamTable(parts.mapStreams)));
    }
    std::vector<ChunkNode> top;
    // Without the count block HEAD is still written, as an empty leaf, so DATA stays the second
    // child.
    top.push_back(head.empty() ? chunkLeaf("HEAD", {}) : chunkParent("HEAD", std::move(head)));
    top.push_back(chunkParent("DATA", std::move(data)));
    return writeChunkFile(chunkParent("GOB_", std::move(top)));
}

ByteVector writeLevelMap(const LevelDescription& level) {
    return writeLevelMap(levelMapParts(level));
}

ByteVector writePlacements(const LevelDescription& level) {
    ByteWriter w;
    // A width of 8 gives 448. The product is cut to 16 bits, so widths above 1024 wrap.
    w.u16(static_cast<uint16_t>(64 * (level.width - 1)));
    w.u16(static_cast<uint16_t>(32 * (level.height - 1)));
    for (const PlacementRecord& p : level.placements) {
        w.u16(p.column);
        w.u16(p.row);
        w.u16(p.object);
    }
    return w.bytes;
}

ByteVector writeTerrainText(const LevelDescription& level) {
    const std::string eol = level.crlf ? "\r\n" : "\n";
    std::string text = "# Terrain of a generated level" + eol + "# GAF files" + eol;
    text += std::to_string(level.gafFiles.size()) + eol;
    // A path's position here is the number that object lines refer to, counted from 0.
    for (const std::string& gaf : level.gafFiles) {
        text += gaf + eol;
    }
    text += "# Objects" + eol + std::to_string(level.objects.size()) + eol;
    for (const TerrainObjectLine& object : level.objects) {
        text += std::to_string(object.gaf) + " " + object.name + eol;
    }
    return ByteVector(text.begin(), text.end());
}

// Groups are flattened: the records and names of all groups run on in order, and only the
// per-group counts show where one ends. An empty group adds just its count of 0 and its tag.
std::vector<StreamSpec> animationNameStreams(std::span<const AnimationNameGroup> groups, uint32_t method) {
    ByteWriter counts;
    ByteWriter records;
    ByteWriter names;
    for (const AnimationNameGroup& group : groups) {
        counts.u32(static_cast<uint32_t>(group.names.size()));
        std::string tag = group.tag;
        // Pads with spaces or cuts to exactly four bytes, so each group entry keeps the same size.
        tag.resize(4, ' ');
        counts.text(tag);
        for (const auto& [name, number] : group.names) {
            // The length includes the closing zero byte: "RUN" is recorded as 4. Names are packed
            // back to back, so a name's start is the sum of the lengths before it.
            records.u32(static_cast<uint32_t>(name.size() + 1));
            records.u32(number);
            records.zeros(4);
            names.text(name);
            names.u8(0);
        }
    }
    // The empty second stream holds its place so that records and names stay third and fourth.
    return {{counts.bytes, method}, {ByteVector{}, method}, {records.bytes, method}, {names.bytes, method}};
}

ByteVector writeAnimationNameFile(std::span<const StreamSpec> streams) {
    std::vector<ChunkNode> data;
    data.push_back(chunkLeaf("NAM_", writeStreamTable(streams)));
    std::vector<ChunkNode> top;
    top.push_back(chunkLeaf("HEAD", {}));
    top.push_back(chunkParent("DATA", std::move(data)));
    return writeChunkFile(chunkParent("GAF_", std::move(top)));
}

ByteVector writeAnimationNameTable(std::span<const AnimationNameGroup> groups, uint32_t method) {
    return writeAnimationNameFile(animationNameStreams(groups, method));
}

} // namespace kavel
