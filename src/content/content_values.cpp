/*
 * Turns parsed text statements into typed values: integers, floats, flags, positions, animation
 * references, behaviour lists and cleaned relative paths. The readers that take a list look a key
 * up with findLastNode, flatten the statement through scalarValue where they need one string, then
 * parse that text strictly, with no default for malformed input. Faults found in a statement go
 * through raiseAt, which throws with the source and line. parseBehaviours instead returns false
 * with a message, which readBehaviours turns into such a throw. The one state kept between calls
 * is a table of keyword hashes, filled on first use.
 */
#include "content/content_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kavel {

namespace {

// Independent of the locale: bytes outside A to Z, including those of UTF-8 sequences, pass
// through unchanged.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isBehaviourBlank(char c) {
    return c == ' ' || c == '\t';
}

// These are indexes into kBehaviourKeywords and kNotFirstMessages, so the tables and these numbers
// must change together. The movement indexes 1 to 4 are also stored in the behaviour bits.
constexpr size_t kPlayerKeyword = 0;
constexpr size_t kFirstMovementKeyword = 1;
constexpr size_t kLastMovementKeyword = 4;
constexpr size_t kSeekerKeyword = 5;
constexpr size_t kTrackerKeyword = 6;

// The message given when keyword k (0 to 4) follows another keyword.
constexpr const char* kNotFirstMessages[] = {
    "PLAYER behaviour must be specified alone", "RANDOM behaviour must be specified first",
    "FIXED behaviour must be specified first", "PATROL behaviour must be specified first",
    "STRAIGHT behaviour must be specified first"};

} // namespace

// Never returns normally. requireNode dereferences a pointer right after its null check and
// scalarValue ends on this call, so both rely on the throw.
void raiseAt(const TextNode& node, const std::string& message) {
    throw std::runtime_error(node.source + ":" + std::to_string(node.line) + ": " + message);
}

// Only the node's name is folded, so lowerName must already be lower case; a capital in it can
// never match.
bool nodeNameIs(const TextNode& node, std::string_view lowerName) {
    if (node.name.size() != lowerName.size()) {
        return false;
    }
    for (size_t i = 0; i < lowerName.size(); ++i) {
        if (lowerAscii(node.name[i]) != lowerName[i]) {
            return false;
        }
    }
    return true;
}

// The error is placed at context, normally the enclosing statement, because a missing node has no
// line of its own.
const TextNode& requireNode(const TextNodeList& list, std::string_view name, const TextNode& context) {
    const TextNode* node = findLastNode(list, name);
    if (node == nullptr) {
        raiseAt(context, "missing " + std::string(name));
    }
    return *node;
}

std::string joinWords(std::span<const std::string> words) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i != 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

// Accepts two spellings of one value: an assignment, whose values are joined by single spaces, and
// a block holding exactly one bare child, whose name and words are joined the same way. An
// assignment without values gives an empty string, which callers must handle; every other shape
// throws.
std::string scalarValue(const TextNode& node) {
    if (node.kind == TextNode::kAssignment) {
        return joinWords(node.values);
    }
    if (node.kind == TextNode::kBlock && node.children.size() == 1 && node.children[0].kind == TextNode::kBare) {
        const TextNode& child = node.children[0];
        if (child.words.empty()) {
            return child.name;
        }
        return child.name + " " + joinWords(child.words);
    }
    raiseAt(node, "expected scalar value for " + node.name);
}

std::string lowerCopy(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = lowerAscii(c);
    }
    return lowered;
}

// Removes one semicolon at most: "5;;" becomes "5;", which the number readers then reject.
std::string stripTrailingSemicolon(std::string_view text) {
    if (!text.empty() && text.back() == ';') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Takes decimal digits with an optional leading minus; a plus sign, blanks or a fraction throw.
// The limit depends on the sign, so "-2147483648" is accepted and "2147483648" is not.
int32_t readContentInt(const TextNode& node) {
    const std::string text = stripTrailingSemicolon(scalarValue(node));
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        pos = 1;
    }
    // Accumulate the magnitude in 64 bits and stop as soon as it leaves the 32-bit range.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    // False for an empty text or a lone "-", which would otherwise pass as zero because the loop
    // never runs.
    bool valid = pos < text.size();
    for (; valid && pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            valid = false;
        }
    }
    if (!valid) {
        raiseAt(node, "invalid integer: " + text);
    }
    // The negation happens in 64 bits, since 2147483648 does not fit in int32_t until it is
    // negative.
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The text comes separately because one statement can hold several numbers; node only places the
// error.
float readContentFloat(const std::string& text, const TextNode& node) {
    const std::string stripped = stripTrailingSemicolon(text);
    float value = 0.0f;
    const char* first = stripped.data();
    const char* last = first + stripped.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // Comparing ptr with last rejects trailing characters such as "1.5x". The isfinite test is
    // needed because from_chars also accepts "inf" and "nan".
    if (stripped.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        raiseAt(node, "invalid finite number: " + stripped);
    }
    return value;
}

