#pragma once

// Encoding and decoding helpers for the codec tests, and payloads of older versions built with the
// archive's own primitives.

#include "persist/archive/archive_testing.h"
#include "persist/archive/stored_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavel::archive_test {

inline std::vector<uint8_t> encode(const WorldCheckpoint& c) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encodeWorldCheckpoint(c, bytes, error)) << error;
    return bytes;
}

// The error of encoding, empty on success.
inline std::string encodeError(const WorldCheckpoint& c) {
    std::vector<uint8_t> bytes;
    std::string error;
    encodeWorldCheckpoint(c, bytes, error);
    return error;
}

inline std::string decodeError(const std::vector<uint8_t>& bytes, uint32_t version, WorldCheckpoint& out) {
    std::string error;
    decodeWorldCheckpoint(bytes, version, out, error);
    return error;
}

// Writes one record at a version with its transfer; reads it back at the same version.
template <class T, class Transfer>
std::vector<uint8_t> writeAt(uint32_t version, T value, Transfer transfer) {
    SaveArchive archive = openVersionedWriter(version);
    transfer(archive, value);
    return archive.output;
}

// The message a read of the bytes fails with, empty when it succeeds; `out` receives the record.
template <class T, class Transfer>
std::string readAt(uint32_t version, const std::vector<uint8_t>& bytes, T& out, Transfer transfer) {
    try {
        SaveArchive archive = SaveArchive::reader(bytes, version);
        transfer(archive, out);
        if (archive.position != bytes.size()) {
            return "left over";
        }
        return "";
    } catch (const Failure& failure) {
        return failure.what();
    }
}

template <class T, class Transfer>
std::string writeError(T value, Transfer transfer) {
    try {
        SaveArchive archive = SaveArchive::writer();
        transfer(archive, value);
        return "";
    } catch (const Failure& failure) {
        return failure.what();
    }
}

} // namespace kavel::archive_test
