// ContentObject, every version:
//   #  encoding                         member
//   1  uint32                           index (restore requires its own position in the vector)
//   2  uint32                           classIndex
//   3  optional uint32                  owner
//   4  float, float                     position
//   5  seven optional bools             flags: invisible, isDetail, inGround, overWater, zShadow,
//                                       managed, useInertia
//   6  string, uint32                   body (path, sequence)
//   7  string, uint32                   shadow
//   8  vector of strings                behaviours
//   9  shared TextNode list             properties
//  10  vector of (int32, int32, bool)   patrolRefs (pathId, pointId, pathKnown)
//  11  TextNode                         source
//
// TextNode, every version: enum kind (limit 2), string name, vector of strings words, vector of
// strings values, vector of TextNode children, string source, u64 line.

#include "persist/archive/record_shapes.h"

#include <cstring>
#include <memory>

namespace kavel {

// The statements of one decode by their stored bytes: equal bytes read into equal statements, so
// a statement met again shares the one already built, as a class's statements are shared with its
// placements when a level loads. Every edit of a list makes its statement its own first, so
// nothing can tell a shared statement from a private one. The writer keeps the same table over
// the bytes it writes, so that it charges a statement only where reading builds one.
template <class Slot>
struct StatementSlots {
    // Open addressing, at most half full, so that a probe ends soon on an empty slot. A slot's
    // bytes are kept by where they start, since the writer's output moves as it grows; a stored
    // statement is never empty, so an empty slot has size 0.
    std::vector<Slot> slots;
    size_t used = 0;
};

struct StatementTable {
    struct Slot {
        uint64_t at = 0;
        uint64_t size = 0;
        uint64_t hash = 0;
        TextNodeHandle node;
    };
    StatementSlots<Slot> table;
};

struct WrittenStatementTable {
    struct Slot {
        uint32_t at = 0;
        uint32_t size = 0;
        uint64_t hash = 0;
    };
    static_assert(kSaveOutputLimit <= UINT32_MAX, "a written statement's place fits 32 bits");
    StatementSlots<Slot> table;
};

namespace {

// A statement that collides this often with others is built on its own: forged collisions cost a
// bounded search, never a quadratic one.
constexpr size_t kStatementProbeLimit = 32;
// Statements take at least 57 stored bytes, so a table sized by them stays small beside them.
constexpr size_t kStatementTableFirstSlots = 64;

uint64_t hashStatementBytes(const uint8_t* bytes, size_t size) {
    // Two independent lanes of eight bytes each, so the multiplications overlap.
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    uint64_t a = 0x243f6a8885a308d3ull ^ size;
    uint64_t b = 0x13198a2e03707344ull;
    size_t at = 0;
    for (; size - at >= 16; at += 16) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, bytes + at, 8);
        std::memcpy(&y, bytes + at + 8, 8);
        a = std::rotl((a ^ x) * kMultiplier, 29);
        b = std::rotl((b ^ y) * kMultiplier, 31);
    }
    uint64_t tail[2] = {0, 0};
    std::memcpy(tail, bytes + at, size - at);
    a = std::rotl((a ^ tail[0]) * kMultiplier, 29);
    b = std::rotl((b ^ tail[1]) * kMultiplier, 31);
    uint64_t h = a ^ std::rotl(b, 17);
    h ^= h >> 32;
    h *= kMultiplier;
    h ^= h >> 29;
    return h;
}

// Both directions' table, made and charged as reading makes it.
template <class Table>
StatementSlots<typename Table::Slot>& statementTable(SaveArchive& archive, std::shared_ptr<Table>& held) {
    if (held == nullptr) {
        archive.chargeBlocks(1, sizeof(StatementTable) + 2 * sizeof(void*));
        held = std::make_shared<Table>();
    }
    return held->table;
}

// Room for one more statement; the grown table is charged beside the old one it replaces, at
// the size of reading's slots in both directions.
template <class Slot>
void makeRoomForStatement(SaveArchive& archive, StatementSlots<Slot>& table) {
    if (2 * (table.used + 1) <= table.slots.size()) {
        return;
    }
    const size_t grown = table.slots.empty() ? kStatementTableFirstSlots : 2 * table.slots.size();
    archive.chargeAllocation(grown, sizeof(StatementTable::Slot));
    std::vector<Slot> slots(grown);
    for (Slot& slot : table.slots) {
        if (slot.size != 0) {
            for (size_t at = slot.hash & (grown - 1);; at = (at + 1) & (grown - 1)) {
                if (slots[at].size == 0) {
                    slots[at] = std::move(slot);
                    break;
                }
            }
        }
    }
    table.slots = std::move(slots);
}

