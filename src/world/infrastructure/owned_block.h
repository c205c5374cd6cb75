#pragma once

// The sole owner of one heap block that is copied with its owner: a copy holds a new block copied
// from the source's, null stays null, and a copy assignment builds the new block before it frees
// the old one.

#include <cstddef>
#include <memory>
#include <utility>

namespace kavel {

template <class T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    OwnedBlock(std::nullptr_t) {}
    OwnedBlock(std::unique_ptr<T> block) noexcept : block_(std::move(block)) {}
    OwnedBlock(const OwnedBlock& other) : block_(copyOf(other)) {}
    OwnedBlock(OwnedBlock&&) noexcept = default;
    OwnedBlock& operator=(const OwnedBlock& other) {
        if (this != &other) {
            block_ = copyOf(other);
        }
        return *this;
    }
    OwnedBlock& operator=(OwnedBlock&&) noexcept = default;
    OwnedBlock& operator=(std::unique_ptr<T> block) noexcept {
        block_ = std::move(block);
        return *this;
    }
    OwnedBlock& operator=(std::nullptr_t) noexcept {
        block_.reset();
        return *this;
    }
    ~OwnedBlock() = default;

    // Replaces the block with a new one built from the arguments.
    template <class... Args>
    T& emplace(Args&&... args) {
        block_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *block_;
    }
    void reset() noexcept { block_.reset(); }

    T* get() const noexcept { return block_.get(); }
    T& operator*() const noexcept { return *block_; }
    T* operator->() const noexcept { return block_.get(); }
    explicit operator bool() const noexcept { return block_ != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return block_ == nullptr; }
    // Equal when both are null or both blocks are equal: the block's value, not its address.
    bool operator==(const OwnedBlock& other) const {
        return block_ == nullptr || other.block_ == nullptr ? block_ == other.block_ : *block_ == *other.block_;
    }

private:
    static std::unique_ptr<T> copyOf(const OwnedBlock& other) {
        return other.block_ ? std::make_unique<T>(*other.block_) : nullptr;
    }

    std::unique_ptr<T> block_;
};

} // namespace kavel
