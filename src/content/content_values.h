#pragma once

// Strict readers of content values. Unlike the lenient property readers they never substitute a
// default for a malformed value: they throw std::runtime_error "source:line: message" (raiseAt),
// which the content loader turns into its error text. Defaults exist only for absent statements.

#include "content/content_model.h"
#include "content/property_readers.h"
#include "content/text_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

// Pursuit in bits 0-1, movement in bits 2-4, Guardian in bit 5.
inline constexpr int32_t kBehaviourPursuitMask = 0x3;
inline constexpr int32_t kBehaviourMovementShift = 2;
inline constexpr int32_t kBehaviourGuardianBit = 0x20;

struct BehaviourSet {
    int32_t bits = 0;
    std::vector<std::string> words;
};

// The keywords in table order; the index is the keyword's number in the rules.
inline constexpr std::string_view kBehaviourKeywords[] = {"Player",   "Random", "Fixed",   "Patrol",
                                                          "Straight", "Seeker", "Tracker", "Guardian"};

[[noreturn]] void raiseAt(const TextNode& node, const std::string& message);
// lowerName is lower case.
bool nodeNameIs(const TextNode& node, std::string_view lowerName);
// The last statement of that name; throws "missing <name>" at context when there is none.
const TextNode& requireNode(const TextNodeList& list, std::string_view name, const TextNode& context);
std::string scalarValue(const TextNode& node);
std::string joinWords(std::span<const std::string> words);
int32_t readContentInt(const TextNode& node);
float readContentFloat(const std::string& text, const TextNode& node);
// Leaves value unchanged when the key is absent.
void readContentBool(const TextNodeList& list, std::string_view key, std::optional<bool>& value);
ContentFlags readContentFlags(const TextNodeList& list);
ContentPosition readPosition(const TextNode& node);
GafSequenceRef readGafRef(const TextNodeList& list, std::string_view nameKey, std::string_view indexKey);
std::vector<std::string> readBehaviours(const TextNodeList& list);

// The keyword hash: per byte, ASCII-lowered and sign-extended, rotate left by 4 then exclusive or.
uint32_t behaviourHash(std::string_view token);
// Writes out only on success; on failure error holds the bare message.
bool parseBehaviours(std::string_view text, BehaviourSet& out, std::string& error);

// Forward slashes, no empty, "." or ".." segments; throws (without a place) for an absolute path,
// a drive or a path that climbs out of the data root.
std::string normalizeContentPath(const std::string& path);
// The prefix up to and including the last slash (backslashes count as slashes), or "".
std::string contentFolderOf(std::string_view path);
std::string lowerCopy(std::string_view text);
std::string stripTrailingSemicolon(std::string_view text);

} // namespace kavel