// The slot holding these bytes (the slots' bytes start at `base`), or the empty slot they would
// take; null when the probe gave up.
template <class Slot>
Slot* findStatement(StatementSlots<Slot>& table, const uint8_t* base, const uint8_t* bytes, uint64_t size,
                    uint64_t hash) {
    const size_t mask = table.slots.size() - 1;
    size_t at = hash & mask;
    for (size_t probe = 0; probe < kStatementProbeLimit; ++probe, at = (at + 1) & mask) {
        Slot& slot = table.slots[at];
        if (slot.size == 0) {
            return &slot;
        }
        if (slot.hash == hash && slot.size == size && std::memcmp(base + slot.at, bytes, size) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

// What reading builds for one statement of a list and for a list of `count`, charged alike by
// both directions.
void chargeStatement(SaveArchive& archive) { archive.chargeBlocks(1, sizeof(TextNode) + sizeof(std::atomic<long>)); }

void chargeStatementList(SaveArchive& archive, uint64_t count) {
    const TextNodeList::NodeBlocks blocks = TextNodeList::nodeBlocksFor(static_cast<size_t>(count));
    archive.chargeBlocks(blocks.blocks, blocks.blockBytes);
}

void transferStrings(SaveArchive& archive, std::vector<std::string>& values) {
    transferVector(archive, values, [](SaveArchive& a, std::string& s) { a.transferString(s); });
}

// The words and values of a text node: a vector of strings. Reading fills the list in place, so a
// list of one keeps its string inside the node.
void transferSmallStrings(SaveArchive& archive, SmallStrings& values) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(values.size(), kCollectionLimitMessage);
    // One string stays in the list's own place; more take a vector.
    if (count > 1) {
        archive.chargeAllocation(count, sizeof(std::string));
    }
    if (!archive.reading) {
        for (std::string& value : values) {
            archive.transferString(value);
        }
        return;
    }
    values.clear();
    values.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        // Made to its length, then moved in: assigning the bytes could double a short capacity.
        values.emplace_back(std::string(archive.readStringBytes()));
    }
}

// The checks of transferSmallStrings, without keeping the strings.
void skipSmallStrings(SaveArchive& archive) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(0, kCollectionLimitMessage);
    for (uint64_t i = 0; i < count; ++i) {
        archive.readStringView();
    }
}

// A statement `statements` deep in its outermost list (1 for that list's own). No file nests them
// deeper than kTextMaxDepth blocks round a statement, and the save's own limit holds only that
// many: a deeper list, however it was made, would not save again once the player carries it.
void checkStatementDepth(uint32_t statements) {
    if (statements > uint32_t{kTextMaxDepth} + 1) {
        SaveArchive::fail("Save nesting limit exceeded");
    }
}

// Walks one stored statement with the checks of reading it, in the same order and at the same
// depths, so that it fails as reading it would; builds nothing.
void skipTextNode(SaveArchive& archive, uint32_t statements) {
    checkStatementDepth(statements);
    SaveDepth depth(archive);
    int32_t kind = 0;
    archive.transferEnum(kind, 2);
    archive.readStringView();
    skipSmallStrings(archive);
    skipSmallStrings(archive);
    {
        SaveDepth children(archive);
        const uint64_t count = archive.transferCount(0, kCollectionLimitMessage);
        for (uint64_t i = 0; i < count; ++i) {
            skipTextNode(archive, statements + 1);
        }
    }
    archive.readStringView();
    uint64_t line = 0;
    archive.transferU64(line);
}

// One block holds the count and the string; a long string has a block of its own.
void chargeSource(SaveArchive& archive, uint64_t length) {
    archive.chargeBlocks(1, sizeof(std::string) + 2 * sizeof(void*));
    archive.chargeString(length);
}

