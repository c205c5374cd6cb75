#pragma once

// Saves whose plain form is mostly definition statements, sized to a chosen number of plain
// bytes: the shapes whose decoded form costs the most against the bytes that describe it. The
// statements sit in the property lists of the current level's objects (at most 50,000 a list,
// below the collection limit); the world has one actor per object and the first is the player.
// Written with the save's own encoder, so a program using these links the save library.
//
// - one-byte strings: every statement the same, sixteen values of one byte: packs to almost
//   nothing, decodes to many small strings;
// - short strings: four 16-byte values, different in every statement;
// - long random strings: one value of 64 KiB of random bytes a statement: nothing to pack;
// - deep nodes: chains of blocks nested as deep as a save allows, each ending in its own leaf.

#include "content/text_format.h"
#include "persist/save/save_container.h"
#include "persist/save/save_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kavel::save_shapes {

enum class Shape { kOneByteStrings, kShortStrings, kLongRandomStrings, kDeepNodes };

inline constexpr const char* kLevel = "SHAPES/STATEMENTS.3DG";
inline constexpr size_t kStatementsPerObject = 50'000;
inline constexpr size_t kLongStringBytes = 64 * 1024;

inline const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::kOneByteStrings:
        return "one_byte_strings";
    case Shape::kShortStrings:
        return "short_strings";
    case Shape::kLongRandomStrings:
        return "long_random_strings";
    case Shape::kDeepNodes:
        return "deep_nodes";
    }
    return "";
}

// A chain of `depth` statements, each the only child of the one above, the last holding `leaf`.
inline TextNode nestedChain(int depth, const std::string& leaf) {
    TextNode node;
    node.kind = TextNode::kBare;
    node.name = leaf;
    for (int level = 1; level < depth; ++level) {
        TextNode parent;
        parent.kind = TextNode::kBlock;
        parent.name = "d";
        parent.children.push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

inline SaveData saveOfStatements(const std::vector<TextNodeList>& lists) {
    SaveData save;
    save.currentLevel = kLevel;
    WorldCheckpoint& world = save.levels[kLevel].world;
    const size_t objects = std::max<size_t>(lists.size(), 1);
    world.objects.resize(objects);
    world.actors.resize(objects);
    for (size_t i = 0; i < lists.size(); ++i) {
        world.objects[i].index = static_cast<uint32_t>(i);
        world.objects[i].properties = std::make_shared<TextNodeList>(lists[i]);
    }
    world.playerIndex = 0;
    return save;
}

// The deepest chain of statements an object's properties can hold and still be saved.
inline int deepestSavableNesting() {
    for (int depth = kTextMaxDepth; depth > 1; --depth) {
        SaveData save = saveOfStatements({TextNodeList{nestedChain(depth, "leaf")}});
        std::vector<uint8_t> bytes;
        std::string error;
        if (encodeSave(std::as_const(save), bytes, error)) {
            return depth;
        }
    }
    return 1;
}

// The file bytes one statement of the shape adds (its own encoding, nested ones included).
inline uint64_t statementBytes(Shape shape, int depth) {
    constexpr uint64_t kEmpty = 7 * 8; // kind, name, words, values, children, source, line
    switch (shape) {
    case Shape::kOneByteStrings:
        return kEmpty + 1 + 16 * 9;
    case Shape::kShortStrings:
        return kEmpty + 1 + 4 * 24;
    case Shape::kLongRandomStrings:
        return kEmpty + 1 + 8 + kLongStringBytes;
    case Shape::kDeepNodes:
        return static_cast<uint64_t>(depth) * (kEmpty + 1) + 8;
    }
    return kEmpty;
}

// A save of the shape whose plain form holds about `plainBytes` bytes (never fewer than one
// statement). `depth` is the nesting of the deep shape (deepestSavableNesting()).
inline SaveData shapedSave(Shape shape, uint64_t plainBytes, int depth) {
    const uint64_t count = std::max<uint64_t>(plainBytes / statementBytes(shape, depth), 1);
    std::vector<TextNodeList> lists((count + kStatementsPerObject - 1) / kStatementsPerObject);
    uint64_t random = 0x9e3779b97f4a7c15ull;
    const auto next = [&random] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return random;
    };
    TextNode same;
    same.name = "v";
    same.values = std::vector<std::string>(16, "x");
    const TextNodeHandle shared = TextNodeHandle::make(same);
    for (uint64_t i = 0; i < count; ++i) {
        TextNodeList& list = lists[i / kStatementsPerObject];
        switch (shape) {
        case Shape::kOneByteStrings:
            list.pushHandle(shared);
            break;
        case Shape::kShortStrings: {
            TextNode node;
            node.name = "s";
            char text[17];
            for (int k = 0; k < 4; ++k) {
                std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(next()));
                node.values.push_back(text);
            }
            list.push_back(std::move(node));
            break;
        }
        case Shape::kLongRandomStrings: {
            TextNode node;
            node.name = "r";
            std::string value(kLongStringBytes, '\0');
            for (size_t at = 0; at < value.size(); at += 8) {
                const uint64_t word = next();
                std::copy_n(reinterpret_cast<const char*>(&word), 8, value.data() + at);
            }
            node.values.push_back(std::move(value));
            list.push_back(std::move(node));
            break;
        }
        case Shape::kDeepNodes: {
            char leaf[24];
            std::snprintf(leaf, sizeof leaf, "L%llu", static_cast<unsigned long long>(i));
            list.push_back(nestedChain(depth, leaf));
            break;
        }
        }
    }
    return saveOfStatements(lists);
}

// The shape's file: packed when that is smaller, as the game writes saves.
inline bool shapedFile(Shape shape, uint64_t plainBytes, int depth, std::vector<uint8_t>& file, uint64_t& plain,
                       std::string& error) {
    std::vector<uint8_t> bytes;
    {
        SaveData save = shapedSave(shape, plainBytes, depth);
        if (!encodeSave(save, bytes, error)) {
            return false;
        }
    }
    plain = bytes.size();
    if (!packSave(bytes, error)) {
        return false;
    }
    file = std::move(bytes);
    return true;
}

} // namespace kavel::save_shapes
