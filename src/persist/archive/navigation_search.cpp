// NavigationSearch, stored as its snapshot:
//   #  encoding                                         member
//   1  float, float                                     start
//   2  float, float                                     goal
//   3  float                                            radius
//   4  int32, int32                                     gridWidth, gridHeight
//   5  u64                                              nodeLimit
//   6  bool                                             seeded
//   7  enum (limit 4), vector of (float, float), u64    result: state, path, expanded
//   8  vector of (u64 id, float g, u64 parent, bool closed)   nodes
//   9  vector of (float f, float g, u64 id)             open
// Reading restores the snapshot into a fresh search over a level of half the grid's size.

#include "persist/archive/record_shapes.h"

#include "content/level.h"

namespace kavel {

namespace {

void transferNodeRecord(SaveArchive& archive, NavigationSearchNodeRecord& node) {
    SaveDepth depth(archive);
    archive.transferInt64Bits(node.id);
    archive.transferFloat(node.g);
    archive.transferInt64Bits(node.parent);
    archive.transferBool(node.closed);
}

void transferOpenEntry(SaveArchive& archive, NavigationSearchOpenEntry& entry) {
    SaveDepth depth(archive);
    archive.transferFloat(entry.f);
    archive.transferFloat(entry.g);
    archive.transferInt64Bits(entry.id);
}

void transferSnapshot(SaveArchive& archive, NavigationSearchSnapshot& s) {
    SaveDepth depth(archive);
    transferPosition(archive, s.start);
    transferPosition(archive, s.goal);
    archive.transferFloat(s.radius);
    archive.transferInt32(s.gridWidth);
    archive.transferInt32(s.gridHeight);
    archive.transferU64(s.nodeLimit);
    archive.transferBool(s.seeded);
    auto state = static_cast<int32_t>(s.result.state);
    archive.transferEnum(state, 4);
    s.result.state = static_cast<NavigationSearchState>(state);
    transferPositions(archive, s.result.path);
    archive.transferU64(s.result.expanded);
    transferVector(archive, s.nodes, transferNodeRecord);
    transferVector(archive, s.open, transferOpenEntry);
}

} // namespace

void transferNavigationSearch(SaveArchive& archive, NavigationSearch& search, const char* dimensionsMessage,
                              const char* stateMessage) {
    SaveDepth depth(archive);
    if (!archive.reading) {
        NavigationSearchSnapshot snapshot = search.snapshot();
        transferSnapshot(archive, snapshot);
        return;
    }
    NavigationSearchSnapshot snapshot;
    transferSnapshot(archive, snapshot);
    if (snapshot.gridWidth < 1 || snapshot.gridHeight < 1 || snapshot.gridWidth % 2 != 0 ||
        snapshot.gridHeight % 2 != 0) {
        SaveArchive::fail(dimensionsMessage);
    }
    Level level;
    level.width = snapshot.gridWidth / 2;
    level.height = snapshot.gridHeight / 2;
    NavigationSearch fresh;
    if (!fresh.restore(level, snapshot)) {
        SaveArchive::fail(stateMessage);
    }
    search = std::move(fresh);
}

} // namespace kavel
