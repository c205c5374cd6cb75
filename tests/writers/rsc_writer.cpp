/*
 * Builds resource archives in two steps: a list of entries becomes an RscImage of plain regions,
 * and the image becomes file bytes with the table and names scrambled and the data inverted. The
 * header is stored plain, and its offsets alone decide where the regions land, so an image edited
 * between the two steps yields a file whose header and contents disagree. The rest puts finished
 * bytes on disk and gives each test a temporary directory.
 */
#include "writers/rsc_writer.h"

#include "content/rsc_archive.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace kavel {

namespace {

// Writes low byte first and does not grow the vector: callers size it beforehand.
void putU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The file only grows here, with resize filling any gap with zeros. A region placed over earlier
// bytes replaces them, so with overlapping offsets the last call wins.
void placeRegion(std::vector<uint8_t>& file, uint32_t offset, const std::vector<uint8_t>& stored) {
    if (stored.empty()) {
        return;
    }
    if (file.size() < size_t{offset} + stored.size()) {
        file.resize(size_t{offset} + stored.size());
    }
    std::copy(stored.begin(), stored.end(), file.begin() + offset);
}

// The index restarts at 0 for each region, so the stored bytes do not depend on the region's place
// in the file.
std::vector<uint8_t> scrambleRegion(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> stored(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        stored[i] = scrambleRscByte(plain[i], i);
    }
    return stored;
}

} // namespace

// Inverts the byte, then rotates it left by index modulo 8. Plain 0x01 at index 1 becomes 0xFE,
// then 0xFD.
uint8_t scrambleRscByte(uint8_t plain, uint64_t index) {
    const unsigned inverted = ~unsigned{plain} & 0xFFu;
    const unsigned shift = static_cast<unsigned>(index % 8);
    if (shift == 0) {
        return static_cast<uint8_t>(inverted);
    }
    return static_cast<uint8_t>(((inverted << shift) | (inverted >> (8 - shift))) & 0xFFu);
}

// An index past the end grows the table, leaving zeroed records in between. The header's
// entryCount and tableSize stay as they were, so a caller who adds records updates them
// separately.
void putRscTableRecord(RscImage& image, size_t index, uint16_t nameOffset, uint16_t field, uint32_t offset,
                       uint32_t size) {
    const size_t at = index * kRscTableRecordSize;
    if (image.table.size() < at + kRscTableRecordSize) {
        image.table.resize(at + kRscTableRecordSize);
    }
    putU16(image.table, at, nameOffset);
    putU16(image.table, at + 2, field);
    putU32(image.table, at + 4, offset);
    putU32(image.table, at + 8, size);
}

RscImage makeRscImage(std::span<const RscWriterEntry> entries) {
    RscImage image;
    for (size_t i = 0; i < entries.size(); ++i) {
        const RscWriterEntry& entry = entries[i];
        // Recorded before the name and bytes are appended, while the region sizes still equal this
        // entry's start. Names "ab" and "c" get offsets 0 and 3, the terminator included.
        putRscTableRecord(image, i, static_cast<uint16_t>(image.names.size()), entry.field,
                          static_cast<uint32_t>(image.data.size()), static_cast<uint32_t>(entry.bytes.size()));
        image.names.insert(image.names.end(), entry.name.begin(), entry.name.end());
        image.names.push_back(0);
        image.data.insert(image.data.end(), entry.bytes.begin(), entry.bytes.end());
    }
    RscHeaderFields& h = image.header;
    h.entryCount = static_cast<uint16_t>(entries.size());
    h.version = kRscVersion;
    h.magic = kRscMagic;
    // Each offset is the previous region's offset plus its size, so this has to follow the loop
    // that settles the sizes. A 32-byte header and a 24-byte table put the names at 56.
    h.tableOffset = static_cast<uint32_t>(kRscHeaderSize);
    h.tableSize = static_cast<uint32_t>(image.table.size());
    h.namesOffset = h.tableOffset + h.tableSize;
    h.namesSize = static_cast<uint32_t>(image.names.size());
    h.dataOffset = h.namesOffset + h.namesSize;
    h.dataSize = static_cast<uint32_t>(image.data.size());
    return image;
}

void putRscHeader(std::vector<uint8_t>& file, const RscHeaderFields& h) {
    if (file.size() < kRscHeaderSize) {
        file.resize(kRscHeaderSize);
    }
    putU16(file, 0, h.entryCount);
    putU16(file, 2, h.version);
    putU32(file, 4, h.tableOffset);
    putU32(file, 8, h.tableSize);
    putU32(file, 12, h.namesOffset);
    putU32(file, 16, h.namesSize);
    putU32(file, 20, h.dataOffset);
    putU32(file, 24, h.dataSize);
    putU32(file, 28, h.magic);
}

std::vector<uint8_t> writeRscArchive(const RscImage& image) {
    std::vector<uint8_t> file(kRscHeaderSize);
    const RscHeaderFields& h = image.header;
    putRscHeader(file, h);

    // Data bytes are inverted but not rotated, so they bypass scrambleRegion.
    std::vector<uint8_t> data(image.data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(~image.data[i]);
    }
    placeRegion(file, h.tableOffset, scrambleRegion(image.table));
    placeRegion(file, h.namesOffset, scrambleRegion(image.names));
    placeRegion(file, h.dataOffset, data);
    return file;
}

std::vector<uint8_t> writeRscArchive(std::span<const RscWriterEntry> entries) {
    return writeRscArchive(makeRscImage(entries));
}

bool writeBinaryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        // The error is not checked here: if the folder is missing, opening the file fails and the
        // result reports it.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error is set on the stream before it is tested.
    out.close();
    return !out.fail();
}

// The process id separates concurrent test programs and the atomic counter separates instances
// within one. Clearing the path first removes leftovers of an earlier process that had the same
// id. These filesystem calls throw on failure.
ScopedTempDir::ScopedTempDir(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    path = std::filesystem::temp_directory_path() /
           ("kavel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScopedTempDir::~ScopedTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace kavel
