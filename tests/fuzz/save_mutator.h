#pragma once

// Mutations of a save file that keep its container well formed, so that the archive reader, the
// validation and the restore see payloads past the checksum: the payload of the plain form is
// mutated and its length and checksum written again; a packed file is unpacked first and packed
// again after. One mutation in eight is of the raw bytes, so the container's own checks stay
// fuzzed. Defined only in the fuzzing build, where libFuzzer calls it.

#ifdef KAVEL_FUZZ_ENGINE

#include "persist/save/save_checksum.h"
#include "persist/save/save_container.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace kavel::fuzzsave {

// Payloads grow by mutation to at most this, packed or not.
inline constexpr size_t kMaxMutatedPayload = 16u << 20;

inline uint64_t readLittle(const uint8_t* at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= uint64_t{at[i]} << (8 * i);
    }
    return value;
}

inline void writeLittle(uint8_t* at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The plain form inside a packed file; false when it does not inflate to its announced size.
inline bool unpacked(const uint8_t* data, size_t size, std::vector<uint8_t>& plain) {
    const uint64_t announced = readLittle(data + 12, 8);
    if (announced < kSaveHeaderBytes || announced > kMaxMutatedPayload + kSaveHeaderBytes) {
        return false;
    }
    plain.resize(static_cast<size_t>(announced));
    uLongf length = static_cast<uLongf>(announced);
    return uncompress(plain.data(), &length, data + kPackHeaderBytes, static_cast<uLong>(size - kPackHeaderBytes)) ==
               Z_OK &&
           length == announced;
}

inline size_t mutateSave(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand random(seed);
    const bool packed = size >= kPackHeaderBytes && std::memcmp(data, "KAVLPACK", 8) == 0;
    const bool plainForm = size >= kSaveHeaderBytes && std::memcmp(data, "KAVLSAVE", 8) == 0;
    std::vector<uint8_t> plain;
    if (random() % 8 == 0 || !(packed || plainForm) || (packed && !unpacked(data, size, plain))) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    if (!packed) {
        plain.assign(data, data + size);
    }
    const size_t payload = plain.size() - kSaveHeaderBytes;
    const size_t room = packed ? std::min(kMaxMutatedPayload, payload * 2 + 4096) : maxSize - kSaveHeaderBytes;
    plain.resize(kSaveHeaderBytes + std::max(room, payload));
    const size_t mutated = LLVMFuzzerMutate(plain.data() + kSaveHeaderBytes, payload, std::max(room, payload));
    plain.resize(kSaveHeaderBytes + mutated);
    writeLittle(plain.data() + 12, mutated, 8);
    writeLittle(plain.data() + 20, saveChecksum(std::span<const uint8_t>(plain).subspan(kSaveHeaderBytes)), 8);
    std::string error;
    if (packed) {
        packSave(plain, error);
    }
    if (plain.size() > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::memcpy(data, plain.data(), plain.size());
    return plain.size();
}

} // namespace kavel::fuzzsave

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return kavel::fuzzsave::mutateSave(data, size, maxSize, seed);
}

#endif
