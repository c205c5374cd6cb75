#pragma once

// The text definition format of the class, path, object and level text files.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavel {

inline constexpr size_t kTextMaxInputBytes = 16u * 1024u * 1024u;
inline constexpr size_t kTextMaxTokens = 1000000;
inline constexpr int kTextMaxDepth = 64;
// The longest name, word or value a statement keeps, in bytes. A save stores each as one string and
// refuses a longer one (its string limit is this constant), so a file holding one fails to load
// rather than load into a game that could never be saved.
inline constexpr size_t kTextMaxStringBytes = 1048576;

// An immutable string shared by reference: the resource path a node was read from, the same for
// every node of a file, so copies of nodes share it instead of copying the text. Never changes
// once made, so a copy never aliases mutable state. The empty string holds no block.
class SharedString {
public:
    SharedString() noexcept = default;
    SharedString(const std::string& text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(text)) {}
    SharedString(std::string&& text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedString(const char* text) : SharedString(std::string(text)) {}
    explicit SharedString(std::string_view text) : SharedString(std::string(text)) {}
    explicit SharedString(std::shared_ptr<const std::string> text) noexcept : text_(std::move(text)) {
        if (text_ != nullptr && text_->empty()) {
            text_.reset();
        }
    }

    const std::string& str() const noexcept { return text_ != nullptr ? *text_ : empty_; }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    bool empty() const noexcept { return text_ == nullptr; }
    size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    // The shared block itself, null for the empty string.
    const std::shared_ptr<const std::string>& shared() const noexcept { return text_; }

    friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedString& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedString& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedString& a, const char* b) noexcept { return a.str() == b; }
    friend auto operator<=>(const SharedString& a, const SharedString& b) noexcept { return a.str() <=> b.str(); }

    friend std::string operator+(const SharedString& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const SharedString& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const SharedString& a, char b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SharedString& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const SharedString& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const SharedString& b) { return std::move(a) + b.str(); }
    friend std::string& operator+=(std::string& a, const SharedString& b) { return a += b.str(); }

private:
    static inline const std::string empty_;
    std::shared_ptr<const std::string> text_;
};

std::ostream& operator<<(std::ostream& out, const SharedString& text);

// A list of strings that keeps up to one element in place: most statements have one word or one
// value, which then needs no block of its own. Longer lists live in a vector. Contiguous, so it
// reads as a std::span<const std::string>.
class SmallStrings {
public:
    using value_type = std::string;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::string&;
    using const_reference = const std::string&;
    using pointer = std::string*;
    using const_pointer = const std::string*;
    using iterator = std::string*;
    using const_iterator = const std::string*;

    SmallStrings() noexcept : one_() {}
    SmallStrings(std::initializer_list<std::string> items) : SmallStrings() { assign(items.begin(), items.end()); }
    explicit SmallStrings(const std::vector<std::string>& items) : SmallStrings() { assign(items.begin(), items.end()); }
    SmallStrings(const SmallStrings& other) : SmallStrings() { assign(other.begin(), other.end()); }
    SmallStrings(SmallStrings&& other) noexcept : SmallStrings() { take(std::move(other)); }
    ~SmallStrings() { destroy(); }

    SmallStrings& operator=(const SmallStrings& other) {
        if (this != &other) {
            SmallStrings copy(other);
            destroy();
            new (&one_) std::string();
            take(std::move(copy));
        }
        return *this;
    }
    SmallStrings& operator=(SmallStrings&& other) noexcept {
        if (this != &other) {
            destroy();
            new (&one_) std::string();
            take(std::move(other));
        }
        return *this;
    }
    SmallStrings& operator=(std::initializer_list<std::string> items) {
        clear();
        assign(items.begin(), items.end());
        return *this;
    }
    SmallStrings& operator=(const std::vector<std::string>& items) {
        clear();
        assign(items.begin(), items.end());
        return *this;
    }

