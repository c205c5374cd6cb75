#pragma once

// Loading of one level's content: the eleven class files (level folder first, then COMMON/),
// the level's path file (.3DP) and its object file (.3DO).

#include "content/content_file_reader.h"
#include "content/content_model.h"
#include "content/property_readers.h"
#include "content/text_format.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

inline constexpr std::string_view kContentVersion = "1.3";
inline constexpr std::string_view kSharedContentFolder = "COMMON/";
inline constexpr std::string_view kClassFileExtension = ".3DC";
inline constexpr std::string_view kPathFileExtension = ".3DP";
inline constexpr std::string_view kObjectFileExtension = ".3DO";

// Load order; also the order of SceneContent::classDocuments and of class indexes.
inline constexpr std::string_view kClassCategories[] = {
    "DIFFICULTY", "THING", "FX", "AMMO", "WEAPON", "RESOURCE", "ITEM", "OBJECT", "SPECIFIC", "DECOR", "COMMON-DECOR"};
inline constexpr size_t kClassCategoryCount = std::size(kClassCategories);

// What one load may allocate for class and object property lists: statement handles, lists and
// the statements copied where a class or placement changes them. Sharing makes every legal level
// cost a small multiple of its bytes; an input whose loading would cost a product of its sizes
// (a long class list copied by thousands of placements) ends with "content property lists exceed
// N bytes" before it allocates more than this.
inline constexpr size_t kContentLoadBaseBytes = 64u * 1024u * 1024u;
inline constexpr size_t kContentLoadBytesPerInputByte = 8;

// On success replaces out and clears error; on failure leaves out untouched and sets error to one
// line ("source:line: message" where the fault has a place).
bool loadSceneContent(const ContentFileReader& reader, const std::string& levelPath, SceneContent& out,
                      std::string& error);

// Reads, parses and version-checks one file; throws std::runtime_error on any failure.
ContentDocument loadContentFile(const ContentFileReader& reader, const std::string& path);

// Throws "<source>: expected content version 1.3" unless the first statement is the bare "1.3".
void requireContentVersion(const ContentDocument& document);

// On success replaces out and clears error; on failure leaves out untouched.
bool buildContentClasses(const std::vector<ContentDocument>& documents, std::vector<ContentClass>& out,
                         std::string& error);

// Merges one statement into a property list (assignments and the energy/shield/weight/thrust
// blocks refine what is there, override directives remove, everything else appends). Throws on a
// malformed "type" or "add".
void mergeProperty(TextNodeList& list, const TextNode& node);

// Blocks that merge child by child with an earlier block of the same name.
bool isMergedBlock(const TextNode& node);

} // namespace kavel
