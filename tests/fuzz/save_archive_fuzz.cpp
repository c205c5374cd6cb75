// fuzz-link: kavel_save_archive
// The save payload: the first byte picks a format version, from 1 to the one written, the rest is
// read as a world checkpoint. Any bytes are read or refused cleanly; a checkpoint that reads is
// written in the layout written, read again and written again to the same bytes, and a payload
// already in that layout writes back to its own length.

#include "persist/archive/stored_records.h"

#include <algorithm>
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
    std::vector<uint8_t> written;
    std::string error;
    {
        kavel::WorldCheckpoint checkpoint;
        if (!kavel::decodeWorldCheckpoint(payload, version, checkpoint, error)) {
            if (error.empty()) {
                std::abort();
            }
            return 0;
        }
        if (!kavel::encodeWorldCheckpoint(checkpoint, written, error)) {
            std::abort();
        }
    }
    // The layout written has one form of each world, but for the order in which a set or a map
    // may list its entries: a payload of it that reads writes back to its own length. A shorter
    // write is an entry the read dropped, a duplicate taken in silence.
    if (version == kavel::kSaveFormatVersion && written.size() != payload.size()) {
        std::abort();
    }
    // A payload in the layout written that writes back to its own bytes has made the round trip: a
    // second read of the same bytes builds the same world. Otherwise the first read is freed before
    // the second. A payload at the collection limits builds a world of a gigabyte under the
    // sanitizers, which is read once, and never held twice.
    if (version == kavel::kSaveFormatVersion &&
        std::equal(written.begin(), written.end(), payload.begin(), payload.end())) {
        return 0;
    }
    kavel::WorldCheckpoint again;
    std::vector<uint8_t> rewritten;
    if (!kavel::decodeWorldCheckpoint(written, kavel::kSaveFormatVersion, again, error) ||
        !kavel::encodeWorldCheckpoint(again, rewritten, error) || rewritten != written) {
        std::abort();
    }
    return 0;
}