// A missing key leaves value untouched, so an optional that starts empty stays "not given" rather
// than false.
void readContentBool(const TextNodeList& list, std::string_view key, std::optional<bool>& value) {
    const TextNode* node = findLastNode(list, key);
    if (node == nullptr) {
        return;
    }
    const std::string text = lowerCopy(stripTrailingSemicolon(scalarValue(*node)));
    if (text == "1" || text == "true" || text == "yes") {
        value = true;
    } else if (text == "0" || text == "false" || text == "no") {
        value = false;
    } else {
        raiseAt(*node, "invalid boolean for " + node->name);
    }
}

ContentFlags readContentFlags(const TextNodeList& list) {
    ContentFlags flags;
    readContentBool(list, "invisible", flags.invisible);
    readContentBool(list, "is-detail", flags.isDetail);
    readContentBool(list, "in-ground", flags.inGround);
    readContentBool(list, "over-water", flags.overWater);
    readContentBool(list, "z-shadow", flags.zShadow);
    readContentBool(list, "managed", flags.managed);
    readContentBool(list, "use-inertia", flags.useInertia);
    return flags;
}

ContentPosition readPosition(const TextNode& node) {
    const std::string* coordinates[2] = {nullptr, nullptr};
    size_t count = 0;
    for (const std::string& value : node.values) {
        // Only a comma standing as its own word is skipped: the values "10", ",", "20" give x = 10
        // and y = 20.
        if (value == ",") {
            continue;
        }
        if (count < 2) {
            coordinates[count] = &value;
        }
        // Counts past two without storing, so that a third coordinate is refused rather than
        // dropped.
        ++count;
    }
    if (count != 2) {
        raiseAt(node, "expected two coordinates");
    }
    ContentPosition position;
    position.x = readContentFloat(*coordinates[0], node);
    position.y = readContentFloat(*coordinates[1], node);
    return position;
}

// An absent, empty or "none" name leaves the path empty, but the sequence index is still read and
// checked.
GafSequenceRef readGafRef(const TextNodeList& list, std::string_view nameKey, std::string_view indexKey) {
    GafSequenceRef ref;
    if (const TextNode* nameNode = findLastNode(list, nameKey)) {
        const std::string value = scalarValue(*nameNode);
        // The file is found under the DATA folder beside the file that named it.
        if (!value.empty() && lowerCopy(value) != "none") {
            // The folder comes from the statement's own source, not from the file being loaded
            // now, so a statement carried over from another file keeps pointing beside its origin.
            // With source "LEVEL1/THING.3DC" and value "ship.gaf" the path is
            // "LEVEL1/DATA/ship.gaf".
            ref.path = normalizeContentPath(contentFolderOf(nameNode->source) + "DATA/" + value);
            // The folder makes the path longer than its name: a save keeps it whole.
            if (ref.path.size() > kTextMaxStringBytes) {
                raiseAt(*nameNode, "string exceeds 1 MiB limit");
            }
        }
    }
    if (const TextNode* indexNode = findLastNode(list, indexKey)) {
        ref.sequence = readContentInt(*indexNode);
        if (ref.sequence < 0) {
            raiseAt(*indexNode, "ANM sequence index cannot be negative");
        }
    }
    return ref;
}

// Keeps just the words, in the order written; the bits are dropped. No "behaviour" statement gives
// an empty list.
std::vector<std::string> readBehaviours(const TextNodeList& list) {
    const TextNode* node = findLastNode(list, "behaviour");
    if (node == nullptr) {
        return {};
    }
    BehaviourSet set;
    std::string error;
    if (!parseBehaviours(scalarValue(*node), set, error)) {
        raiseAt(*node, error);
    }
    return std::move(set.words);
}

// Rotates left by four bits and XORs in each lowered byte, so case does not matter. For "AB":
// 0x61, then 0x610 ^ 0x62 = 0x672. An empty token hashes to 0.
uint32_t behaviourHash(std::string_view token) {
    uint32_t hash = 0;
    for (const char c : token) {
        // Going through signed char sign-extends bytes from 0x80 up (0xE9 becomes 0xFFFFFFE9)
        // whether or not plain char is signed, so hashes agree across platforms.
        const auto widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(lowerAscii(c))));
        hash = ((hash << 4) | (hash >> 28)) ^ widened;
    }
    return hash;
}