// A node's source: a string. The nodes of one file share it, so reading shares a text equal to
// one of the last few read instead of making another copy; writing charges by the same rule.
void transferSource(SaveArchive& archive, SharedString& source) {
    if (!archive.reading) {
        const std::string& text = source.str();
        archive.writeString(text);
        const auto written = [&archive](WrittenText t) {
            return std::string_view(reinterpret_cast<const char*>(archive.output.data()) + t.at, t.size);
        };
        if (!text.empty() && archive.writtenSources.find(text, written) == nullptr) {
            chargeSource(archive, text.size());
            const size_t at = archive.output.size() - text.size();
            archive.writtenSources.add(WrittenText{static_cast<uint32_t>(at), static_cast<uint32_t>(text.size())});
        }
        return;
    }
    const std::string_view bytes = archive.readStringView();
    if (bytes.empty()) {
        source = SharedString();
        return;
    }
    const auto read = [](const std::shared_ptr<const std::string>& t) {
        return t != nullptr ? std::string_view(*t) : std::string_view();
    };
    if (const std::shared_ptr<const std::string>* shared = archive.recentSources.find(bytes, read)) {
        source = SharedString(*shared);
        return;
    }
    chargeSource(archive, bytes.size());
    auto text = std::make_shared<const std::string>(bytes);
    archive.recentSources.add(text);
    source = SharedString(std::move(text));
}

void transferOptionalBool(SaveArchive& archive, std::optional<bool>& value) {
    transferOptional(archive, value, [](SaveArchive& a, bool& b) { a.transferBool(b); });
}

void transferSequenceRef(SaveArchive& archive, GafSequenceRef& ref) {
    SaveDepth depth(archive);
    archive.transferString(ref.path);
    archive.transferUInt32Bits(ref.sequence);
}

void transferPatrolRef(SaveArchive& archive, PatrolRef& ref) {
    SaveDepth depth(archive);
    archive.transferInt32(ref.pathId);
    archive.transferInt32(ref.pointId);
    archive.transferBool(ref.pathKnown);
}

void writeTextNode(SaveArchive& archive, TextNode& node, bool share, uint32_t statements);

// One statement of a list, charged as reading builds it in its counted block.
void writeTextNodeHandle(SaveArchive& archive, TextNode& node, uint32_t statements) {
    chargeStatement(archive);
    writeTextNode(archive, node, false, statements);
}

// A statement of a list that reading shares: written whole, then looked up by its written bytes
// as reading looks it up. One met before builds nothing when read, so its charges and the sources
// it named are taken back.
void writeSharedTextNode(SaveArchive& archive, TextNode& node, uint32_t statements) {
    const size_t start = archive.output.size();
    const uint64_t before = archive.charged;
    const RecentTexts<WrittenText> sources = archive.writtenSources;
    writeTextNodeHandle(archive, node, statements);
    const uint64_t built = archive.charged - before;
    archive.charged = before;
    const uint8_t* bytes = archive.output.data() + start;
    const uint64_t size = archive.output.size() - start;
    StatementSlots<WrittenStatementTable::Slot>& table = statementTable(archive, archive.writtenStatements);
    makeRoomForStatement(archive, table);
    const uint64_t hash = hashStatementBytes(bytes, size);
    WrittenStatementTable::Slot* slot = findStatement(table, archive.output.data(), bytes, size, hash);
    if (slot != nullptr && slot->size != 0) {
        archive.writtenSources = sources;
        return;
    }
    archive.chargeBytes(built);
    if (slot != nullptr) {
        *slot = WrittenStatementTable::Slot{static_cast<uint32_t>(start), static_cast<uint32_t>(size), hash};
        ++table.used;
    }
}

// Written through the handles: writing only reads, and a list that a live object still shares
// must not be made the writer's own (the save may be written on its own thread).
// `statements`: how deep the list's own statements are; `share`: whether reading shares them.
void writeTextNodes(SaveArchive& archive, const TextNodeList& nodes, bool share, uint32_t statements) {
    SaveDepth depth(archive);
    archive.transferCount(nodes.size(), kCollectionLimitMessage);
    chargeStatementList(archive, nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (share) {
            writeSharedTextNode(archive, *nodes.handle(i), statements);
        } else {
            writeTextNodeHandle(archive, *nodes.handle(i), statements);
        }
    }
}

// Refused as deep as reading refuses it, so that nothing is saved that would not load.
void writeTextNode(SaveArchive& archive, TextNode& node, bool share, uint32_t statements) {
    checkStatementDepth(statements);
    SaveDepth depth(archive);
    archive.transferEnum(node.kind, 2);
    archive.transferString(node.name);
    transferSmallStrings(archive, node.words);
    transferSmallStrings(archive, node.values);
    writeTextNodes(archive, node.children, share, statements + 1);
    transferSource(archive, node.source);
    archive.transferU64(node.line);
}

void readTextNode(SaveArchive& archive, TextNode& node, bool share, uint32_t statements);

