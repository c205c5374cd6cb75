#pragma once

// Replaces the global operator new and delete of the one program that includes this header (a
// test or benchmark program of one source file) to count the heap it holds, as the allocator
// spends it: each block is charged the size a general-purpose allocator hands out for it (the
// request and its header, rounded up to 16 bytes with a 32-byte minimum; large blocks are whole
// pages), not the bytes asked for. The same charge is made under the sanitizers, whose allocator
// spends differently, so figures compare between builds. Memory that C code takes with malloc
// (zlib's state) is not counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kavel::heap_counting {

inline std::atomic<uint64_t> liveBytes{0};
inline std::atomic<uint64_t> peakBytes{0};

// Bytes a block of this request costs the allocator.
constexpr uint64_t blockBytes(size_t size) {
    constexpr uint64_t kMappedFrom = 128u * 1024u;
    const uint64_t withHeader = static_cast<uint64_t>(size) + 8u;
    if (withHeader >= kMappedFrom) {
        return (withHeader + 8u + 4095u) & ~uint64_t{4095u};
    }
    const uint64_t rounded = (withHeader + 15u) & ~uint64_t{15u};
    return rounded < 32u ? 32u : rounded;
}

inline uint64_t live() {
    return liveBytes.load(std::memory_order_relaxed);
}

// Starts a new peak from what is held now and returns it.
inline uint64_t restartPeak() {
    const uint64_t now = live();
    peakBytes.store(now, std::memory_order_relaxed);
    return now;
}

inline uint64_t peak() {
    return peakBytes.load(std::memory_order_relaxed);
}

// The block keeps its charge in front of the caller's bytes, so that delete can take it back.
inline constexpr size_t kHeader = alignof(std::max_align_t);

inline void* allocate(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const uint64_t charge = blockBytes(size);
    *static_cast<uint64_t*>(block) = charge;
    const uint64_t now = liveBytes.fetch_add(charge, std::memory_order_relaxed) + charge;
    uint64_t highest = peakBytes.load(std::memory_order_relaxed);
    while (now > highest && !peakBytes.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + kHeader;
}

inline void release(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* block = static_cast<char*>(p) - kHeader;
    liveBytes.fetch_sub(*static_cast<uint64_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace kavel::heap_counting

void* operator new(size_t size) {
    return kavel::heap_counting::allocate(size);
}
void* operator new[](size_t size) {
    return kavel::heap_counting::allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return kavel::heap_counting::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    kavel::heap_counting::release(p);
}
void operator delete[](void* p) noexcept {
    kavel::heap_counting::release(p);
}
void operator delete(void* p, size_t) noexcept {
    kavel::heap_counting::release(p);
}
void operator delete[](void* p, size_t) noexcept {
    kavel::heap_counting::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    kavel::heap_counting::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    kavel::heap_counting::release(p);
}
