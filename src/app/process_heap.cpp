#include "app/process_heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kavel {

#if defined(__GLIBC__)

namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;
// Virtual space only: pages are backed when first touched.
constexpr size_t kHeapReserveBytes = size_t{256} << 20;
// The C library's ceiling for the mapping threshold: larger blocks are still mapped one by one.
constexpr size_t kLargestHeapBlockBytes = size_t{32} << 20;

} // namespace

void prepareProcessHeap() {
    // Blocks up to 32 MiB come from the heap rather than from a mapping of their own, and freed
    // memory stays with the heap, so a buffer freed between two loads is refilled without faults.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlockBytes)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapReserveBytes * 4)) == 0 ||
        mallopt(M_TOP_PAD, static_cast<int>(kHeapReserveBytes)) == 0) {
        return;
    }
    // One block larger than the heap's free top makes it grow by the whole pad, and the growth is
    // what gets huge pages. A sanitizer's allocator never moves the break: nothing is advised.
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    void* probe = std::malloc(kHugePageBytes);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(probe);
    if (probe == nullptr || before == static_cast<uintptr_t>(-1) || after <= before) {
        return;
    }
    const uintptr_t first = (before + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    if (after > first) {
        madvise(reinterpret_cast<void*>(first), after - first, MADV_HUGEPAGE);
    }
}

#else

void prepareProcessHeap() {}

#endif

} // namespace kavel
