/*
 * Sets up an archive for one direction and moves strings through it, each stored as an 8-byte
 * length and its raw bytes without a terminator. Reading checks the bytes in place, then charges
 * them unless the caller asked for the bare view; writing checks, appends and leaves the charge to
 * transferString.
 */
#include "persist/archive/save_archive.h"

namespace kavel {

SaveArchive SaveArchive::writer() {
    SaveArchive archive;
    archive.version = kSaveFormatVersion;
    archive.reading = false;
    return archive;
}

SaveArchive SaveArchive::reader(std::span<const uint8_t> payload, uint32_t version) {
    SaveArchive archive;
    archive.version = version;
    archive.reading = true;
    archive.input = payload.data();
    archive.inputSize = payload.size();
    // The caller holds the payload throughout, so its block comes off first: 1,000 bytes count as
    // 1,008.
    archive.budget = saveDecodeBudget(heapBlockBytes(payload.size()));
    return archive;
}

void SaveArchive::fail(const char* message) { throw Failure(message); }

std::string_view SaveArchive::readStringBytes() {
    const std::string_view bytes = readStringView();
    chargeString(bytes.size());
    return bytes;
}

std::string_view SaveArchive::readStringView() {
    reach(2);
    const uint64_t length = transferUInt(0, 8);
    if (length > kSaveStringLimit) {
        fail("Save string limit exceeded");
    }
    // The length is already consumed here, so unread() covers just what can hold the characters.
    if (unread() < length) {
        fail("Truncated save string");
    }
    const std::string_view bytes(reinterpret_cast<const char*>(input + position), static_cast<size_t>(length));
    position += length;
    return bytes;
}

void SaveArchive::transferString(std::string& value) {
    if (reading) {
        // Made to its length: assigning into the empty string could double its capacity.
        value = std::string(readStringBytes());
        return;
    }
    writeString(value);
    // Matches the charge of reading it back: 15 characters cost 0, 16 cost 32.
    chargeString(value.size());
}

void SaveArchive::writeString(std::string_view value) {
    reach(2);
    if (value.size() > kSaveStringLimit) {
        fail("Save string limit exceeded");
    }
    const uint64_t length = transferUInt(value.size(), 8);
    if (output.size() + length > kSaveOutputLimit) {
        fail("Save exceeds size limit");
    }
    output.insert(output.end(), value.begin(), value.end());
}

} // namespace kavel