    size_t size() const noexcept { return heap_ ? many_.size() : count_; }
    bool empty() const noexcept { return size() == 0; }
    std::string* data() noexcept { return heap_ ? many_.data() : &one_; }
    const std::string* data() const noexcept { return heap_ ? many_.data() : &one_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    std::string& operator[](size_t i) noexcept { return data()[i]; }
    const std::string& operator[](size_t i) const noexcept { return data()[i]; }
    std::string& front() noexcept { return data()[0]; }
    const std::string& front() const noexcept { return data()[0]; }
    std::string& back() noexcept { return data()[size() - 1]; }
    const std::string& back() const noexcept { return data()[size() - 1]; }
    operator std::span<const std::string>() const noexcept { return {data(), size()}; }
    std::vector<std::string> toVector() const { return {begin(), end()}; }

    // Empties the list; a list that grew into a vector keeps its capacity.
    void clear() noexcept {
        if (heap_) {
            many_.clear();
        } else {
            one_.clear();
            count_ = 0;
        }
    }
    void reserve(size_t capacity) {
        if (capacity > 1) {
            spill(capacity);
        }
    }
    void push_back(const std::string& item) { emplace_back(item); }
    void push_back(std::string&& item) { emplace_back(std::move(item)); }
    template <class... Args>
    std::string& emplace_back(Args&&... args) {
        if (!heap_) {
            if (count_ == 0) {
                // Filled in place: no temporary string for the common one-argument forms.
                if constexpr (sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, std::string> && ...)) {
                    one_ = (std::forward<Args>(args), ...);
                } else if constexpr (sizeof...(Args) == 1 &&
                                     (std::is_convertible_v<Args&&, std::string_view> && ...)) {
                    one_.assign(std::string_view(std::forward<Args>(args)...));
                } else {
                    one_ = std::string(std::forward<Args>(args)...);
                }
                count_ = 1;
                return one_;
            }
            // Made before the spill moves the first element, which the arguments may name.
            std::string item(std::forward<Args>(args)...);
            spill(2);
            return many_.emplace_back(std::move(item));
        }
        return many_.emplace_back(std::forward<Args>(args)...);
    }

