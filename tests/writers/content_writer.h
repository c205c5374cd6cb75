#pragma once

// Writers of content text files: class files (.3DC), path files (.3DP) and object files (.3DO),
// rendered from statements so that tests and the sample world never hand-type content.

#include "content/content_file_reader.h"
#include "content/content_model.h"
#include "content/text_format.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

// Statement builders. Values, words and names that need it are written quoted.
TextNode textAssign(std::string name, std::vector<std::string> values);
TextNode textBlock(std::string name, std::vector<std::string> words, std::vector<TextNode> children);
TextNode textBare(std::string name, std::vector<std::string> words = {});

// One statement per line, blocks indented by four blanks per level.
std::string renderStatements(const std::vector<TextNode>& statements);
// "1.3" on the first line, then the statements.
std::string renderContentFile(const std::vector<TextNode>& statements);
// The shortest text that reads back as exactly this float.
std::string formatContentFloat(float value);

struct ContentClassSpec {
    std::string name;        // written as "Name = ..." after derived-from; omitted when empty
    std::string derivedFrom; // written first when not empty
    std::vector<TextNode> statements;
};

struct ContentClassFileSpec {
    // Top-level statements before the classes: default-property blocks, difficulty keys.
    std::vector<TextNode> header;
    std::vector<ContentClassSpec> classes;
};

struct ContentObjectSpec {
    std::string className;
    ContentPosition position;
    std::string behaviour; // written as "behaviour = ..." when not empty
    std::vector<TextNode> statements;
};

struct ContentPathSpec {
    int32_t id = 0;
    std::vector<ContentPosition> points;
    std::optional<int32_t> count; // the written "count"; the number of points when not set
};

using ContentFileTexts = std::map<std::string, std::string>;
using ContentFileBytes = std::map<std::string, std::vector<uint8_t>>;

// A level's whole content set: the shared class files of COMMON/, the level's own class files,
// its paths and its objects. Every category gets a shared file (possibly without classes).
struct ContentSetBuilder {
    std::string levelPath = "LEVEL/LEVEL.3DG";
    std::string levelName = "Test level";
    std::optional<std::string> levelId = std::string("1");
    std::optional<std::string> mapFileName; // "3dg-filename"; the file name of levelPath when not set
    std::optional<int32_t> objectCount;     // "object-count"; the number of objects when not set
    std::vector<TextNode> objectFileHeader; // extra top-level statements of the object file

    std::map<std::string, ContentClassFileSpec> commonClassFiles; // by category
    std::map<std::string, ContentClassFileSpec> levelClassFiles;  // by category; replace COMMON's
    std::vector<ContentObjectSpec> objects;
    std::vector<ContentPathSpec> paths;

    ContentClassSpec& addClass(const std::string& category, std::string name, std::string derivedFrom = {});
    ContentClassSpec& addLevelClass(const std::string& category, std::string name, std::string derivedFrom = {});
    ContentObjectSpec& addObject(std::string className, float x, float y, std::string behaviour = {});
    ContentPathSpec& addPath(int32_t id, std::vector<ContentPosition> points);

    std::string levelFolder() const;
    std::string basePath() const; // levelPath without its extension
    std::string classFileText(const ContentClassFileSpec& file) const;
    std::string pathFileText() const;
    std::string objectFileText() const;
    // Every file by resource path: COMMON/<category>.3DC, <folder><category>.3DC, .3DP, .3DO.
    ContentFileTexts texts() const;
    ContentFileBytes files() const;
    ContentFileReader reader() const;
};

// A level of few bytes whose loading copies many: one THING class of `classStatements` statements
// (its Name, a "note" whose value is `valueBytes` bytes, then one-value fillers) placed
// `placements` times. Every placement copies the whole class.
ContentSetBuilder repeatedClassContent(size_t classStatements, size_t valueBytes, size_t placements);

ContentFileBytes contentFileBytes(const ContentFileTexts& texts);
// A reader over a copy of the files; unknown paths read as absent.
ContentFileReader contentReaderOver(ContentFileBytes files);
ContentFileReader contentReaderOver(const ContentFileTexts& texts);

} // namespace kavel
