/*
 * Builds a level's terrain collision data from a binary placement list and a text list of objects.
 * The text gives each object number a terrain kind, taken from a folder name, and the placements
 * put those kinds into four slots per cell. The slots yield cell flags and edge masks, the masks
 * yield wall boxes and collision edges, and boxes that meet at a corner are merged. The stages
 * must keep this order, as each reads arrays filled before it. The text is parsed by
 * readObjectList, which leaves the meaning of an object line to a callback.
 */
#include "content/terrain_metadata.h"

#include "content/byte_reader.h"
#include "content/level.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kavel {

namespace {

// The slot says which of a cell's four entries the kind takes. Kinds with the same slot exclude
// each other in a cell, as GROUND and WATER do in slot 0, while GROUND and OBSTACLE can share one.
struct KindInfo {
    const char* folder;
    int32_t slot;
    uint8_t flags;
};

// Indexed by kind; entry 0 is no kind.
constexpr std::array<KindInfo, kTerrainKindCount> kKinds = {{
    {"", 0, 0},
    {"BRIDGE", 3, 0},
    {"CORNER", 0, kTerrainFlagCorner},
    {"GROUND", 0, kTerrainFlagGround},
    {"GROUND+LEFTWALL", 1, kTerrainFlagGround | kTerrainFlagWall},
    {"GROUND+RIGHTWALL", 1, kTerrainFlagGround | kTerrainFlagWall},
    {"HALF-GROUND", 0, kTerrainFlagGround},
    {"HALF-ROOF", 2, kTerrainFlagRoof},
    {"HORIZONTALWALL", 0, kTerrainFlagWall},
    {"LEFTWALL", 1, kTerrainFlagWall},
    {"OBSTACLE", 1, kTerrainFlagObstacle},
    {"RIGHTWALL", 1, kTerrainFlagWall},
    {"ROOF", 2, kTerrainFlagRoof},
    {"ROOF+", 3, kTerrainFlagRoof},
    {"WALLCORNER", 1, kTerrainFlagWall},
    {"WATER", 0, kTerrainFlagWater},
}};

using SlotKinds = std::array<uint8_t, 4>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The list starts with one dummy entry so that object numbers can count from 1 and index it
// directly.
struct TerrainText {
    std::vector<std::string> gafFiles;
    std::vector<int32_t> objectKinds{0}; // object k is entry k
};

bool readTerrainText(std::span<const uint8_t> bytes, TerrainText& out) {
    const auto object = [&out](std::string_view line) {
        int64_t gaf = 0;
        std::string_view name;
        if (!splitObjectEntry(line, gaf, name) || name.empty()) {
            return false;
        }
        // A non-zero number indexes the GAF file list and that path replaces the line's name; with
        // 0 the line's own name is kept. splitObjectEntry has refused negative numbers, so the
        // cast keeps the value.
        if (gaf != 0) {
            if (static_cast<uint64_t>(gaf) >= out.gafFiles.size()) {
                return false;
            }
            name = out.gafFiles[static_cast<size_t>(gaf)];
        }
        const int32_t kind = terrainKindFromPath(name);
        // One object of unknown kind fails the whole text, so later stages meet no object without
        // a kind.
        if (kind == kTerrainNone) {
            return false;
        }
        out.objectKinds.push_back(kind);
        return true;
    };
    // The size test asks for at least one object besides the dummy entry.
    return readObjectList(bytes, ObjectListRules{kTerrainTextMaxCount, false}, out.gafFiles, object) ==
               ObjectListFault::None &&
           out.objectKinds.size() > 1;
}

// A position outside the level answers false, so callers can probe neighbours without testing the
// borders themselves.
bool hasKindInSlot(const std::vector<SlotKinds>& kinds, int32_t width, int32_t height, int32_t c, int32_t r,
                   int32_t slot, int32_t kind) {
    if (c < 0 || r < 0 || c >= width || r >= height) {
        return false;
    }
    return kinds[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)]
                [static_cast<size_t>(slot)] == kind;
}

} // namespace

