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
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavel {

inline constexpr size_t kTextMaxInputBytes = 16u * 1024u * 1024u;
inline constexpr size_t kTextMaxTokens = 1000000;
inline constexpr int kTextMaxDepth = 64;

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
// block from the block it refines) copies handles, not statements. It behaves as a vector of
// values: reading goes through const access, and mutable access to an element (a non-const
// iterator, operator[], front, back) first makes that element this list's own, copying it when
// another list still holds it. So a list reached through a shared holder must only be read.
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

    template <bool Const>
    class Iterator {
    public:
        using Base = std::conditional_t<Const, std::vector<Handle>::const_iterator, std::vector<Handle>::iterator>;
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = TextNode;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const TextNode&, TextNode&>;
        using pointer = std::conditional_t<Const, const TextNode*, TextNode*>;

        Iterator() = default;
        explicit Iterator(Base base) : base_(base) {}
        template <bool Other, class = std::enable_if_t<Const && !Other>>
        Iterator(const Iterator<Other>& other) : base_(other.base()) {}

        reference operator*() const;
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++() { ++base_; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++base_; return old; }
        Iterator& operator--() { --base_; return *this; }
        Iterator operator--(int) { Iterator old = *this; --base_; return old; }
        Iterator& operator+=(difference_type n) { base_ += n; return *this; }
        Iterator& operator-=(difference_type n) { base_ -= n; return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        template <bool Other>
        difference_type operator-(const Iterator<Other>& other) const { return base_ - other.base(); }
        template <bool Other>
        bool operator==(const Iterator<Other>& other) const { return base_ == other.base(); }
        template <bool Other>
        auto operator<=>(const Iterator<Other>& other) const { return base_ <=> other.base(); }
        const Base& base() const { return base_; }

    private:
        Base base_{};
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
    TextNodeList(const TextNodeList&) = default;
    TextNodeList(TextNodeList&&) noexcept = default;
    TextNodeList& operator=(const TextNodeList&) = default;
    TextNodeList& operator=(TextNodeList&&) noexcept = default;
    TextNodeList& operator=(std::initializer_list<TextNode> nodes);

    // A copy of the statements as plain values, for code written against a vector of them.
    operator std::vector<TextNode>() const;

    size_t size() const noexcept { return nodes_.size(); }
    bool empty() const noexcept { return nodes_.empty(); }
    size_t capacity() const noexcept { return nodes_.capacity(); }
    void reserve(size_t capacity) { nodes_.reserve(capacity); }
    void shrink_to_fit() { nodes_.shrink_to_fit(); }
    void clear() noexcept { nodes_.clear(); }

    const_iterator begin() const noexcept { return const_iterator(nodes_.begin()); }
    const_iterator end() const noexcept { return const_iterator(nodes_.end()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    iterator begin() noexcept { return iterator(nodes_.begin()); }
    iterator end() noexcept { return iterator(nodes_.end()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }

    const TextNode& operator[](size_t i) const noexcept { return *nodes_[i]; }
    TextNode& operator[](size_t i) { return own(nodes_[i]); }
    const TextNode& at(size_t i) const { return *nodes_.at(i); }
    TextNode& at(size_t i) { return own(nodes_.at(i)); }
    const TextNode& front() const noexcept { return *nodes_.front(); }
    TextNode& front() { return own(nodes_.front()); }
    const TextNode& back() const noexcept { return *nodes_.back(); }
    TextNode& back() { return own(nodes_.back()); }

    void push_back(const TextNode& node);
    void push_back(TextNode&& node);
    template <class... Args>
    TextNode& emplace_back(Args&&... args);
    void pop_back() { nodes_.pop_back(); }
    iterator insert(const_iterator at, const TextNode& node);
    iterator insert(const_iterator at, TextNode&& node);
    template <class It>
    iterator insert(const_iterator at, It first, It last);
    iterator erase(const_iterator at) { return iterator(nodes_.erase(at.base())); }
    iterator erase(const_iterator first, const_iterator last) {
        return iterator(nodes_.erase(first.base(), last.base()));
    }
    void resize(size_t count);
    template <class It>
    void assign(It first, It last);
    // Removes every statement for which pred (taking const TextNode&) holds; returns how many.
    template <class Pred>
    size_t eraseIf(Pred pred);

    // The handles themselves: sharing a statement with another list costs one reference.
    const Handle& handle(size_t i) const noexcept { return nodes_[i]; }
    void pushHandle(Handle node) { nodes_.push_back(std::move(node)); }
    void setHandle(size_t i, Handle node) { nodes_[i] = std::move(node); }
    const std::vector<Handle>& handles() const noexcept { return nodes_; }
    std::vector<Handle>& handles() noexcept { return nodes_; }

    // Makes the statement behind a handle the caller's own, copying it when shared.
    static TextNode& own(Handle& node);

private:
    std::vector<Handle> nodes_;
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
};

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
        return **base_;
    } else {
        return TextNodeList::own(*base_);
    }
}

inline TextNodeList::TextNodeList(std::initializer_list<TextNode> nodes) {
    assign(nodes.begin(), nodes.end());
}

inline TextNodeList::TextNodeList(const std::vector<TextNode>& nodes) {
    assign(nodes.begin(), nodes.end());
}

inline TextNodeList::TextNodeList(std::vector<TextNode>&& nodes) {
    nodes_.reserve(nodes.size());
    for (TextNode& node : nodes) {
        nodes_.push_back(Handle::make(std::move(node)));
    }
}

inline TextNodeList::operator std::vector<TextNode>() const {
    std::vector<TextNode> nodes;
    nodes.reserve(nodes_.size());
    for (const Handle& node : nodes_) {
        nodes.push_back(*node);
    }
    return nodes;
}

inline TextNodeList& TextNodeList::operator=(std::initializer_list<TextNode> nodes) {
    TextNodeList copy(nodes);
    *this = std::move(copy);
    return *this;
}

inline void TextNodeList::push_back(const TextNode& node) {
    nodes_.push_back(Handle::make(node));
}

inline void TextNodeList::push_back(TextNode&& node) {
    nodes_.push_back(Handle::make(std::move(node)));
}

template <class... Args>
TextNode& TextNodeList::emplace_back(Args&&... args) {
    return *nodes_.emplace_back(Handle::make(std::forward<Args>(args)...));
}

inline TextNodeList::iterator TextNodeList::insert(const_iterator at, const TextNode& node) {
    return iterator(nodes_.insert(at.base(), Handle::make(node)));
}

inline TextNodeList::iterator TextNodeList::insert(const_iterator at, TextNode&& node) {
    return iterator(nodes_.insert(at.base(), Handle::make(std::move(node))));
}

template <class It>
TextNodeList::iterator TextNodeList::insert(const_iterator at, It first, It last) {
    if constexpr (std::is_same_v<It, const_iterator> || std::is_same_v<It, iterator>) {
        // Statements of another list are shared, not copied.
        return iterator(nodes_.insert(at.base(), first.base(), last.base()));
    }
    std::vector<Handle> added;
    for (; first != last; ++first) {
        added.push_back(Handle::make(*first));
    }
    return iterator(nodes_.insert(at.base(), added.begin(), added.end()));
}

inline void TextNodeList::resize(size_t count) {
    if (count <= nodes_.size()) {
        nodes_.resize(count);
        return;
    }
    nodes_.reserve(count);
    while (nodes_.size() < count) {
        nodes_.push_back(Handle::make());
    }
}

template <class It>
void TextNodeList::assign(It first, It last) {
    if constexpr (std::is_same_v<It, const_iterator> || std::is_same_v<It, iterator>) {
        nodes_.assign(first.base(), last.base());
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
    nodes_ = std::move(nodes);
}

template <class Pred>
size_t TextNodeList::eraseIf(Pred pred) {
    return static_cast<size_t>(
        std::erase_if(nodes_, [&pred](const Handle& node) { return static_cast<bool>(pred(std::as_const(*node))); }));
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
