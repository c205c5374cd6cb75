#include "content/text_format.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>
#include <utility>

namespace kavel {

namespace {

enum TokenKind : uint32_t {
    kWord = 0,
    kOpen = 1,
    kClose = 2,
    kEquals = 3,
    kComma = 4,
    kLineBreak = 5,
    kEnd = 6,
};

// A word's text is not copied into the token: it is the input between start and end, less the
// quotes of a quoted value, and is copied once, straight into the node that keeps it.
// Sixteen bytes: the input is at most 16 MiB, so offsets and line numbers fit in 32 bits.
struct Token {
    uint32_t kind = kEnd;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t line = 1;
};

// Bytes that may appear in a bare word; everything else ends it.
constexpr std::array<bool, 256> makeWordBytes() {
    std::array<bool, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = true;
    }
    for (unsigned char c : {'\0', ' ', '\t', '\n', '\v', '\f', '\r', '"', '#', ',', '=', '[', ']'}) {
        table[c] = false;
    }
    return table;
}

constexpr std::array<bool, 256> kWordBytes = makeWordBytes();

struct Parser {
    std::span<const uint8_t> input;
    const std::string& source;
    std::string& error;
    std::vector<Token> tokens;
    size_t current = 0;
    // Every node of the document shares one copy of its source.
    SharedString sharedSource;

    // Every failure ends here, so each message carries the source and a line.
    bool fail(uint64_t line, const char* message) {
        error = source;
        error += ':';
        error += std::to_string(line);
        error += ": ";
        error += message;
        return false;
    }

    void addToken(uint32_t kind, size_t start, size_t end, uint64_t line) {
        Token& token = tokens.emplace_back();
        token.kind = kind;
        token.start = static_cast<uint32_t>(start);
        token.end = static_cast<uint32_t>(end);
        token.line = static_cast<uint32_t>(line);
    }

    bool tokenize() {
        const size_t size = input.size();
        // Room for the densest text (a token every two bytes) up to the limit, so that the vector
        // never grows: growing would hold the old and the new block at once.
        tokens.reserve(std::min(kTextMaxTokens + 1, size / 2 + 16));
        uint64_t line = 1;
        size_t pos = 0;
        while (pos < size) {
            // Checked before every step, so that trailing blanks after the last allowed token fail too.
            if (tokens.size() >= kTextMaxTokens) {
                return fail(line, "token limit exceeded");
            }
            const uint8_t c = input[pos];
            switch (c) {
            case ' ':
            case '\t':
            case '\v':
            case '\f':
                // The token count does not change while blanks are skipped, so one check covers the run.
                ++pos;
                while (pos < size &&
                       (input[pos] == ' ' || input[pos] == '\t' || input[pos] == '\v' || input[pos] == '\f')) {
                    ++pos;
                }
                break;
            case '#':
                while (pos < size && input[pos] != '\r' && input[pos] != '\n') {
                    ++pos;
                }
                break;
            case '\r': {
                const size_t start = pos;
                ++pos;
                if (pos < size && input[pos] == '\n') {
                    ++pos;
                }
                addToken(kLineBreak, start, pos, line);
                ++line;
                break;
            }
            case '\n':
                addToken(kLineBreak, pos, pos + 1, line);
                ++pos;
                ++line;
                break;
            case '[':
                addToken(kOpen, pos, pos + 1, line);
                ++pos;
                break;
            case ']':
                addToken(kClose, pos, pos + 1, line);
                ++pos;
                break;
            case '=':
                addToken(kEquals, pos, pos + 1, line);
                ++pos;
                break;
            case ',':
                addToken(kComma, pos, pos + 1, line);
                ++pos;
                break;
            case '"': {
                const size_t start = pos;
                const size_t textStart = pos + 1;
                size_t scan = textStart;
                while (true) {
                    if (scan >= size) {
                        return fail(line, "unterminated quoted value");
                    }
                    const uint8_t q = input[scan];
                    if (q == '"') {
                        break;
                    }
                    if (q == '\0') {
                        return fail(line, "NUL in input");
                    }
                    if (q == '\r' || q == '\n') {
                        return fail(line, "newline in quoted value");
                    }
                    ++scan;
                }
                addToken(kWord, start, scan + 1, line);
                pos = scan + 1;
                break;
            }
            default: {
                if (c == '\0') {
                    return fail(line, "NUL in input");
                }
                const size_t start = pos;
                while (pos < size && kWordBytes[input[pos]]) {
                    ++pos;
                }
                addToken(kWord, start, pos, line);
                break;
            }
            }
        }
        addToken(kEnd, size, size, line);
        return true;
    }