// The kind comes from the folder that directly holds the file, compared whole. "Tiles/Roof+/a.gaf"
// becomes "TILES\ROOF+\A.GAF" with backslashes at 5 and 11, so the folder is "ROOF+" and the kind
// is 13, not the 12 of "ROOF".
int32_t terrainKindFromPath(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const size_t last = path.rfind('\\');
    // A path without a folder has no kind. The test for 0 also keeps last - 1 below from wrapping.
    if (last == std::string::npos || last == 0) {
        return kTerrainNone;
    }
    const size_t previous = path.rfind('\\', last - 1);
    const size_t begin = previous == std::string::npos ? 0 : previous + 1;
    const std::string_view folder = std::string_view(path).substr(begin, last - begin);
    for (int32_t kind = 1; kind < kTerrainKindCount; ++kind) {
        if (folder == kKinds[static_cast<size_t>(kind)].folder) {
            return kind;
        }
    }
    return kTerrainNone;
}

// Kind 0 marks an empty slot and gives no flags, so callers can pass slot contents without testing
// them.
uint8_t terrainKindFlags(int32_t kind) {
    return kind > 0 && kind < kTerrainKindCount ? kKinds[static_cast<size_t>(kind)].flags : 0;
}

int32_t terrainKindSlot(int32_t kind) {
    return kind > 0 && kind < kTerrainKindCount ? kKinds[static_cast<size_t>(kind)].slot : 0;
}