    friend bool operator==(const SmallStrings& a, const SmallStrings& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallStrings& a, const std::vector<std::string>& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    template <class It>
    void assign(It first, It last) {
        reserve(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first) {
            emplace_back(*first);
        }
    }
    // Moves the elements into a vector of at least that capacity.
    void spill(size_t capacity) {
        if (heap_) {
            many_.reserve(capacity);
            return;
        }
        std::vector<std::string> grown;
        grown.reserve(capacity);
        if (count_ == 1) {
            grown.push_back(std::move(one_));
        }
        one_.~basic_string();
        new (&many_) std::vector<std::string>(std::move(grown));
        heap_ = true;
    }
    // Leaves other empty and in place.
    void take(SmallStrings&& other) noexcept {
        if (other.heap_) {
            one_.~basic_string();
            new (&many_) std::vector<std::string>(std::move(other.many_));
            heap_ = true;
            other.many_.~vector();
            new (&other.one_) std::string();
            other.heap_ = false;
            other.count_ = 0;
        } else {
            one_ = std::move(other.one_);
            count_ = other.count_;
            other.one_.clear();
            other.count_ = 0;
        }
    }
    void destroy() noexcept {
        if (heap_) {
            many_.~vector();
        } else {
            one_.~basic_string();
        }
        heap_ = false;
        count_ = 0;
    }

    union {
        std::string one_;
        std::vector<std::string> many_;
    };
    uint32_t count_ = 0; // elements held in place, 0 or 1
    bool heap_ = false;
};

std::ostream& operator<<(std::ostream& out, const SmallStrings& items);

struct TextNode;

// A counted reference to one statement: eight bytes, so that a list that shares its statements
// costs one pointer per statement. The count is atomic, as lists shared with a saved copy of
// the content are read on the save's thread.
class TextNodeHandle {
public:
    TextNodeHandle() noexcept = default;
    TextNodeHandle(std::nullptr_t) noexcept {}
    TextNodeHandle(const TextNodeHandle& other) noexcept : block_(other.block_) { retain(); }
    TextNodeHandle(TextNodeHandle&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    ~TextNodeHandle() { release(); }
    TextNodeHandle& operator=(const TextNodeHandle& other) noexcept {
        TextNodeHandle copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    TextNodeHandle& operator=(TextNodeHandle&& other) noexcept {
        TextNodeHandle moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }

    template <class... Args>
    static TextNodeHandle make(Args&&... args);

    // The number of handles to the statement; acquire, so that a holder that finds itself alone
    // sees every write made before the other handles were released.
    long use_count() const noexcept;
    TextNode& operator*() const noexcept;
    TextNode* operator->() const noexcept { return &**this; }
    TextNode* get() const noexcept { return block_ != nullptr ? &**this : nullptr; }
    explicit operator bool() const noexcept { return block_ != nullptr; }
    friend bool operator==(const TextNodeHandle& a, const TextNodeHandle& b) noexcept { return a.block_ == b.block_; }
    friend bool operator==(const TextNodeHandle& a, std::nullptr_t) noexcept { return a.block_ == nullptr; }

private:
    struct Block;
    void retain() const noexcept;
    void release() noexcept;

    Block* block_ = nullptr;
};

// A list of statements that holds each statement through a shared, reference-counted handle, so
// that copying a list (a derived class's list from its base's, an object's from its class's, a
// block from the block it refines) shares statements instead of copying them. The handles sit in
// a tree of 32-slot nodes that lists share as well: a copy of a list costs one reference, and
// changing one element or appending one copies only the nodes on that element's path that
// another list still holds (a few hundred bytes), never the whole list. So a class's placements
// and a chain of derived classes cost what they change, not what they inherit.
// It behaves as a vector of values: reading goes through const access, and mutable access to an
// element (a non-const iterator, operator[], front, back) first makes that element this list's
// own, copying it when another list still holds it. So a list reached through a shared holder
// must only be read.
class TextNodeList {
public:
    using Handle = TextNodeHandle;
    using value_type = TextNode;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = TextNode&;
    using const_reference = const TextNode&;
    using pointer = TextNode*;
    using const_pointer = const TextNode*;

    // A position in a list; reading through a non-const one makes the element the list's own.
    template <bool Const>
    class Iterator {
    public:
        using List = std::conditional_t<Const, const TextNodeList, TextNodeList>;
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = TextNode;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const TextNode&, TextNode&>;
        using pointer = std::conditional_t<Const, const TextNode*, TextNode*>;

        Iterator() = default;
        Iterator(List* list, size_t index) : list_(list), index_(index) {}
        template <bool Other, class = std::enable_if_t<Const && !Other>>
        Iterator(const Iterator<Other>& other) : list_(other.list()), index_(other.index()) {}

        reference operator*() const;
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++() { ++index_; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++index_; return old; }
        Iterator& operator--() { --index_; return *this; }
        Iterator operator--(int) { Iterator old = *this; --index_; return old; }
        Iterator& operator+=(difference_type n) { index_ += static_cast<size_t>(n); return *this; }
        Iterator& operator-=(difference_type n) { index_ -= static_cast<size_t>(n); return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        template <bool Other>
        difference_type operator-(const Iterator<Other>& other) const {
            return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index());
        }
        template <bool Other>
        bool operator==(const Iterator<Other>& other) const { return index_ == other.index(); }
        template <bool Other>
        auto operator<=>(const Iterator<Other>& other) const { return index_ <=> other.index(); }
        List* list() const { return list_; }
        size_t index() const { return index_; }

    private:
        List* list_ = nullptr;
        size_t index_ = 0;
    };

    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    TextNodeList() noexcept = default;
    explicit TextNodeList(size_t count) { resize(count); }
    TextNodeList(std::initializer_list<TextNode> nodes);
    TextNodeList(const std::vector<TextNode>& nodes);
    TextNodeList(std::vector<TextNode>&& nodes);
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    TextNodeList(It first, It last) { assign(first, last); }
    TextNodeList(const TextNodeList& other) noexcept : root_(other.root_), size_(other.size_), shift_(other.shift_) {
        retainNode(root_);
    }
    TextNodeList(TextNodeList&& other) noexcept
        : root_(std::exchange(other.root_, nullptr)), size_(std::exchange(other.size_, 0)),
          shift_(std::exchange(other.shift_, 0)) {}
    ~TextNodeList() { releaseNode(root_, shift_); }
    TextNodeList& operator=(const TextNodeList& other) noexcept {
        TextNodeList copy(other);
        swap(copy);
        return *this;
    }
    TextNodeList& operator=(TextNodeList&& other) noexcept {
        TextNodeList moved(std::move(other));
        swap(moved);
        return *this;
    }
    TextNodeList& operator=(std::initializer_list<TextNode> nodes);

    // A copy of the statements as plain values, for code written against a vector of them.
    operator std::vector<TextNode>() const;

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The statements compared as values, wherever they are held.
    friend bool operator==(const TextNodeList& a, const TextNodeList& b);
    // Elements the list holds room for without allocating.
    size_t capacity() const noexcept;
    void reserve(size_t capacity);
    void shrink_to_fit() {}
    void clear() noexcept {
        releaseNode(root_, shift_);
        root_ = nullptr;
        size_ = 0;
        shift_ = 0;
    }
    void swap(TextNodeList& other) noexcept {
        std::swap(root_, other.root_);
        std::swap(size_, other.size_);
        std::swap(shift_, other.shift_);
    }

    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size_); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    iterator begin() noexcept { return iterator(this, 0); }
    iterator end() noexcept { return iterator(this, size_); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }

    const TextNode& operator[](size_t i) const noexcept { return *handle(i); }
    TextNode& operator[](size_t i) { return own(mutableHandle(i)); }
    const TextNode& at(size_t i) const { return *handle(checked(i)); }
    TextNode& at(size_t i) { return own(mutableHandle(checked(i))); }
    const TextNode& front() const noexcept { return *handle(0); }
    TextNode& front() { return own(mutableHandle(0)); }
    const TextNode& back() const noexcept { return *handle(size_ - 1); }
    TextNode& back() { return own(mutableHandle(size_ - 1)); }

    void push_back(const TextNode& node) { pushHandle(Handle::make(node)); }
    void push_back(TextNode&& node) { pushHandle(Handle::make(std::move(node))); }
    template <class... Args>
    TextNode& emplace_back(Args&&... args);
    void pop_back();
    iterator insert(const_iterator at, const TextNode& node) { return insertHandles(at.index(), {Handle::make(node)}); }
    iterator insert(const_iterator at, TextNode&& node) {
        return insertHandles(at.index(), {Handle::make(std::move(node))});
    }
    template <class It>
    iterator insert(const_iterator at, It first, It last);
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last);
    void resize(size_t count);
    template <class It>
    void assign(It first, It last);
    // Removes every statement for which pred (taking const TextNode&) holds; returns how many.
    template <class Pred>
    size_t eraseIf(Pred pred);

