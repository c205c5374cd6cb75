/*
 * Builds the drawing grid of a level from two inputs: a text list naming the distinct pieces and
 * binary records placing them. The list is read first, because placements refer to pieces by their
 * index in it. Each grid cell packs four 16-bit indices into one 64-bit word, one per drawing
 * slot, and the piece's terrain kind decides the slot. Index 0 means no piece throughout, which
 * the accessors rely on. Loading works on a local object and moves it to the caller at the end.
 */
#include "world/content_readings/native_tiles.h"

#include "content/byte_reader.h"
#include "content/terrain_metadata.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kavel {

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kRecordBytes = 6;

} // namespace

NativeTileSections::NativeTileSections(const NativeTileSections& other)
    : width(other.width), height(other.height), cells(other.cells) {
    sources.reserve(other.sources.size());
    for (const NativeTileSource& from : other.sources) {
        // Sources cannot be copied as a whole, so a field added to NativeTileSource must also be
        // added here or copies of a world lose it.
        NativeTileSource& to = sources.emplace_back();
        to.sourceKind = from.sourceKind;
        to.terrainKind = from.terrainKind;
        to.flags = from.flags;
        to.resource = from.resource;
        to.animation = from.animation;
        to.resolvedPath = from.resolvedPath;
        to.animationNumber = from.animationNumber;
    }
}

NativeTileSections& NativeTileSections::operator=(const NativeTileSections& other) {
    if (this != &other) {
        // The copy is completed before anything is replaced, so an allocation failure leaves the
        // destination as it was.
        NativeTileSections copy(other);
        *this = std::move(copy);
    }
    return *this;
}

uint16_t NativeTileSections::sourceAt(int32_t column, int32_t row, size_t slot) const {
    if (column < 0 || row < 0 || column >= width || row >= height || slot >= kNativeTileSlots) {
        return 0;
    }
    // Cells are stored row by row: with a width of 10, column 3 of row 2 is cell 23. The shift
    // then brings the wanted slot to the low 16 bits and the cast drops the others.
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
    return index < cells.size() ? static_cast<uint16_t>(cells[index] >> (16 * slot)) : 0;
}

const NativeTileSource* NativeTileSections::source(uint16_t index) const {
    return index != 0 && index < sources.size() ? &sources[index] : nullptr;
}

size_t nativeSlotForKind(int32_t terrainKind) {
    switch (terrainKind) {
    case kTerrainHalfRoof:
    case kTerrainRoof:
        return 1;
    case kTerrainBridge:
    case kTerrainRoofPlus:
        return 2;
    case kTerrainGroundLeftWall:
    case kTerrainGroundRightWall:
    case kTerrainLeftWall:
    case kTerrainObstacle:
    case kTerrainRightWall:
    case kTerrainWallCorner:
        return 3;
    default:
        return 0;
    }
}

int32_t sourceKindFromPath(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const size_t last = path.rfind('/');
    // A slash at position 0 must stop the search, since subtracting 1 would wrap around and make
    // rfind start again from the end of the path.
    if (last == std::string::npos || last == 0) {
        return kNativeSourceNone;
    }
    const size_t second = path.rfind('/', last - 1);
    if (second == std::string::npos || second == 0) {
        return kNativeSourceNone;
    }
    const size_t before = path.rfind('/', second - 1);
    // For "terrain/anim/rock/a.gaf" the last two slashes enclose "rock", and the one before them
    // starts "anim", which is the folder compared. With no earlier slash the folder starts the
    // path.
    const size_t begin = before == std::string::npos ? 0 : before + 1;
    const std::string_view folder = std::string_view(path).substr(begin, second - begin);
    if (folder == "anim") {
        return kNativeSourceAnim;
    }
    if (folder == "bitmap") {
        return kNativeSourceBitmap;
    }
    if (folder == "object") {
        return kNativeSourceObject;
    }
    return kNativeSourceNone;
}

bool loadNativeTiles(std::span<const uint8_t> placements, std::span<const uint8_t> text, NativeTileSections& out,
                     std::string& error) {
    // Once this holds, the header and whole 6-byte records are present, so the reads below cannot
    // run short and their results go unchecked. A size of 16 passes as 4 + 2 * 6.
    if (placements.size() < kHeaderBytes || (placements.size() - kHeaderBytes) % kRecordBytes != 0) {
        error = "invalid native tile instance records";
        return false;
    }
    ByteReader reader(placements);
    uint16_t widthWord = 0;
    uint16_t heightWord = 0;
    reader.readU16(widthWord);
    reader.readU16(heightWord);
    NativeTileSections sections;
    // The header words are scaled down to a cell index and 1 is added for a count: a width word of
    // 640 gives 640 / 64 + 1 = 11 columns.
    sections.width = (widthWord >> 6) + 1;
    sections.height = (heightWord >> 5) + 1;
    // The empty source takes index 0, so listed objects are numbered from 1.
    sections.sources.emplace_back();

    std::vector<std::string> gafFiles;
    const auto object = [&](std::string_view line) {
        int64_t gaf = 0;
        std::string_view name;
        // The GAF number is checked against the list even when it is 0: the list must not be empty.
        if (!splitObjectEntry(line, gaf, name) || static_cast<uint64_t>(gaf) >= gafFiles.size()) {
            error = "invalid native tile GAF reference";
            return false;
        }
        if (name.empty()) {
            error = "missing native tile resource";
            return false;
        }
        NativeTileSource source;
        // With a nonzero GAF number the name is an animation inside that file; with 0 the name is
        // itself the resource path.
        if (gaf != 0) {
            source.resource = gafFiles[static_cast<size_t>(gaf)];
            source.animation = std::string(name);
        } else {
            source.resource = std::string(name);
        }
        source.sourceKind = sourceKindFromPath(source.resource);
        source.terrainKind = terrainKindFromPath(source.resource);
        sections.sources.push_back(std::move(source));
        return true;
    };
    switch (readObjectList(text, ObjectListRules{kNativeTileMaxCount, true}, gafFiles, object)) {
    case ObjectListFault::None:
        break;
    case ObjectListFault::SectionOrder:
        error = "invalid native tile sections";
        return false;
    case ObjectListFault::Count:
        error = "invalid native tile source count";
        return false;
    case ObjectListFault::Entry:
        return false; // the entry wrote its own message
    case ObjectListFault::Incomplete:
        error = "incomplete native tile sources";
        return false;
    }

    const size_t w = static_cast<size_t>(sections.width);
    sections.cells.assign(w * static_cast<size_t>(sections.height), 0);
    while (!reader.atEnd()) {
        uint16_t c = 0;
        uint16_t r = 0;
        uint16_t index = 0;
        reader.readU16(c);
        reader.readU16(r);
        reader.readU16(index);
        if (c >= sections.width || r >= sections.height || index >= sections.sources.size()) {
            error = "invalid native tile instance reference";
            return false;
        }
        const int32_t kind = sections.sources[index].terrainKind;
        // A piece without a usable terrain kind is skipped after its reference was checked. This
        // includes source 0, so a record naming it does not clear a slot.
        if (kind < 1 || kind >= kTerrainKindCount) {
            continue;
        }
        const unsigned shift = static_cast<unsigned>(16 * nativeSlotForKind(kind));
        uint64_t& cell = sections.cells[r * w + c];
        // The slot's old bits are cleared before the index is set, so the last record for a slot
        // wins and the other three stay. Index 5 in slot 2 is written at bits 32 to 47.
        cell = (cell & ~(uint64_t{0xFFFF} << shift)) | (uint64_t{index} << shift);
    }

    out = std::move(sections);
    error.clear();
    return true;
}

} // namespace kavel
