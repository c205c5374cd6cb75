// GAF sample banks: any input parses or fails with one of the known messages; parsed samples
// are whole frames in an accepted format.
// sample-world: .gaf

#include "content/sample_bank.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The whole text must match, so a message reworded or added in the parser makes the target abort
// until this list has it too.
bool knownMessage(std::string_view error) {
    for (std::string_view message :
         {"invalid GAF sample containers", "incomplete GAF sample bank", "too many GAF samples",
          "invalid GAF sample streams", "invalid embedded SND header", "unsupported embedded PCM format",
          "invalid embedded PCM length", "trailing embedded PCM data"}) {
        if (error == message) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One sample and a non-empty error go in, so that both outcomes show: success must clear the
    // error, and failure must replace "before" and still leave one sample.
    std::vector<kavel::PcmData> samples(1);
    std::string error = "before";
    if (kavel::parseGafSampleBank({data, size}, samples, error)) {
        if (!error.empty() || samples.size() > kavel::kGafMaxSamples) {
            std::abort();
        }
        for (const kavel::PcmData& pcm : samples) {
            const size_t frameBytes = static_cast<size_t>(pcm.channels) * pcm.bitsPerSample / 8;
            // The order matters: the channel and bit tests come before the remainder, so
            // frameBytes is 1, 2 or 4 there and never a zero divisor. Stereo at 16 bits gives 2 *
            // 16 / 8 = 4.
            if ((pcm.channels != 1 && pcm.channels != 2) || (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16) ||
                pcm.sampleRate == 0 || pcm.sampleRate > kavel::kSndMaxRate || pcm.bytes.empty() ||
                pcm.bytes.size() % frameBytes != 0) {
                std::abort();
            }
        }
    } else if (!knownMessage(error) || samples.size() != 1) {
        std::abort();
    }
    return 0;
}
