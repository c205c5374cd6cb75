#pragma once

// The resource archives of the original game: a plain header, a scrambled entry table and names
// region, and a data region of inverted bytes. Opening reads only the header, table and names;
// entry bytes are read on demand.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavel {

inline constexpr uint64_t kRscHeaderSize = 32;
inline constexpr uint16_t kRscVersion = 0x0102;
inline constexpr uint32_t kRscMagic = 0x5F584B5F; // "_KX_"
inline constexpr uint64_t kRscTableRecordSize = 12;
inline constexpr uint64_t kRscMaxArchiveSize = 0x20000000; // 512 MiB
inline constexpr uint32_t kRscMaxEntrySize = 0x10000000;   // 256 MiB

struct RscEntry {
    std::string name;    // as stored, case kept
    uint16_t field = 0;  // bytes 2-3 of the table record, carried and never interpreted
    uint32_t offset = 0; // from the start of the data region
    uint32_t size = 0;
};

// The stored form of a table or names byte at index i of its region, decoded.
inline uint8_t decodeRscScrambledByte(uint8_t stored, uint64_t index) {
    const unsigned shift = static_cast<unsigned>(index % 8);
    const unsigned rotated = shift == 0 ? stored : ((stored >> shift) | (stored << (8 - shift))) & 0xFFu;
    return static_cast<uint8_t>(~rotated & 0xFFu);
}

struct RscArchive {
    // Shared by every copy of an archive; the mutex keeps each seek and its read together so
    // several threads can read entries at once.
    struct File {
        std::ifstream stream;
        std::mutex mutex;

        // Exactly size bytes from offset; throws std::runtime_error "truncated archive read".
        std::vector<uint8_t> readAt(uint64_t offset, uint64_t size);
    };

    std::shared_ptr<File> file; // null while closed
    std::vector<uint8_t> table; // decoded
    std::vector<uint8_t> names; // decoded
    uint32_t dataOffset = 0;
    std::vector<RscEntry> entries;

    // Opens and validates the archive at path, replacing what this archive held. On failure the
    // archive is left closed.
    bool open(const std::string& path);

    // Index of the first entry named name ignoring ASCII case, or -1.
    int findEntry(const std::string& name) const;

    // The entry's decoded bytes. Throws std::out_of_range for a bad index and std::runtime_error
    // for a closed archive or a failed read.
    std::vector<uint8_t> readEntry(uint32_t index) const;
};

} // namespace kavel
