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

#include <memory>

namespace kavel {

namespace {

void transferStrings(SaveArchive& archive, std::vector<std::string>& values) {
    transferVector(archive, values, [](SaveArchive& a, std::string& s) { a.transferString(s); });
}

// The words and values of a text node: a vector of strings. Reading fills the list in place, so a
// list of one keeps its string inside the node.
void transferSmallStrings(SaveArchive& archive, SmallStrings& values) {
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(values.size(), kCollectionLimitMessage);
    if (!archive.reading) {
        for (std::string& value : values) {
            archive.transferString(value);
        }
        return;
    }
    archive.chargeAllocation(count, sizeof(std::string));
    values.clear();
    values.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        values.emplace_back(archive.readStringBytes());
    }
}

// A node's source: a string. The nodes of one file share it, so reading shares a text equal to
// one of the last few read instead of making another copy; the one matched last is tried first.
void transferSource(SaveArchive& archive, SharedString& source) {
    if (!archive.reading) {
        archive.writeString(source.str());
        return;
    }
    const std::string_view bytes = archive.readStringBytes();
    if (bytes.empty()) {
        source = SharedString();
        return;
    }
    auto& recent = archive.recentSources;
    const std::shared_ptr<const std::string>& last = recent[archive.lastRecentSource];
    if (last != nullptr && *last == bytes) {
        source = SharedString(last);
        return;
    }
    for (uint32_t i = 0; i < recent.size(); ++i) {
        if (recent[i] != nullptr && *recent[i] == bytes) {
            archive.lastRecentSource = i;
            source = SharedString(recent[i]);
            return;
        }
    }
    auto text = std::make_shared<const std::string>(bytes);
    archive.lastRecentSource = archive.nextRecentSource;
    recent[archive.nextRecentSource] = text;
    archive.nextRecentSource = (archive.nextRecentSource + 1) % recent.size();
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

// Written through the handles: writing only reads, and a list that a live object still shares
// must not be made the writer's own (the save may be written on its own thread).
void writeTextNodes(SaveArchive& archive, const TextNodeList& nodes) {
    SaveDepth depth(archive);
    archive.transferCount(nodes.size(), kCollectionLimitMessage);
    for (size_t i = 0; i < nodes.size(); ++i) {
        transferTextNode(archive, *nodes.handle(i));
    }
}

// Text nodes are read by the hundred thousand: each is built from its member defaults in its
// reserved place and filled there, as the vector's own resize would clear all of its bytes before
// they are overwritten.
void transferTextNodes(SaveArchive& archive, TextNodeList& nodes) {
    if (!archive.reading) {
        writeTextNodes(archive, nodes);
        return;
    }
    SaveDepth depth(archive);
    const uint64_t count = archive.transferCount(nodes.size(), kCollectionLimitMessage);
    archive.chargeAllocation(count, sizeof(TextNode));
    nodes.clear();
    nodes.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        transferTextNode(archive, nodes.emplace_back());
    }
}

} // namespace

void transferTextNode(SaveArchive& archive, TextNode& node) {
    SaveDepth depth(archive);
    archive.transferEnum(node.kind, 2);
    archive.transferString(node.name);
    transferSmallStrings(archive, node.words);
    transferSmallStrings(archive, node.values);
    transferTextNodes(archive, node.children);
    transferSource(archive, node.source);
    archive.transferU64(node.line);
}

// Sharing between objects is not kept: each read object gets a list of its own.
void transferSharedTextNodes(SaveArchive& archive, SharedTextNodes& nodes) {
    SaveDepth depth(archive);
    if (archive.reading) {
        auto own = std::make_shared<TextNodeList>();
        transferTextNodes(archive, *own);
        nodes = std::move(own);
        return;
    }
    writeTextNodes(archive, textNodesOrEmpty(nodes));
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
