#pragma once

// The authored content of one level: class library, placed objects, patrol paths and the
// warnings met while loading them. The world uses `objects` as its table of live objects.

#include "content/property_readers.h"
#include "content/text_format.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

// The statement a spawned or default record carries as its source: bare, unnamed, line 1.
inline TextNode emptySourceStatement() {
    TextNode node;
    node.kind = TextNode::kBare;
    node.line = 1;
    return node;
}

struct ContentPosition {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ContentPosition&) const = default;
};

// An empty path with sequence 0 stands for no animation.
struct GafSequenceRef {
    std::string path;
    int32_t sequence = 0;

    // Path bytes compared unsigned, a proper prefix first, then the sequence number: the order of
    // the caches keyed by a sequence.
    auto operator<=>(const GafSequenceRef&) const = default;
    bool operator==(const GafSequenceRef&) const = default;
};

// Each flag is either not given or given with a value; users test for given and true.
struct ContentFlags {
    std::optional<bool> invisible;
    std::optional<bool> isDetail;
    std::optional<bool> inGround;
    std::optional<bool> overWater;
    std::optional<bool> zShadow;
    std::optional<bool> managed;
    std::optional<bool> useInertia;
    bool operator==(const ContentFlags&) const = default;
};

struct PatrolRef {
    int32_t pathId = -1;
    int32_t pointId = -1;
    bool pathKnown = false;
    bool operator==(const PatrolRef&) const = default;
};

struct ContentClass {
    uint32_t index = 0;
    std::string name;
    std::optional<uint32_t> base;
    // Shared with the base class and other holders until someone changes it (unshareTextNodes).
    SharedTextNodes properties;
    GafSequenceRef body;
    GafSequenceRef shadow;
    ContentFlags flags;
    std::vector<std::string> behaviours;
};

struct ContentObject {
    uint32_t index = 0;
    uint32_t classIndex = 0;
    std::optional<uint32_t> owner;
    ContentPosition position;
    ContentFlags flags;
    GafSequenceRef body;
    GafSequenceRef shadow;
    std::vector<std::string> behaviours;
    // Shared by copies of this object; make it unique before editing it.
    SharedTextNodes properties;
    std::vector<PatrolRef> patrolRefs;
    TextNode source = emptySourceStatement();
    // The property lists compare by holder: objects with equal lists held apart differ here.
    bool operator==(const ContentObject&) const = default;
};

struct ContentPath {
    int32_t id = 0;
    std::vector<ContentPosition> points;
    TextNode source = emptySourceStatement();
};

struct SceneContent {
    std::vector<ContentDocument> classDocuments;
    ContentDocument objectDocument;
    ContentDocument pathDocument;
    std::vector<ContentClass> classes;
    std::vector<ContentObject> objects;
    std::vector<ContentPath> paths;
    std::optional<uint32_t> playerObject;
    std::string levelName;
    std::string levelId;
    std::string levelPath;
    std::vector<std::string> diagnostics;
};

} // namespace kavel
