#pragma once

// Content sets at the edges of what the text format and the loader allow, shared by the content
// tests and the content loading benchmarks: large legal levels that must load at a cost linear in
// their bytes, and inputs whose loading would cost a product of their sizes.

#include "writers/content_writer.h"

#include <cstddef>
#include <string>

namespace kavel {

struct ContentShape {
    std::string levelPath;
    ContentFileTexts texts;

    size_t fileBytes() const;
    ContentFileReader reader() const;
};

ContentShape contentShapeOf(const ContentSetBuilder& set);

// 200 classes (every third derived from one 30 before it) in ten files, 40 paths and 5,000
// placements, a quarter of them with a patrol block.
ContentShape largeLevelShape();

// A player and as many decor placements of four classes as the token limit lets one object file
// hold: each placement is twelve tokens, written without line breaks between placements.
ContentShape tokenLimitLevelShape();

// The same token limit filled with the placements that build the most per stored byte: a player
// and decor placements of twelve tokens, all of one decor class of one statement, spread over
// `columns` x `rows` cells of 64 x 32 pixels.
ContentShape tokenLimitOneStatementDecorShape(int columns, int rows);

// `length` classes, each derived from the one before and adding one statement (an assignment, a
// "type" block or an "object" statement in turn), with "override-attributes" and
// "override-objects" part-way, plus a player and a few placements of members of the chain.
ContentShape derivedChainShape(size_t length);

// One class property holding `values` one-byte values, the class placed `placements` times.
ContentShape manyValuesShape(size_t values, size_t placements);

// A class of `blocks` "type" blocks with distinct qualifiers of `qualifierBytes` bytes; every
// placement refines every block, the last first.
ContentShape refinedBlocksShape(size_t blocks, size_t placements, size_t qualifierBytes);

// Placements whose override directives remove what the class holds, or nothing.

// A class of `classStatements` statements placed `placements` times, each placement ending in an
// override directive. With `removes` the class holds one "object" statement and every placement
// removes it with "override-objects"; otherwise the class holds nothing the directives name and
// the placements take the three directives in turn.
ContentShape overridePlacementsShape(size_t classStatements, size_t placements, bool removes);

// A legal level whose save builds the most statements per stored byte: a player and one decor class
// of `statements` distinct bare one-word statements, placed once.
ContentShape distinctBareStatementsShape(size_t statements);

} // namespace kavel
