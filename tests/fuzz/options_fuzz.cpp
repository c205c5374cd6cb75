// fuzz-link: kavel_persist
// The options file: any bytes are read or refused cleanly, a refused file leaves the record
// alone, and an accepted record writes a file that reads back to the same record, bit for bit.

#include "persist/options_file.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool sameBits(const kavel::GameOptions& a, const kavel::GameOptions& b) {
    using O = kavel::GameOptions;
    for (const auto field : {&O::effectsVolume, &O::voicesVolume, &O::musicVolume, &O::ambience, &O::ducking, &O::fxMix}) {
        if (std::bit_cast<uint32_t>(a.*field) != std::bit_cast<uint32_t>(b.*field)) {
            return false;
        }
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kavel::GameOptions before;
    kavel::GameOptions options = before;
    std::string error;
    if (!kavel::parseOptionsText(text, options, error)) {
        if (error.empty() || !sameBits(options, before)) {
            std::abort();
        }
        return 0;
    }
    if (!error.empty() || !kavel::validateOptions(options, error)) {
        std::abort();
    }
    const std::string written = kavel::formatOptionsText(options);
    kavel::GameOptions again;
    again.playerName = "someone else";
    again.keys[0] = 0;
    if (!kavel::parseOptionsText(written, again, error) || !sameBits(again, options)) {
        std::abort();
    }
    return 0;
}