// One statement in its counted block.
TextNodeHandle readTextNodeHandle(SaveArchive& archive, bool share, uint32_t statements) {
    chargeStatement(archive);
    TextNodeHandle node = TextNodeHandle::make();
    readTextNode(archive, *node, share, statements);
    return node;
}

// A statement of a list that shares: one met before in this decode is taken from the table, a new
// one is built and entered. Only the statements of the outermost lists are looked up; a new one is
// built whole, so every stored byte is walked at most twice whatever the nesting.
TextNodeHandle readSharedTextNode(SaveArchive& archive, uint32_t statements) {
    const uint64_t start = archive.position;
    skipTextNode(archive, statements);
    const uint8_t* bytes = archive.input + start;
    const uint64_t size = archive.position - start;
    StatementSlots<StatementTable::Slot>& table = statementTable(archive, archive.statements);
    makeRoomForStatement(archive, table);
    const uint64_t hash = hashStatementBytes(bytes, size);
    StatementTable::Slot* slot = findStatement(table, archive.input, bytes, size, hash);
    if (slot != nullptr && slot->size != 0) {
        return slot->node;
    }
    archive.position = start;
    TextNodeHandle node = readTextNodeHandle(archive, false, statements);
    if (slot != nullptr) {
        *slot = StatementTable::Slot{start, size, hash, node};
        ++table.used;
    }
    return node;
}

// Text nodes are read by the hundred thousand: each is built from its member defaults in its
// counted block and filled there.
// `statements`: how deep the list's own statements are.
void readTextNodes(SaveArchive& archive, TextNodeList& nodes, bool share, uint32_t statements) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(nodes.size(), kCollectionLimitMessage);
    chargeStatementList(archive, count);
    nodes.clear();
    nodes.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        nodes.pushHandle(share ? readSharedTextNode(archive, statements)
                               : readTextNodeHandle(archive, false, statements));
    }
}

void transferTextNodes(SaveArchive& archive, TextNodeList& nodes) {
    if (!archive.reading) {
        writeTextNodes(archive, nodes, true, 1);
        return;
    }
    readTextNodes(archive, nodes, true, 1);
}

void readTextNode(SaveArchive& archive, TextNode& node, bool share, uint32_t statements) {
    checkStatementDepth(statements);
    SaveDepth depth(archive);
    archive.transferEnum(node.kind, 2);
    archive.transferString(node.name);
    transferSmallStrings(archive, node.words);
    transferSmallStrings(archive, node.values);
    readTextNodes(archive, node.children, share, statements + 1);
    transferSource(archive, node.source);
    archive.transferU64(node.line);
}

} // namespace

void transferTextNode(SaveArchive& archive, TextNode& node) {
    if (archive.reading) {
        readTextNode(archive, node, true, 1);
        return;
    }
    writeTextNode(archive, node, true, 1);
}

// Each read object gets a list of its own, whose statements are shared with the equal statements
// read before it.
void transferSharedTextNodes(SaveArchive& archive, SharedTextNodes& nodes) {
    SaveDepth depth(archive);
    archive.chargeBlocks(1, sizeof(TextNodeList) + 2 * sizeof(void*));
    if (archive.reading) {
        auto own = std::make_shared<TextNodeList>();
        transferTextNodes(archive, *own);
        nodes = std::move(own);
        return;
    }
    writeTextNodes(archive, textNodesOrEmpty(nodes), true, 1);
}

void transferContentObject(SaveArchive& archive, ContentObject& object) {
    SaveDepth depth(archive);
    archive.transferUInt32(object.index);
    archive.transferUInt32(object.classIndex);
    transferOptionalUInt32(archive, object.owner);
    transferPosition(archive, object.position);
    transferOptionalBool(archive, object.flags.invisible);
    transferOptionalBool(archive, object.flags.isDetail);
    transferOptionalBool(archive, object.flags.inGround);
    transferOptionalBool(archive, object.flags.overWater);
    transferOptionalBool(archive, object.flags.zShadow);
    transferOptionalBool(archive, object.flags.managed);
    transferOptionalBool(archive, object.flags.useInertia);
    transferSequenceRef(archive, object.body);
    transferSequenceRef(archive, object.shadow);
    transferStrings(archive, object.behaviours);
    transferSharedTextNodes(archive, object.properties);
    transferVector(archive, object.patrolRefs, transferPatrolRef);
    transferTextNode(archive, object.source);
}

} // namespace kavel
