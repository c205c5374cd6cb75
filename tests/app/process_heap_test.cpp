#include "app/process_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kavel {
namespace {

// The flags of the mapping that holds `address`, from /proc/self/smaps; empty when not found.
std::string mappingFlags(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t low = 0;
        uintptr_t high = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &low, &dash, &high) == 3 && dash == '-') {
            inside = address >= low && address < high;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(ProcessHeap, LargeBlocksComeFromAHeapWithHugePages) {
    const auto breakBefore = reinterpret_cast<uintptr_t>(sbrk(0));
    prepareProcessHeap();
    prepareProcessHeap(); // a second call changes nothing that matters
    const auto breakAfter = reinterpret_cast<uintptr_t>(sbrk(0));
    if (breakAfter == breakBefore) {
        GTEST_SKIP() << "the allocator is not the C library's own (a sanitizer build)";
    }
    // A 4 MiB block, which the C library would otherwise map by itself, lies in the heap, and
    // the heap part that holds it asks for huge pages.
    auto* block = static_cast<uint8_t*>(std::malloc(size_t{4} << 20));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size_t{4} << 20);
    const auto middle = reinterpret_cast<uintptr_t>(block) + (size_t{2} << 20);
    EXPECT_LT(middle, breakAfter);
    EXPECT_NE(mappingFlags(middle).find(" hg"), std::string::npos) << mappingFlags(middle);
    std::free(block);
}

} // namespace
} // namespace kavel