// level.width and level.height must be set before the call, as they are checked against the
// placement header. The level is first written after the last check, so a false result leaves it
// unchanged.
bool loadTerrainMetadata(std::span<const uint8_t> placements, std::span<const uint8_t> text, Level& level) {
    const size_t size = placements.size();
    // Accepts a header followed by whole records, which is why the results of the reads below are
    // not tested.
    if (size < kPlacementHeaderBytes || (size - kPlacementHeaderBytes) % kPlacementRecordBytes != 0 ||
        size > kPlacementHeaderBytes + kPlacementRecordBytes * kPlacementMaxRecords) {
        return false;
    }
    const int32_t width = level.width;
    const int32_t height = level.height;
    if (width < 1 || width > kTerrainMaxColumns || height < 1 || height > kTerrainMaxRows) {
        return false;
    }
    ByteReader reader(placements);
    uint16_t pixelWidth = 0;
    uint16_t pixelHeight = 0;
    reader.readU16(pixelWidth);
    reader.readU16(pixelHeight);
    // The stored pixel size covers one column and one row less than the grid: 11 columns give 64 *
    // 11 - 64 = 640, and 16 rows give 32 * 16 - 32 = 480.
    if (pixelWidth != 64 * width - 64 || pixelHeight != 32 * height - 32) {
        return false;
    }

    TerrainText terrain;
    if (!readTerrainText(text, terrain)) {
        return false;
    }

    const size_t w = static_cast<size_t>(width);
    const size_t cellCount = w * static_cast<size_t>(height);
    std::vector<SlotKinds> kinds(cellCount, SlotKinds{});
    while (!reader.atEnd()) {
        uint16_t c = 0;
        uint16_t r = 0;
        uint16_t object = 0;
        reader.readU16(c);
        reader.readU16(r);
        reader.readU16(object);
        // Tiles sit on a checkerboard where column plus row is even: (3, 1) is accepted and (2, 1)
        // is refused. Object numbers start at 1.
        if (c >= width || r >= height || (c + r) % 2 != 0 || object < 1 || object >= terrain.objectKinds.size()) {
            return false;
        }
        const int32_t kind = terrain.objectKinds[object];
        // A later record for the same cell and slot replaces the earlier one, so the order of the
        // records matters.
        kinds[r * w + c][static_cast<size_t>(terrainKindSlot(kind))] = static_cast<uint8_t>(kind);
    }

    std::vector<uint8_t> flags(cellCount, 0);
    for (size_t i = 0; i < cellCount; ++i) {
        for (uint8_t kind : kinds[i]) {
            flags[i] |= terrainKindFlags(kind);
        }
    }

    std::vector<uint16_t> masks(cellCount, 0);
    const auto changeMask = [&](int32_t c, int32_t r, bool add, bool remove, bool water, uint16_t bits) {
        // Callers pass coordinates from 0 upward, so the upper bounds are enough. Parts of a tile
        // that fall past the right or bottom border are dropped.
        if (c >= width || r >= height) {
            return;
        }
        uint16_t& mask = masks[static_cast<size_t>(r) * w + static_cast<size_t>(c)];
        if (add) {
            mask = static_cast<uint16_t>(mask | bits);
        }
        if (remove) {
            mask = static_cast<uint16_t>(mask & ~bits);
        }
        if (water) {
            mask = static_cast<uint16_t>(mask | kEdgeMaskWater);
        }
    };
    for (int32_t c = 0; c < width; ++c) {
        for (int32_t r = 0; r < height; ++r) {
            // Slots are visited from 0 to 3, and that order decides the mask: ground in slot 0
            // sets its bits first, then an obstacle in slot 1 of the same cell clears them again.
            for (uint8_t k : kinds[static_cast<size_t>(r) * w + static_cast<size_t>(c)]) {
                const bool upperAdds = k >= kTerrainCorner && k <= kTerrainGroundRightWall;
                const bool lowerAdds = (k >= kTerrainCorner && k <= kTerrainHalfGround) || k == kTerrainHorizontalWall;
                const bool upperRemoves = k == kTerrainObstacle;
                const bool lowerRemoves = k == kTerrainObstacle || k == kTerrainHalfRoof;
                const bool water = k == kTerrainWater;
                // One tile reaches four cells, a quarter of each. A tile at (3, 1) changes the
                // upper-left bits of (3, 2), upper-right of (4, 2), lower-left of (3, 3) and
                // lower-right of (4, 3). The probes in the box loop below undo these offsets.
                changeMask(c, r + 1, upperAdds, upperRemoves, water, kEdgeMaskUpperLeft);
                changeMask(c + 1, r + 1, upperAdds, upperRemoves, water, kEdgeMaskUpperRight);
                changeMask(c, r + 2, lowerAdds, lowerRemoves, water, kEdgeMaskLowerLeft);
                changeMask(c + 1, r + 2, lowerAdds, lowerRemoves, water, kEdgeMaskLowerRight);
            }
        }
    }

    const auto has = [&](int32_t c, int32_t r, int32_t slot, int32_t kind) {
        return hasKindInSlot(kinds, width, height, c, r, slot, kind);
    };
    const float h = kNavigationHalfStep;
    const float h2 = 2.0f * kNavigationHalfStep;
    std::vector<TerrainBox> boxes;
    std::vector<CollisionEdge> edges;
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            // Higher bits are cut off because the comparisons below need the quarter bits to match
            // exactly.
            const uint16_t m = masks[static_cast<size_t>(r) * w + static_cast<size_t>(c)] & 0xFF;
            uint16_t t = 0;
            int32_t s = 0;
            int32_t special = 0;
            // A wall appears where the mask equals exactly one of the four quarters; a mask
            // combining several of them leaves t at 0 and makes no wall. s is 1 for the left
            // quarters and is used in the water lookup.
            if (m == kEdgeMaskUpperLeft || m == kEdgeMaskLowerLeft) {
                t = m;
                s = 1;
            } else if (m == kEdgeMaskUpperRight || m == kEdgeMaskLowerRight) {
                // Without quarter bits, a neighbouring obstacle can still make a wall. t becomes
                // the quarter opposite the one the obstacle covers: an obstacle at (c, r - 1)
                // covers the upper left, so t is the lower right. The first match wins.
                t = m;
            } else if (m == 0 && r > 0) {
                if (has(c, r - 1, 1, kTerrainObstacle)) {
                    t = kEdgeMaskLowerRight;
                } else if (c > 0 && has(c, r, 0, kTerrainWater) && has(c, r, 1, kTerrainLeftWall)) {
                    t = kEdgeMaskLowerRight;
                    // Moves the wall one column to the right, in both coordinate systems, while
                    // the box is still filed under column c.
                    special = 1;
                } else if (r > 1 && has(c, r - 2, 1, kTerrainObstacle)) {
                    t = kEdgeMaskUpperRight;
                } else if (c > 0 && has(c - 1, r - 1, 1, kTerrainObstacle)) {
                    t = kEdgeMaskLowerLeft;
                    s = 1;
                } else if (c > 0 && r > 1 && has(c - 1, r - 2, 1, kTerrainObstacle)) {
                    t = kEdgeMaskUpperLeft;
                    s = 1;
                }
            }
            if (t == 0) {
                continue;
            }
            const int32_t d = (t == kEdgeMaskUpperLeft || t == kEdgeMaskUpperRight) ? 2 : 1;
            // Looks up the tile covering the quarter opposite t. For an upper-left wall at (4, 5)
            // that is (4 - 1, 5 - 2) = (3, 3), whose lower-right part reaches (4, 5).
            const bool water = has(c - s, r - d, 0, kTerrainWater);
            // Boxes use axes turned against the grid, where the diagonal cell edges run parallel
            // to an axis. Cell (3, 5) gives u = 8h and v = 2h; in pixels it starts at (192, 160).
            float u = static_cast<float>(c + r) * h;
            float v = static_cast<float>(r - c) * h;
            if (special != 0) {
                u += h;
                v -= h;
            }
            const float x = static_cast<float>((c + special) * 64);
            const float y = static_cast<float>(32 * r);
            if (t == kEdgeMaskUpperLeft || t == kEdgeMaskLowerRight) {
                const int32_t code = t == kEdgeMaskUpperLeft ? kWallCodeUpperLeft : kWallCodeLowerRight;
                // A box starts as a line without thickness. For an upper-left wall at (3, 5) it
                // lies at 9h and runs from h to 3h; the same wall in pixels goes from (256, 160)
                // to (192, 192).
                boxes.push_back({u + h, v - h, u + h, v + h, c, r, code, water, false, false});
                edges.push_back({x + 64.0f, y, x, y + 32.0f, water});
            } else {
                const int32_t code = t == kEdgeMaskUpperRight ? kWallCodeUpperRight : kWallCodeLowerLeft;
                boxes.push_back({u, v, u + h2, v, c, r, code, water, false, false});
                edges.push_back({x, y, x + 64.0f, y + 32.0f, water});
            }
        }
    }

    const uint32_t boxCount = static_cast<uint32_t>(boxes.size());
    // A cell makes at most one box, so one index per cell is enough; boxCount means that the cell
    // has none.
    std::vector<uint32_t> cellBox(cellCount, boxCount);
    for (uint32_t i = 0; i < boxCount; ++i) {
        cellBox[static_cast<size_t>(boxes[i].row) * w + static_cast<size_t>(boxes[i].column)] = i;
    }
    // Finds a box that may still be merged: it must have the wanted edge code, not be water and
    // not have been taken by another box.
    const auto partner = [&](int32_t c, int32_t r, int32_t code) -> TerrainBox* {
        if (c < 0 || r < 0 || c >= width || r >= height) {
            return nullptr;
        }
        const uint32_t index = cellBox[static_cast<size_t>(r) * w + static_cast<size_t>(c)];
        if (index >= boxCount) {
            return nullptr;
        }
        TerrainBox& box = boxes[index];
        return box.edgeCode == code && !box.absorbed && !box.water ? &box : nullptr;
    };
    // Runs from the last box to the first. The order matters, since a box absorbed by one wall is
    // no longer available to those handled after it.
    for (uint32_t i = boxCount; i-- > 0;) {
        TerrainBox& b = boxes[i];
        if (b.water || b.absorbed || b.solid) {
            continue;
        }
        TerrainBox* found = nullptr;
        // Two walls meeting at a corner become one square with sides of 2h. An upper-left wall at
        // (3, 5) lies at 9h from h to 3h, and its lower-left partner at (3, 4) runs from 7h to 9h
        // at height h. Lowering minX by 2h gives 7h to 9h by h to 3h, which has both walls as
        // sides.
        switch (b.edgeCode) {
        case kWallCodeUpperLeft:
            if ((found = partner(b.column, b.row - 1, kWallCodeLowerLeft)) != nullptr) {
                b.minX -= h2;
            }
            break;
        case kWallCodeLowerLeft:
            if ((found = partner(b.column, b.row + 1, kWallCodeUpperLeft)) != nullptr) {
                b.maxY += h2;
            }
            break;
        case kWallCodeLowerRight:
            // This code has two possible partners, one at either end of the wall. Both lie on the
            // same side, so maxX grows in either case, and the partner in the row below is
            // preferred.
            found = partner(b.column, b.row + 1, kWallCodeUpperRight);
            if (found == nullptr) {
                found = partner(b.column + 1, b.row, kWallCodeLowerLeft);
            }
            if (found != nullptr) {
                b.maxX += h2;
            }
            break;
        case kWallCodeUpperRight:
            if ((found = partner(b.column + 1, b.row, kWallCodeUpperLeft)) != nullptr) {
                b.minY -= h2;
            }
            break;
        default:
            break;
        }
        if (found != nullptr) {
            // The absorbed box stays in the list, marked by its flag, so indices in cellBox remain
            // valid during the loop.
            found->absorbed = true;
            b.solid = true;
        }
    }
    // Reversing changes the indices, so it has to wait until the merging through cellBox is
    // finished.
    std::reverse(boxes.begin(), boxes.end());

    level.terrainBoxes = std::move(boxes);
    // The tree builders take the level itself, so each is called after its boxes or edges have
    // been stored there.
    buildTerrainBoxTree(level);
    level.cellFlags = std::move(flags);
    level.cellEdgeMasks = std::move(masks);
    level.collisionEdges = std::move(edges);
    level.hasTerrainMetadata = true;
    level.pixelWidth = pixelWidth;
    level.pixelHeight = pixelHeight;
    buildCollisionEdgeTree(level);
    return true;
}