// Reads up to the first NUL and applies the ordering rules keyword by keyword. "PATROL SEEKER
// GUARDIAN" passes, while "PATROL GUARDIAN" fails for want of a pursuit word. Text without tokens
// succeeds with no words.
bool parseBehaviours(std::string_view text, BehaviourSet& out, std::string& error) {
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    static const auto keywordHashes = [] {
        std::array<uint32_t, std::size(kBehaviourKeywords)> hashes{};
        for (size_t k = 0; k < hashes.size(); ++k) {
            hashes[k] = behaviourHash(kBehaviourKeywords[k]);
        }
        return hashes;
    }();

    BehaviourSet result;
    bool movementGiven = false;
    bool pursuitGiven = false;
    bool guardianGiven = false;
    const auto fail = [&error](const char* message) {
        error = message;
        return false;
    };

    size_t pos = 0;
    while (true) {
        while (pos < text.size() && isBehaviourBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        size_t end = pos;
        while (end < text.size() && !isBehaviourBlank(text[end]) && text[end] != '=') {
            ++end;
        }
        const std::string_view token = text.substr(pos, end - pos);
        // An "=" where a token should start is an empty token of its own.
        pos = (end == pos) ? end + 1 : end;

        const uint32_t hash = behaviourHash(token);
        size_t k = 0;
        while (k < keywordHashes.size() && keywordHashes[k] != hash) {
            ++k;
        }
        if (k == keywordHashes.size()) {
            return fail("Unexpected behaviour type");
        }
        const std::string_view keyword = kBehaviourKeywords[k];
        // Another word with the keyword's hash counts as the keyword and is stored as the keyword.
        result.words.emplace_back(namesEqualIgnoringCase(token, keyword) ? token : keyword);

        // Setting pursuitGiven but not movementGiven makes every later keyword fail: movement
        // words and a second PLAYER on non-zero bits, SEEKER and TRACKER on pursuitGiven, GUARDIAN
        // on the missing movement.
        if (k == kPlayerKeyword) {
            if (result.bits != 0) {
                return fail(kNotFirstMessages[k]);
            }
            result.bits = 3;
            movementGiven = false;
            pursuitGiven = true;
        } else if (k >= kFirstMovementKeyword && k <= kLastMovementKeyword) {
            if (result.bits != 0) {
                return fail(kNotFirstMessages[k]);
            }
            // Movement indexes start at 1, so the bits become non-zero and double as the mark that
            // a first keyword was seen.
            result.bits = static_cast<int32_t>(k) << kBehaviourMovementShift;
            movementGiven = true;
            pursuitGiven = false;
        } else if (k == kSeekerKeyword || k == kTrackerKeyword) {
            if (pursuitGiven) {
                return fail("Multiple use of SEEKER/TRACKER/Player");
            }
            if (!movementGiven) {
                return fail("SEEKER/TRACKER cannot be specified first");
            }
            pursuitGiven = true;
            // Stores 1 for SEEKER and 2 for TRACKER, leaving the movement part as it was.
            result.bits = (result.bits & ~kBehaviourPursuitMask) | static_cast<int32_t>(k - 4);
        } else {
            // Any index above kTrackerKeyword lands here, so a keyword added at the end of the
            // table would be treated as GUARDIAN.
            if (guardianGiven) {
                return fail("Multiple use of GUARDIAN");
            }
            if (!movementGiven || !pursuitGiven) {
                return fail("GUARDIAN must be specified in third place");
            }
            guardianGiven = true;
            result.bits |= kBehaviourGuardianBit;
        }
    }
    // Assigned only once the whole text has parsed, so a failure leaves out as the caller had it.
    out = std::move(result);
    error.clear();
    return true;
}

// Resolves "." and ".." purely as text and drops empty segments: "LEVEL1/../COMMON//a.gaf" becomes
// "COMMON/a.gaf". The result can be empty, as for "." or "a/..".
std::string normalizeContentPath(const std::string& path) {
    std::string unified = path;
    for (char& c : unified) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Tested after backslashes are unified, so a leading "\" is refused like "/". The colon test
    // covers drive letters.
    if (unified.empty() || unified[0] == '/' || unified.find(':') != std::string::npos) {
        throw std::runtime_error("expected relative content path: " + path);
    }
    std::vector<std::string_view> segments;
    // The segments are views into unified, which must not change until they have been joined.
    const std::string_view view(unified);
    size_t start = 0;
    while (start <= view.size()) {
        size_t slash = view.find('/', start);
        if (slash == std::string_view::npos) {
            slash = view.size();
        }
        const std::string_view segment = view.substr(start, slash - start);
        start = slash + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            // Checked at each step, so "a/../../b" throws at its second ".." even though more
            // segments follow.
            if (segments.empty()) {
                throw std::runtime_error("content path escapes data root: " + path);
            }
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string normalized;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i != 0) {
            normalized += '/';
        }
        normalized += segments[i];
    }
    return normalized;
}

// Keeps the trailing slash so that callers can append directly; a bare file name gives an empty
// folder.
std::string contentFolderOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string folder(path.substr(0, slash + 1));
    for (char& c : folder) {
        if (c == '\\') {
            c = '/';
        }
    }
    return folder;
}

} // namespace kavel