    // The handles themselves: sharing a statement with another list costs one reference.
    const Handle& handle(size_t i) const noexcept;
    void pushHandle(Handle node);
    void setHandle(size_t i, Handle node) { mutableHandle(i) = std::move(node); }
    // The handle at i in nodes of this list's own, copying the shared ones on its path.
    Handle& mutableHandle(size_t i);
    // Removes the empty handles (left by setHandle(i, nullptr)); returns how many.
    size_t dropEmptyHandles();
    // The bytes of nodes that changing the element at i (or appending, at size()) would copy or
    // add: what an edit costs before it is made.
    size_t editBytes(size_t i) const noexcept;

    // The allocations of a list of `count` statements made by reserve(count) and that many
    // appends: `blocks` node blocks of `blockBytes` each (one short leaf, or full nodes of 32
    // slots on every level), so that a reader can charge them before it builds the list.
    struct NodeBlocks {
        size_t blocks = 0;
        size_t blockBytes = 0;
    };
    static constexpr NodeBlocks nodeBlocksFor(size_t count) noexcept {
        constexpr size_t header = 16; // the node's count and capacity
        if (count == 0) {
            return {};
        }
        if (count <= kWidth) {
            return {1, header + count * sizeof(void*)};
        }
        size_t blocks = 0;
        for (size_t level = (count + kMask) >> kBits;; level = (level + kMask) >> kBits) {
            blocks += level;
            if (level == 1) {
                break;
            }
        }
        return {blocks, header + kWidth * sizeof(void*)};
    }

