// Animation name table (the NAM_ chunk) of a GAF file, as the animated terrain reads it.
// sample-world: .gaf
#include "world/content_readings/animated_terrain.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    kavel::AnimationNames names;
    (void)kavel::readAnimationNames(bytes, names);
    return 0;
}