// Optional sign and decimal digits at the start of text; saturates far beyond any accepted value.
bool parseLeadingInteger(std::string_view text, int64_t& value, size_t& used) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The cap of 2^40 is applied after each digit, which keeps v * 10 far below the 64-bit
        // limit however long the number is.
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t{1} << 40);
        ++i;
    }
    // A sign without digits is no number. For "-12 abc" the value is -12 and used is 3.
    if (i == digitsStart) {
        return false;
    }
    value = negative ? -v : v;
    used = i;
    return true;
}

// A header line opens a section, the next line that counts gives its length, and that many entries
// follow. GAF names are collected first, so they are complete when object is called. On a fault,
// gafFiles can already hold names and object may have run for earlier lines.
ObjectListFault readObjectList(std::span<const uint8_t> text, const ObjectListRules& rules,
                               std::vector<std::string>& gafFiles,
                               const std::function<bool(std::string_view)>& object) {
    enum class Section { None, Gaf, Objects };
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    Section section = Section::None;
    bool countOpen = false;
    int64_t remaining = 0;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && isBlank(line.front())) {
            line.remove_prefix(1);
        }
        // Lines from the original disc may end in CR LF; trailing blanks are never part of a name.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || (rules.trimTrailingTabs && line.back() == '\t'))) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.starts_with("# GAF files")) {
            section = Section::Gaf;
            countOpen = true;
            continue;
        }
        if (line.starts_with("# Objects")) {
            // Objects refer to GAF files by number, so their section may start once the GAF count
            // and all its names have been read.
            if (section != Section::Gaf || countOpen || remaining != 0) {
                return ObjectListFault::SectionOrder;
            }
            section = Section::Objects;
            countOpen = true;
            continue;
        }
        // Other lines starting with "#" are skipped even inside a list and do not use up the
        // count, so an entry cannot start with that character.
        if (line.front() == '#' || section == Section::None) {
            continue;
        }
        if (countOpen) {
            int64_t count = 0;
            size_t used = 0;
            // The number must fill the line: "12" is accepted, "12 x" is a Count fault.
            if (!parseLeadingInteger(line, count, used) || used != line.size() || count < 0 || count > rules.maxCount) {
                return ObjectListFault::Count;
            }
            remaining = count;
            countOpen = false;
            continue;
        }
        // Lines beyond the announced count are ignored until the next header.
        if (remaining == 0) {
            continue;
        }
        --remaining;
        if (section == Section::Gaf) {
            gafFiles.emplace_back(line);
        } else if (!object(line)) {
            return ObjectListFault::Entry;
        }
    }
    // The text must end inside the Objects section with its count read and no entries owing.
    if (section != Section::Objects || countOpen || remaining != 0) {
        return ObjectListFault::Incomplete;
    }
    return ObjectListFault::None;
}

// The number must be followed by a blank or the end of the line, so "12abc" is refused. For "3
// ROOF\A.GAF", gaf is 3 and name is "ROOF\A.GAF", a view into line. The name can be empty, which
// is left to the caller to judge.
bool splitObjectEntry(std::string_view line, int64_t& gaf, std::string_view& name) {
    size_t used = 0;
    if (!parseLeadingInteger(line, gaf, used) || gaf < 0 || (used < line.size() && !isBlank(line[used]))) {
        return false;
    }
    name = line.substr(used);
    while (!name.empty() && isBlank(name.front())) {
        name.remove_prefix(1);
    }
    return true;
}

} // namespace kavel