    // The node a list shares with its copies: equal for two lists only while both hold the same
    // statements, since an edit of a shared node copies it first. Null for an empty list.
    const void* identity() const noexcept { return root_; }

    // Makes the statement behind a handle the caller's own, copying it when shared.
    static TextNode& own(Handle& node);

private:
    struct Node;
    static constexpr uint32_t kBits = 5;
    static constexpr size_t kWidth = size_t{1} << kBits;
    static constexpr size_t kMask = kWidth - 1;

    size_t checked(size_t i) const {
        if (i >= size_) {
            throw std::out_of_range("TextNodeList::at");
        }
        return i;
    }
    static void retainNode(Node* node) noexcept;
    static void releaseNode(Node* node, uint32_t shift) noexcept;
    static Node* newNode(uint32_t capacity);
    // Makes `node` (of the given level) held by this list alone, at least `capacity` slots wide.
    static void ownNode(Node*& node, uint32_t shift, uint32_t capacity);
    std::vector<Handle> copyHandles(size_t first, size_t last) const;
    void rebuild(std::vector<Handle>&& handles);
    iterator insertHandles(size_t at, std::vector<Handle> added);

    Node* root_ = nullptr;
    uint32_t size_ = 0;
    uint32_t shift_ = 0; // bits of the index above the leaves: 0 when the root is a leaf
};

struct TextNode {
    static constexpr int32_t kAssignment = 0;
    static constexpr int32_t kBlock = 1;
    static constexpr int32_t kBare = 2;

