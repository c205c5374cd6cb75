// fuzz-link: kavel_save_archive
// The save payload: the first byte picks a format version 1..38, the rest is read as a world
// checkpoint. Any bytes are read or refused cleanly; a checkpoint that reads is written at 38,
// read again and written again to the same bytes.

#include "persist/archive/stored_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint32_t version = 1 + data[0] % kavel::kSaveFormatVersion;
    const std::span<const uint8_t> payload(data + 1, size - 1);
    kavel::WorldCheckpoint checkpoint;
    std::string error;
    if (!kavel::decodeWorldCheckpoint(payload, version, checkpoint, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<uint8_t> written;
    if (!kavel::encodeWorldCheckpoint(checkpoint, written, error)) {
        std::abort();
    }
    kavel::WorldCheckpoint again;
    std::vector<uint8_t> rewritten;
    if (!kavel::decodeWorldCheckpoint(written, kavel::kSaveFormatVersion, again, error) ||
        !kavel::encodeWorldCheckpoint(again, rewritten, error) || rewritten != written) {
        std::abort();
    }
    return 0;
}
