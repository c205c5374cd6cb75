#pragma once

// Replaces the global operator new and delete of the one benchmark program that includes this
// header to count the bytes requested through them (the allocator's own overhead is not
// included): live, at their peak, and in all. Include it from exactly one source of a program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kavel::requested_heap {

inline std::atomic<size_t> liveBytes{0};
inline std::atomic<size_t> peakBytes{0};
inline std::atomic<size_t> totalBytes{0};

// Each block carries its size in front so that delete can subtract it.
inline constexpr size_t kHeader = alignof(std::max_align_t);

inline void* allocate(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<size_t*>(block) = size;
    const size_t live = liveBytes.fetch_add(size) + size;
    totalBytes.fetch_add(size);
    size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

inline void release(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* block = static_cast<char*>(p) - kHeader;
    liveBytes.fetch_sub(*static_cast<size_t*>(block));
    std::free(block);
}

} // namespace kavel::requested_heap

void* operator new(size_t size) {
    return kavel::requested_heap::allocate(size);
}
void* operator new[](size_t size) {
    return kavel::requested_heap::allocate(size);
}
void operator delete(void* p) noexcept {
    kavel::requested_heap::release(p);
}
void operator delete[](void* p) noexcept {
    kavel::requested_heap::release(p);
}
void operator delete(void* p, size_t) noexcept {
    kavel::requested_heap::release(p);
}
void operator delete[](void* p, size_t) noexcept {
    kavel::requested_heap::release(p);
}
