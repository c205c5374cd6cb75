#pragma once

// Writer of the resource archives: the exact inverse of the decoder. Tests that need a malformed
// archive build an RscImage, change its header or regions, then write it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kavel {

struct RscWriterEntry {
    std::string name;
    uint16_t field = 0;
    std::vector<uint8_t> bytes;
};

struct RscHeaderFields {
    uint16_t entryCount = 0;
    uint16_t version = 0;
    uint32_t tableOffset = 0;
    uint32_t tableSize = 0;
    uint32_t namesOffset = 0;
    uint32_t namesSize = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t magic = 0;
};

// An archive before scrambling: the regions hold the decoded bytes, and each is written at the
// offset its header field names, whatever the header's sizes say.
struct RscImage {
    RscHeaderFields header;
    std::vector<uint8_t> table;
    std::vector<uint8_t> names;
    std::vector<uint8_t> data;
};

// A valid layout: the header, then table, names and data packed in that order. Names are
// stored in entry order, each NUL-terminated; entry bytes follow each other.
RscImage makeRscImage(std::span<const RscWriterEntry> entries);

// The table record of one entry, to patch an image's table.
void putRscTableRecord(RscImage& image, size_t index, uint16_t nameOffset, uint16_t field, uint32_t offset,
                       uint32_t size);

// The stored form of a plain table or names byte at index i of its region.
uint8_t scrambleRscByte(uint8_t plain, uint64_t index);

// Writes the plain 32-byte header over the start of file (growing it if needed): for headers
// that lie about where the regions are.
void putRscHeader(std::vector<uint8_t>& file, const RscHeaderFields& header);

// The archive file: the plain header, the table and names scrambled, the data inverted. Gaps
// between regions are zero; the file ends with the last region written; empty regions write
// nothing.
std::vector<uint8_t> writeRscArchive(const RscImage& image);
std::vector<uint8_t> writeRscArchive(std::span<const RscWriterEntry> entries);

// Writes bytes to path, replacing the file and creating its parent folders; false when it cannot
// be written.
bool writeBinaryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// A fresh empty directory under the system temp folder, unique per process and instance, removed
// with everything in it when the object goes.
struct ScopedTempDir {
    std::filesystem::path path;

    explicit ScopedTempDir(const std::string& tag);
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    std::string operator/(const std::string& relative) const { return (path / relative).string(); }
};

} // namespace kavel