    const Token& peek() const { return tokens[current]; }

    std::string_view bytesBetween(uint64_t start, uint64_t end) const {
        return {reinterpret_cast<const char*>(input.data()) + start, static_cast<size_t>(end - start)};
    }

    // A bare word never starts with a double quote, so the first byte tells the two forms apart.
    std::string_view wordText(const Token& token) const {
        if (input[token.start] == '"') {
            return bytesBetween(token.start + 1, token.end - 1);
        }
        return bytesBetween(token.start, token.end);
    }

    // Reads the comma-separated values after "=" into node.
    bool parseValues(TextNode& node) {
        while (true) {
            if (peek().kind != kWord) {
                return fail(peek().line, "expected assignment value");
            }
            std::string value(wordText(peek()));
            ++current;
            // Adjacent words stay one value with the blanks between them as written.
            while (peek().kind == kWord) {
                const Token& previous = tokens[current - 1];
                const Token& next = tokens[current];
                value += bytesBetween(previous.end, next.start);
                value += wordText(next);
                ++current;
            }
            node.values.push_back(std::move(value));
            if (peek().kind != kComma) {
                break;
            }
            ++current;
        }
        const uint32_t kind = peek().kind;
        if (kind != kClose && kind != kLineBreak && kind != kEnd) {
            return fail(peek().line, "unexpected token after assignment value");
        }
        return true;
    }

    // Appends the statements of one list; depth 0 is the top level. Recursion is bounded by the
    // nesting check before each block.
    bool parseList(int depth, TextNodeList& list) {
        while (true) {
            while (peek().kind == kLineBreak) {
                ++current;
            }
            const Token& head = peek();
            switch (head.kind) {
            case kEnd:
                if (depth == 0) {
                    return true;
                }
                return fail(head.line, "missing closing ]");
            case kClose:
                if (depth > 0) {
                    ++current;
                    return true;
                }
                return fail(head.line, "unexpected ]");
            case kOpen:
            case kEquals:
            case kComma:
                return fail(head.line, "expected statement name");
            default:
                break;
            }

            TextNode node;
            node.kind = TextNode::kBare;
            node.name = wordText(head);
            node.source = sharedSource;
            node.line = head.line;
            ++current;
            while (peek().kind == kWord) {
                node.words.emplace_back(wordText(peek()));
                ++current;
            }

            const Token& next = peek();
            switch (next.kind) {
            case kOpen:
                if (depth >= kTextMaxDepth) {
                    return fail(next.line, "block nesting exceeds 64");
                }
                node.kind = TextNode::kBlock;
                ++current;
                if (!parseList(depth + 1, node.children)) {
                    return false;
                }
                list.push_back(std::move(node));
                break;
            case kEquals:
                if (!node.words.empty()) {
                    return fail(node.line, "assignment name must be one word");
                }
                node.kind = TextNode::kAssignment;
                ++current;
                if (!parseValues(node)) {
                    return false;
                }
                list.push_back(std::move(node));
                break;
            case kComma:
                return fail(next.line, "unexpected token after bare statement");
            default:
                // "]", a line break or the end: left for the next round.
                list.push_back(std::move(node));
                break;
            }
        }
    }
};

} // namespace

bool parseTextDocument(std::span<const uint8_t> input, const std::string& source, ContentDocument& out,
                       std::string& error) {
    Parser parser{input, source, error, {}, 0, SharedString(source)};
    if (input.size() > kTextMaxInputBytes) {
        return parser.fail(1, "input exceeds 16 MiB limit");
    }
    if (!parser.tokenize()) {
        return false;
    }
    TextNodeList nodes;
    if (!parser.parseList(0, nodes)) {
        return false;
    }
    out.source = source;
    out.nodes = std::move(nodes);
    error.clear();
    return true;
}

std::ostream& operator<<(std::ostream& out, const SharedString& text) {
    return out << text.str();
}

std::ostream& operator<<(std::ostream& out, const SmallStrings& items) {
    out << '{';
    for (size_t i = 0; i < items.size(); ++i) {
        out << (i == 0 ? "\"" : ", \"") << items[i] << '"';
    }
    return out << '}';
}

} // namespace kavel
