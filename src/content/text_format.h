#pragma once

// The text definition format of the class, path, object and level text files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kTextMaxInputBytes = 16u * 1024u * 1024u;
inline constexpr size_t kTextMaxTokens = 1000000;
inline constexpr int kTextMaxDepth = 64;

struct TextNode {
    static constexpr int32_t kAssignment = 0;
    static constexpr int32_t kBlock = 1;
    static constexpr int32_t kBare = 2;

    int32_t kind = kBare;
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> values;
    std::vector<TextNode> children;
    std::string source;
    uint64_t line = 0;
};

// One parsed file: the resource path it was read under and its top-level statements.
struct ContentDocument {
    std::string source;
    std::vector<TextNode> nodes;
};

// On success replaces out and empties error. On failure leaves out untouched and sets error to
// "source:line: message".
bool parseTextDocument(std::span<const uint8_t> input, const std::string& source, ContentDocument& out,
                       std::string& error);

} // namespace kavel
