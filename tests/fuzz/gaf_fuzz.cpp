// GAF animations in every decoding mode, their pictures as RGBA and playback of their sequences.
// sample-world: .gaf

#include "gaf_exercise.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::fuzzing::exerciseGaf(std::span<const uint8_t>(data, size));
    return 0;
}
