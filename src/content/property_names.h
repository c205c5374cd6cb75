#pragma once

// Every statement a class or a placement may hold that some reader takes, with where it is read
// and what its value is. The readers name their statements where they read them; this table keeps
// those names in one place for the tools that write content (the content fuzzer) and is held
// against the readers' own calls by its test, so that a new reading joins it.

#include <cstdint>
#include <span>
#include <string_view>

namespace kavel {

enum class PropertyShape : uint8_t {
    Number,   // one number
    Flag,     // yes / no
    Class,    // the name of a class
    Word,     // a word from the reader's own set (a behaviour, a sub-type, an event...)
    Text,     // free text
    Position, // two numbers, "x, y"
    Level,    // a level's folder or file, as a lift names them
};

struct ContentProperty {
    // Where the statement is read: "" in the class's (or the placement's) own list, "type X" in
    // the block of that type, "create" or "add X" in those statements' blocks, or the name of a
    // named block ("Energy", "Thrust"...); "level" for the placements file's own statements.
    std::string_view block;
    std::string_view name;
    PropertyShape shape;
};

std::span<const ContentProperty> contentProperties();

// The blocks a class may hold, as written: "type lift", "create", "Energy"...
std::span<const std::string_view> contentBlocks();

} // namespace kavel
