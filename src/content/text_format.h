#pragma once

// The text definition format of the class, path, object and level text files.

#include <algorithm>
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

struct TextNode {
    static constexpr int32_t kAssignment = 0;
    static constexpr int32_t kBlock = 1;
    static constexpr int32_t kBare = 2;

    int32_t kind = kBare;
    std::string name;
    SmallStrings words;
    SmallStrings values;
    std::vector<TextNode> children;
    SharedString source;
    uint64_t line = 0;
};

// One parsed file: the resource path it was read under and its top-level statements.
struct ContentDocument {
    std::string source;
    std::vector<TextNode> nodes;
};

// On success replaces out and empties error. On failure leaves out untouched and sets error to
// "source:line: message".
bool parseTextDocument(std::span<const uint8_t> input, const std::string& source, ContentDocument& out,
                       std::string& error);

} // namespace kavel