    int32_t kind = kBare;
    std::string name;
    SmallStrings words;
    SmallStrings values;
    TextNodeList children;
    SharedString source;
    uint64_t line = 0;
    bool operator==(const TextNode&) const = default;
};

inline bool operator==(const TextNodeList& a, const TextNodeList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

struct TextNodeHandle::Block {
    std::atomic<long> count{1};
    TextNode node;
};

template <class... Args>
TextNodeHandle TextNodeHandle::make(Args&&... args) {
    TextNodeHandle handle;
    handle.block_ = new Block{1, TextNode(std::forward<Args>(args)...)};
    return handle;
}

inline long TextNodeHandle::use_count() const noexcept {
    return block_ != nullptr ? block_->count.load(std::memory_order_acquire) : 0;
}

inline TextNode& TextNodeHandle::operator*() const noexcept {
    return block_->node;
}

inline void TextNodeHandle::retain() const noexcept {
    if (block_ != nullptr) {
        block_->count.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void TextNodeHandle::release() noexcept {
    if (block_ != nullptr && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete block_;
    }
    block_ = nullptr;
}

// One node of a list's tree: a leaf's slots are handles, an inner node's slots its children.
// Slots past the list's end are empty. Shared between lists; changed only by a sole holder.
struct TextNodeList::Node {
    std::atomic<long> count{1};
    uint32_t capacity = 0;

    TextNodeHandle* items() noexcept { return reinterpret_cast<TextNodeHandle*>(this + 1); }
    const TextNodeHandle* items() const noexcept { return reinterpret_cast<const TextNodeHandle*>(this + 1); }
    Node** kids() noexcept { return reinterpret_cast<Node**>(this + 1); }
    Node* const* kids() const noexcept { return reinterpret_cast<Node* const*>(this + 1); }
};
static_assert(sizeof(TextNodeHandle) == sizeof(void*) && alignof(TextNodeHandle) == alignof(void*));

inline const TextNodeHandle& TextNodeList::handle(size_t i) const noexcept {
    const Node* node = root_;
    for (uint32_t shift = shift_; shift > 0; shift -= kBits) {
        node = node->kids()[(i >> shift) & kMask];
    }
    return node->items()[i & kMask];
}

inline void TextNodeList::retainNode(Node* node) noexcept {
    if (node != nullptr) {
        node->count.fetch_add(1, std::memory_order_relaxed);
    }
}

inline TextNode& TextNodeList::own(Handle& node) {
    if (node.use_count() == 1) {
        return *node;
    }
    node = Handle::make(*node);
    return *node;
}

template <bool Const>
typename TextNodeList::Iterator<Const>::reference TextNodeList::Iterator<Const>::operator*() const {
    if constexpr (Const) {
        return *list_->handle(index_);
    } else {
        return TextNodeList::own(list_->mutableHandle(index_));
    }
}

inline TextNodeList::TextNodeList(std::initializer_list<TextNode> nodes) {
    assign(nodes.begin(), nodes.end());
}

inline TextNodeList::TextNodeList(const std::vector<TextNode>& nodes) {
    assign(nodes.begin(), nodes.end());
}

inline TextNodeList::TextNodeList(std::vector<TextNode>&& nodes) {
    reserve(nodes.size());
    for (TextNode& node : nodes) {
        pushHandle(Handle::make(std::move(node)));
    }
}

inline TextNodeList::operator std::vector<TextNode>() const {
    std::vector<TextNode> nodes;
    nodes.reserve(size_);
    for (const TextNode& node : *this) {
        nodes.push_back(node);
    }
    return nodes;
}

inline TextNodeList& TextNodeList::operator=(std::initializer_list<TextNode> nodes) {
    TextNodeList copy(nodes);
    swap(copy);
    return *this;
}

template <class... Args>
TextNode& TextNodeList::emplace_back(Args&&... args) {
    pushHandle(Handle::make(std::forward<Args>(args)...));
    return *handle(size_ - 1);
}

template <class It>
TextNodeList::iterator TextNodeList::insert(const_iterator at, It first, It last) {
    std::vector<Handle> added;
    if constexpr (std::is_same_v<It, const_iterator> || std::is_same_v<It, iterator>) {
        // Statements of another list are shared, not copied.
        added = first.list()->copyHandles(first.index(), last.index());
    } else {
        for (; first != last; ++first) {
            added.push_back(Handle::make(*first));
        }
    }
    return insertHandles(at.index(), std::move(added));
}

template <class It>
void TextNodeList::assign(It first, It last) {
    if constexpr (std::is_same_v<It, const_iterator> || std::is_same_v<It, iterator>) {
        if (first.index() == 0 && last.index() == first.list()->size()) {
            *this = *first.list();
            return;
        }
        rebuild(first.list()->copyHandles(first.index(), last.index()));
        return;
    }
    std::vector<Handle> nodes;
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<It>::iterator_category>) {
        nodes.reserve(static_cast<size_t>(std::distance(first, last)));
    }
    for (; first != last; ++first) {
        nodes.push_back(Handle::make(*first));
    }
    rebuild(std::move(nodes));
}

template <class Pred>
size_t TextNodeList::eraseIf(Pred pred) {
    std::vector<Handle> kept;
    size_t removed = 0;
    for (size_t i = 0; i < size_; ++i) {
        if (static_cast<bool>(pred(std::as_const(*handle(i))))) {
            if (removed++ == 0) {
                kept = copyHandles(0, i);
            }
        } else if (removed != 0) {
            kept.push_back(handle(i));
        }
    }
    if (removed != 0) {
        rebuild(std::move(kept));
    }
    return removed;
}

// One parsed file: the resource path it was read under and its top-level statements.
struct ContentDocument {
    std::string source;
    TextNodeList nodes;
};

// On success replaces out and empties error. On failure leaves out untouched and sets error to
// "source:line: message".
bool parseTextDocument(std::span<const uint8_t> input, const std::string& source, ContentDocument& out,
                       std::string& error);

} // namespace kavel
