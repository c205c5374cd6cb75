/*
 * Parses a text of statements into a tree of nodes and implements the copy-on-write list that
 * holds those nodes. parseTextDocument cuts the whole input into tokens first, then walks them
 * with one cursor, recursing for each bracketed block, and hands over the tree once the end token
 * is reached without an error. Tokens are offsets into the input, so the input must stay in place
 * until parsing ends. The list is a wide tree of reference-counted nodes in which lists can share
 * subtrees; a writer makes its path private from the root down before changing it. Inserting or
 * erasing in the middle rebuilds the list instead.
 */
#include "content/text_format.h"

#include <algorithm>
#include <array>
#include <new>
#include <ostream>
#include <string_view>
#include <utility>

namespace kavel {

namespace {

// Line breaks are tokens because they end statements; blanks and comments leave no token.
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
    // NUL is listed so that it ends a word and reaches the tokenizer's own check. Bytes from 0x80
    // up stay word bytes, so UTF-8 text passes through unchanged.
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
    // Index of the next unread token. The closing kEnd token is never stepped over, which keeps
    // this inside the vector.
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
                // The end token is added after the loop, outside this check, so the vector holds
                // at most kTextMaxTokens + 1 entries.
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
            // Stops before the line break, which the next round turns into a token; a comment
            // therefore still ends its statement and the line count stays right.
            case '#':
                while (pos < size && input[pos] != '\r' && input[pos] != '\n') {
                    ++pos;
                }
                break;
            // CR LF is one break, and so is a CR alone. The token carries the number of the line
            // it ends, as the count goes up afterwards.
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
            // There are no escapes: the next double quote closes the value. Blanks, brackets,
            // commas and # are plain text in between.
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
                // The token spans both quotes, so wordText can recognise the form and strip them;
                // "" becomes a two-byte token with empty text.
                addToken(kWord, start, scan + 1, line);
                pos = scan + 1;
                break;
            }
            default: {
                if (c == '\0') {
                    return fail(line, "NUL in input");
                }
                const size_t start = pos;
                // Every byte that is not a word byte was handled above, so this loop takes at
                // least one byte and the outer loop cannot stall.
                while (pos < size && kWordBytes[input[pos]]) {
                    ++pos;
                }
                addToken(kWord, start, pos, line);
                break;
            }
            }
        }
        // A zero-width end token lets the parser look at the next token without testing for the
        // end of the vector.
        addToken(kEnd, size, size, line);
        return true;
    }

    const Token& peek() const { return tokens[current]; }

    // The view points into the input and copies nothing.
    std::string_view bytesBetween(uint64_t start, uint64_t end) const {
        return {reinterpret_cast<const char*>(input.data()) + start, static_cast<size_t>(end - start)};
    }

    // A bare word never starts with a double quote, so the first byte tells the two forms apart.
    std::string_view wordText(const Token& token) const {
        // Valid for kWord tokens alone: the end token starts one past the last input byte, so
        // reading its first byte would be out of bounds.
        if (input[token.start] == '"') {
            return bytesBetween(token.start + 1, token.end - 1);
        }
        return bytesBetween(token.start, token.end);
    }

    // A string a statement keeps, no longer than a save can store; fails at `line` otherwise.
    bool fits(std::string_view text, uint64_t line) {
        return text.size() <= kTextMaxStringBytes || fail(line, "string exceeds 1 MiB limit");
    }

    // Reads the comma-separated values after "=" into node.
    bool parseValues(TextNode& node) {
        while (true) {
            if (peek().kind != kWord) {
                return fail(peek().line, "expected assignment value");
            }
            const uint64_t line = peek().line;
            std::string value(wordText(peek()));
            ++current;
            // Adjacent words stay one value with the blanks between them as written.
            while (peek().kind == kWord) {
                // Two neighbouring word tokens have at most blanks between them, since a break or
                // a sign would be a token of its own. The bytes from the end of one to the start
                // of the other are thus exactly the spacing: red  "big cat" gives red  big cat,
                // without the quotes.
                const Token& previous = tokens[current - 1];
                const Token& next = tokens[current];
                value += bytesBetween(previous.end, next.start);
                value += wordText(next);
                ++current;
            }
            // The limit applies to the joined value, as several short words can add up to one that
            // is too long.
            if (!fits(value, line)) {
                return false;
            }
            node.values.push_back(std::move(value));
            if (peek().kind != kComma) {
                break;
            }
            ++current;
        }
        // A "]" may follow directly, so a block can close on the line of its last assignment. The
        // token is left for parseList, which needs it to end the list.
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
            // References to tokens stay valid throughout, because the vector is not changed once
            // parsing has begun.
            const Token& head = peek();
            switch (head.kind) {
            case kEnd:
                if (depth == 0) {
                    return true;
                }
                return fail(head.line, "missing closing ]");
            // The inner call consumes the "]" of its own block; the caller then goes on with the
            // next statement, which may stand on the same line.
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

            // Checked on the view, before the name is copied into the node.
            if (!fits(wordText(head), head.line)) {
                return false;
            }
            TextNode node;
            node.kind = TextNode::kBare;
            node.name = wordText(head);
            node.source = sharedSource;
            node.line = head.line;
            ++current;
            while (peek().kind == kWord) {
                if (!fits(wordText(peek()), peek().line)) {
                    return false;
                }
                node.words.emplace_back(wordText(peek()));
                ++current;
            }

            const Token& next = peek();
            switch (next.kind) {
            // The "[" has to be on the line of the statement's name. After a break the statement
            // is already stored as bare, and a "[" at the start of the next one is rejected.
            case kOpen:
                // The top level is depth 0 and a block's contents are one deeper, so kTextMaxDepth
                // blocks may be nested and the next one fails.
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
                // Words are counted as tokens: a b = c fails, while "a b" = c is accepted as one
                // quoted name.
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

// On failure out keeps its former contents and error holds the message; on success error is
// emptied. The nodes are built in a local list so that a half-parsed tree never reaches out.
bool parseTextDocument(std::span<const uint8_t> input, const std::string& source, ContentDocument& out,
                       std::string& error) {
    Parser parser{input, source, error, {}, 0, SharedString(source)};
    // Has to come before tokenize, which narrows offsets to 32 bits.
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

namespace {

// Must match the allocation in newNode: a 16-byte header, then one pointer per slot.
size_t nodeBytes(size_t slots) {
    return 16 + slots * sizeof(void*);
}

} // namespace

// Header and slots are one block, so a node cannot grow in place; ownNode replaces it by a larger
// one. Inner nodes have kWidth slots, while a leaf that is the root may have fewer.
TextNodeList::Node* TextNodeList::newNode(uint32_t capacity) {
    static_assert(sizeof(Node) == 16);
    void* raw = ::operator new(sizeof(Node) + capacity * sizeof(void*));
    Node* node = new (raw) Node;
    node->capacity = capacity;
    // An empty handle and an empty child are both a null pointer.
    for (uint32_t i = 0; i < capacity; ++i) {
        new (&node->items()[i]) Handle();
    }
    return node;
}

// Drops one reference, and frees the node if it was the last. The shift says what the slots hold:
// handles at 0, child nodes above that. Null is accepted because unfilled child slots are null.
void TextNodeList::releaseNode(Node* node, uint32_t shift) noexcept {
    if (node == nullptr || node->count.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    for (uint32_t i = 0; i < node->capacity; ++i) {
        if (shift == 0) {
            node->items()[i].~Handle();
        } else {
            // A parent holds one reference to each child however many lists share the parent, so
            // children are released when the parent dies and not before.
            releaseNode(node->kids()[i], shift - kBits);
        }
    }
    node->~Node();
    ::operator delete(node);
}

// Leaves node private to the caller with at least the given number of slots. A count of 1 proves
// this only if the nodes above are private too, so callers must work from the root down.
void TextNodeList::ownNode(Node*& node, uint32_t shift, uint32_t capacity) {
    const bool alone = node->count.load(std::memory_order_acquire) == 1;
    if (alone && node->capacity >= capacity) {
        return;
    }
    Node* copy = newNode(std::max(capacity, node->capacity));
    for (uint32_t i = 0; i < node->capacity; ++i) {
        if (shift == 0) {
            copy->items()[i] = alone ? std::move(node->items()[i]) : node->items()[i];
        } else {
            // A sole owner moves its children out and leaves null behind; otherwise releaseNode
            // below would drop references that the copy now holds. A shared node keeps its
            // children, and the copy takes a reference of its own to each.
            copy->kids()[i] = alone ? std::exchange(node->kids()[i], nullptr) : node->kids()[i];
            if (!alone) {
                retainNode(copy->kids()[i]);
            }
        }
    }
    releaseNode(node, shift);
    node = copy;
}

// Requires i < size_, since child slots on the way are not tested for null. Each level picks its
// slot from kBits of the index, highest bits first.
TextNodeList::Handle& TextNodeList::mutableHandle(size_t i) {
    Node** slot = &root_;
    for (uint32_t shift = shift_; shift > 0; shift -= kBits) {
        ownNode(*slot, shift, static_cast<uint32_t>(kWidth));
        slot = &(*slot)->kids()[(i >> shift) & kMask];
    }
    // Asks for the capacity the leaf already has, so it is copied if shared but not enlarged.
    ownNode(*slot, 0, (*slot)->capacity);
    return (*slot)->items()[i & kMask];
}

void TextNodeList::pushHandle(Handle node) {
    const size_t i = size_;
    if (root_ == nullptr) {
        root_ = newNode(1);
        shift_ = 0;
    } else if (i == (kWidth << shift_)) {
        // The tree is full, so it gains a level. The old root becomes child 0 and its reference
        // moves along with it, so its count stays the same.
        Node* top = newNode(static_cast<uint32_t>(kWidth));
        top->kids()[0] = root_;
        root_ = top;
        shift_ += kBits;
    }
    Node** slot = &root_;
    for (uint32_t shift = shift_; shift > 0; shift -= kBits) {
        ownNode(*slot, shift, static_cast<uint32_t>(kWidth));
        Node*& child = (*slot)->kids()[(i >> shift) & kMask];
        // The index is the first in a new subtree. Leaves made here get full width at once;
        // doubling concerns a leaf that is the root.
        if (child == nullptr) {
            child = newNode(static_cast<uint32_t>(kWidth));
        }
        slot = &child;
    }
    // A list's only leaf grows by doubling, so that short lists (most blocks' children) stay small.
    const size_t at = i & kMask;
    // Starting from one slot, the second push gives max(2, 2) = 2 slots and the third max(3, 4) =
    // 4, up to kWidth.
    const size_t capacity = (*slot)->capacity;
    ownNode(*slot, 0, static_cast<uint32_t>(at < capacity ? capacity : std::min(kWidth, std::max(at + 1, capacity * 2))));
    (*slot)->items()[at] = std::move(node);
    ++size_;
}

// The list must not be empty, or size_ - 1 wraps around. Other lists sharing the leaf keep the
// item, as mutableHandle copies the path first. Emptied leaves and levels stay for later pushes
// until the last item goes.
void TextNodeList::pop_back() {
    mutableHandle(size_ - 1) = nullptr;
    if (--size_ == 0) {
        clear();
    }
}

size_t TextNodeList::capacity() const noexcept {
    if (root_ == nullptr) {
        return 0;
    }
    // A deeper tree reports its size rounded up to whole leaves: with a kMask of 7, a size of 9
    // would give 16.
    return shift_ == 0 ? root_->capacity : (size_ + kMask) & ~kMask;
}

void TextNodeList::reserve(size_t capacity) {
    // Also stops a request for 0 on an empty list, so no root without slots is made. Deeper trees
    // get their nodes as pushes reach them.
    if (capacity <= size_ || shift_ != 0) {
        return;
    }
    const uint32_t slots = static_cast<uint32_t>(std::min(capacity, kWidth));
    if (root_ == nullptr) {
        root_ = newNode(slots);
    } else {
        ownNode(root_, 0, slots);
    }
}

std::vector<TextNodeList::Handle> TextNodeList::copyHandles(size_t first, size_t last) const {
    std::vector<Handle> handles;
    handles.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        handles.push_back(handle(i));
    }
    return handles;
}

// The new tree is complete before the swap, so an allocation failure leaves the list as it was.
// The old tree's reference goes when fresh is destroyed.
void TextNodeList::rebuild(std::vector<Handle>&& handles) {
    TextNodeList fresh;
    fresh.reserve(handles.size());
    for (Handle& node : handles) {
        fresh.pushHandle(std::move(node));
    }
    swap(fresh);
}

// Appending pushes onto the present tree; inserting elsewhere costs time in proportion to the
// whole list. The result points at the first added item.
TextNodeList::iterator TextNodeList::insertHandles(size_t at, std::vector<Handle> added) {
    if (at == size_) {
        for (Handle& node : added) {
            pushHandle(std::move(node));
        }
        return iterator(this, at);
    }
    std::vector<Handle> handles = copyHandles(0, at);
    handles.reserve(size_ + added.size());
    for (Handle& node : added) {
        handles.push_back(std::move(node));
    }
    for (size_t i = at; i < size_; ++i) {
        handles.push_back(handle(i));
    }
    rebuild(std::move(handles));
    return iterator(this, at);
}

// Erasing [2, 4) from six items keeps 0, 1, 4 and 5 and returns index 2, now the old item 4. An
// empty range leaves the tree alone.
TextNodeList::iterator TextNodeList::erase(const_iterator first, const_iterator last) {
    const size_t from = first.index();
    const size_t to = last.index();
    if (from != to) {
        std::vector<Handle> handles = copyHandles(0, from);
        handles.reserve(size_ - (to - from));
        for (size_t i = to; i < size_; ++i) {
            handles.push_back(handle(i));
        }
        rebuild(std::move(handles));
    }
    return iterator(this, from);
}

void TextNodeList::resize(size_t count) {
    if (count < size_) {
        rebuild(copyHandles(0, count));
        return;
    }
    reserve(count);
    while (size_ < count) {
        // Made anew in each round, so the added items do not share one node.
        pushHandle(Handle::make());
    }
}

size_t TextNodeList::dropEmptyHandles() {
    std::vector<Handle> kept;
    size_t dropped = 0;
    for (size_t i = 0; i < size_; ++i) {
        if (handle(i) == nullptr) {
            // The items before the first empty handle are copied only once one is found, so a list
            // without any allocates nothing. For A, null, B, null, kept starts as A, gains B, and
            // the result is 2.
            if (dropped++ == 0) {
                kept = copyHandles(0, i);
            }
        } else if (dropped != 0) {
            kept.push_back(handle(i));
        }
    }
    if (dropped != 0) {
        rebuild(std::move(kept));
    }
    return dropped;
}

// Estimates what a write at i, or a push when i equals size_, would allocate, without changing the
// tree. It follows the same path as mutableHandle and pushHandle and has to be kept in step with
// them.
size_t TextNodeList::editBytes(size_t i) const noexcept {
    if (root_ == nullptr) {
        return nodeBytes(1);
    }
    // With a single leaf, shift_ is 0 and the push adds two nodes, a root and a leaf; one level
    // more makes it three.
    if (i >= size_ && i == (kWidth << shift_)) {
        // A new root above a new path.
        return nodeBytes(kWidth) * (shift_ / kBits + 2);
    }
    size_t bytes = 0;
    bool shared = false;
    const Node* node = root_;
    for (uint32_t shift = shift_;; shift -= kBits) {
        // Copying a shared node shares its children, so everything below it is copied too.
        shared = shared || node->count.load(std::memory_order_relaxed) > 1;
        if (shift == 0) {
            // Growth is counted at full kWidth although pushHandle only doubles the leaf, so the
            // estimate may be too high here.
            const size_t grown = i >= size_ && (i & kMask) >= node->capacity ? kWidth : 0;
            if (shared || grown != 0) {
                bytes += nodeBytes(std::max<size_t>(node->capacity, grown));
            }
            return bytes;
        }
        if (shared) {
            bytes += nodeBytes(kWidth);
        }
        const Node* child = node->kids()[(i >> shift) & kMask];
        if (child == nullptr) {
            // Everything below an absent child must be created: one leaf when shift equals kBits,
            // one more node for each level above that.
            return bytes + nodeBytes(kWidth) * (shift / kBits);
        }
        node = child;
    }
}

std::ostream& operator<<(std::ostream& out, const SharedString& text) {
    return out << text.str();
}

// Prints {"a", "b"}, or {} when empty. Quotes inside an item are not escaped.
std::ostream& operator<<(std::ostream& out, const SmallStrings& items) {
    out << '{';
    for (size_t i = 0; i < items.size(); ++i) {
        out << (i == 0 ? "\"" : ", \"") << items[i] << '"';
    }
    return out << '}';
}

} // namespace kavel
