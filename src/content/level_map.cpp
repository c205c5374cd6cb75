/*
 * Reads the tile pictures and map layers of a level and looks up map cells as tiles. loadLevelMap
 * takes the tile count from the BLK_ chunk under HEAD, then unpacks the BLK_ and MAP_ streams
 * under DATA: tile records and pictures from the first, map header and cells from the second. It
 * writes straight into the level, so a false return can leave it partly filled. Cell values are
 * stored as read, and cellValue and tileForValue do the range checks at lookup.
 */
#include "content/level.h"

#include "content/byte_reader.h"
#include "content/chunk.h"

#include <cstring>

namespace kavel {

namespace {

// Leaves `tile` default (no pixels) unless the block is a 64 x 32 "BMP_" picture.
LevelTile decodeTileBlock(std::span<const uint8_t> block) {
    LevelTile tile;
    // The first size test must come before the compare, which reads four bytes of the block.
    if (block.size() < kTileBlockPixelOffset || std::memcmp(block.data(), "BMP_", 4) != 0 ||
        block.size() < kTileBlockBytes) {
        return tile;
    }
    if (static_cast<int32_t>(loadU32(block.data() + 32)) != kTileWidth ||
        static_cast<int32_t>(loadU32(block.data() + 36)) != kTileHeight) {
        return tile;
    }
    tile.width = kTileWidth;
    tile.height = kTileHeight;
    tile.pixels.resize(static_cast<size_t>(kTileWidth) * kTileHeight);
    // The reads cannot run short: 68 header bytes plus 64 x 32 pixels of 2 bytes make exactly the
    // 4164 bytes checked above.
    ByteReader reader(block.subspan(kTileBlockPixelOffset));
    for (uint16_t& pixel : tile.pixels) {
        reader.readU16(pixel);
    }
    return tile;
}

} // namespace

uint32_t Level::cellValue(size_t layer, int32_t column, int32_t row) const {
    if (layer >= layers.size() || column < 0 || row < 0 || column >= width || row >= height) {
        return 0;
    }
    // Cells lie row by row: in a map 80 wide, column 5 of row 2 is index 165.
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
    const std::vector<uint32_t>& cells = layers[layer];
    return index < cells.size() ? cells[index] : 0;
}

const LevelTile* Level::tileForValue(uint32_t value) const {
    if (value == 0 || value > tiles.size()) {
        return nullptr;
    }
    // Values count from 1, so value 1 is tiles[0].
    return &tiles[value - 1];
}

bool loadLevelMap(const std::vector<uint8_t>& bytes, Level& level) {
    ChunkNode root;
    if (!parseChunkFile(bytes, root)) {
        return false;
    }
    const ChunkNode* head = findChunk(root, "HEAD");
    const ChunkNode* data = findChunk(root, "DATA");
    if (head == nullptr || data == nullptr) {
        return false;
    }
    const ChunkNode* headBlocks = findChunk(*head, "BLK_");
    if (headBlocks == nullptr || headBlocks->data.size() < 4) {
        return false;
    }
    const int32_t tileCount = static_cast<int32_t>(loadU32(headBlocks->data.data()));
    // A stored count above 0x7FFFFFFF turns negative in the cast and is refused here, before it
    // sizes anything.
    if (tileCount < 1 || tileCount > kLevelMaxTiles) {
        return false;
    }
    const size_t count = static_cast<size_t>(tileCount);

    const ChunkNode* blocks = findChunk(*data, "BLK_");
    if (blocks == nullptr) {
        return false;
    }
    std::vector<ByteVector> blockEntries;
    // Only whole picture blocks count: 3 tiles need at least 12492 bytes. Bytes after the last
    // needed block are ignored.
    if (!decodeLevelMapStreams(*blocks, blockEntries) || blockEntries.size() < 2 ||
        blockEntries[1].size() / kTileBlockBytes < count) {
        return false;
    }
    const ByteVector& infos = blockEntries[0];
    const std::span<const uint8_t> pictures(blockEntries[1]);

    level.tiles.resize(count);
    level.tileBitmapWords.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> block = pictures.subspan(i * kTileBlockBytes, kTileBlockBytes);
        level.tileBitmapWords[i] = static_cast<int32_t>(loadU32(block.data() + 20));
        level.tiles[i] = decodeTileBlock(block);
        // One tile that is not a valid picture fails the whole load.
        if (level.tiles[i].pixels.empty()) {
            return false;
        }
    }
    level.tileInfoWords.resize(count);
    // The records may be fewer than the tiles: 40 bytes hold two whole records, and in a fresh
    // level the later tiles keep the word 0.
    for (size_t i = 0; i < count && infos.size() / kTileInfoRecordBytes > i; ++i) {
        level.tileInfoWords[i] = static_cast<int32_t>(loadU32(infos.data() + kTileInfoRecordBytes * i + 12));
    }

    const ChunkNode* map = findChunk(*data, "MAP_");
    if (map == nullptr) {
        return false;
    }
    std::vector<ByteVector> mapEntries;
    if (!decodeLevelMapStreams(*map, mapEntries) || mapEntries.size() < 3 || mapEntries[0].size() < kMapHeaderBytes) {
        return false;
    }
    const uint8_t* header = mapEntries[0].data();
    level.layerCount = static_cast<int32_t>(loadU32(header));
    level.width = static_cast<int32_t>(loadU32(header + 12));
    level.height = static_cast<int32_t>(loadU32(header + 16));
    // Must come before the unsigned casts below, where a negative size would become a huge one.
    if (level.width <= 0 || level.height <= 0 || level.layerCount < 1 || level.layerCount > kLevelMaxLayers) {
        return false;
    }
    // W x H fits 62 bits; dividing the bytes present keeps the layer product from wrapping.
    const uint64_t cellsPerLayer = static_cast<uint64_t>(level.width) * static_cast<uint64_t>(level.height);
    const ByteVector& cells = mapEntries[2];
    const uint64_t layers = static_cast<uint64_t>(level.layerCount);
    // An 80 x 130 map with 6 layers needs 249600 bytes; one byte less gives 10399 cells per layer
    // and is refused.
    if (cellsPerLayer > cells.size() / 4 / layers) {
        return false;
    }
    const size_t perLayer = static_cast<size_t>(cellsPerLayer);
    level.layers.resize(static_cast<size_t>(layers));
    ByteReader reader(cells.data(), cells.size());
    // One reader runs through all layers, which follow each other without gaps.
    for (std::vector<uint32_t>& layer : level.layers) {
        layer.resize(perLayer);
        for (uint32_t& cell : layer) {
            reader.readU32(cell);
        }
    }
    return true;
}

} // namespace kavel
