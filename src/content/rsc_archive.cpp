/*
 * Validates an archive's header, regions and table records, then serves entry bytes on request.
 * openChecked fills a fresh RscArchive after the last check, and open moves it into place, so a
 * failed open keeps nothing half loaded. The decoded table and names stay in memory, while
 * readEntry returns to the shared File for the data. A lookup goes through findEntry, whose index
 * is what readEntry takes.
 */
#include "content/rsc_archive.h"

#include "content/byte_reader.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace kavel {

namespace {

struct Region {
    uint32_t offset = 0;
    uint32_t size = 0;
};

bool overlaps(const Region& a, const Region& b) {
    // The sums are 64-bit because offset plus size can pass 32 bits. Ends are exclusive: a region
    // at 32 of 12 bytes ends at 44 and does not overlap one starting there.
    const uint64_t aEnd = uint64_t{a.offset} + a.size;
    const uint64_t bEnd = uint64_t{b.offset} + b.size;
    return a.offset < bEnd && b.offset < aEnd;
}

// The rotation depends on the index within the region, so bytes must begin at the region's start.
void decodeRegion(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = decodeRscScrambledByte(bytes[i], i);
    }
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Every check of the layout and the entries; throws only on a failed read or exhausted memory.
bool openChecked(const std::string& path, RscArchive& out) {
    auto file = std::make_shared<RscArchive::File>();
    file->stream.open(path, std::ios::binary);
    if (!file->stream) {
        return false;
    }
    file->stream.seekg(0, std::ios::end);
    const std::streamoff end = file->stream.tellg();
    if (end < 0 || static_cast<uint64_t>(end) < kRscHeaderSize || static_cast<uint64_t>(end) > kRscMaxArchiveSize) {
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(end);

    const std::vector<uint8_t> header = file->readAt(0, kRscHeaderSize);
    ByteReader reader(header.data(), header.size());
    uint16_t count = 0;
    uint16_t version = 0;
    std::array<Region, 3> regions{}; // table, names, data
    uint32_t magic = 0;
    // The fields fill the header exactly: 2 + 2 + 3 * 8 + 4 = 32 bytes.
    bool ok = reader.readU16(count) && reader.readU16(version);
    for (Region& region : regions) {
        ok = ok && reader.readU32(region.offset) && reader.readU32(region.size);
    }
    ok = ok && reader.readU32(magic);
    if (!ok || magic != kRscMagic || version != kRscVersion || count == 0) {
        return false;
    }
    for (const Region& region : regions) {
        // The offset is tested first so that the subtraction cannot wrap.
        if (region.offset > fileSize || region.size > fileSize - region.offset) {
            return false;
        }
    }
    const Region& tableRegion = regions[0];
    const Region& namesRegion = regions[1];
    const Region& dataRegion = regions[2];
    if (tableRegion.size < uint64_t{count} * kRscTableRecordSize) {
        return false;
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].offset < kRscHeaderSize) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            // Empty regions are skipped because overlaps would report one lying inside another
            // region: size 0 at 50 against 40 to 60 gives true.
            if (regions[i].size != 0 && regions[j].size != 0 && overlaps(regions[i], regions[j])) {
                return false;
            }
        }
    }

    // Both sizes are bounded by the file size, itself at most 512 MiB.
    std::vector<uint8_t> table = file->readAt(tableRegion.offset, tableRegion.size);
    std::vector<uint8_t> names = file->readAt(namesRegion.offset, namesRegion.size);
    decodeRegion(table);
    decodeRegion(names);

    std::vector<RscEntry> entries;
    entries.reserve(count);
    ByteReader records(table.data(), table.size());
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameOffset = 0;
        RscEntry entry;
        // Record i starts at i * 12: name offset, field, data offset and size take 2 + 2 + 4 + 4
        // bytes.
        if (!records.seek(i * kRscTableRecordSize) || !records.readU16(nameOffset) || !records.readU16(entry.field) ||
            !records.readU32(entry.offset) || !records.readU32(entry.size)) {
            return false;
        }
        // The name offset counts from the names region and the data offset from the data region.
        // Checking both here is what lets readEntry add dataOffset later without testing the range
        // again.
        if (nameOffset >= names.size() || entry.offset > dataRegion.size ||
            entry.size > dataRegion.size - entry.offset || entry.size > kRscMaxEntrySize) {
            return false;
        }
        size_t nameEnd = nameOffset;
        while (nameEnd < names.size() && names[nameEnd] != 0) {
            ++nameEnd;
        }
        // A name must be non-empty and end in a zero byte inside the region. With name offset 5
        // and the zero at 8, the name is 3 bytes long.
        if (nameEnd == names.size() || nameEnd == nameOffset) {
            return false;
        }
        entry.name.assign(reinterpret_cast<const char*>(names.data()) + nameOffset, nameEnd - nameOffset);
        entries.push_back(std::move(entry));
    }

    out.file = std::move(file);
    out.table = std::move(table);
    out.names = std::move(names);
    out.dataOffset = dataRegion.offset;
    out.entries = std::move(entries);
    return true;
}

} // namespace

std::vector<uint8_t> RscArchive::File::readAt(uint64_t offset, uint64_t size) {
    // The range test keeps the two casts below from changing the values.
    if (offset > static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max()) ||
        size > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max())) {
        throw std::runtime_error("truncated archive read");
    }
    std::vector<uint8_t> bytes(size);
    std::lock_guard<std::mutex> lock(mutex);
    // An earlier failed read leaves error bits on the shared stream, and without clearing them the
    // seek would fail.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!stream) {
        throw std::runtime_error("truncated archive read");
    }
    if (size != 0) {
        stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        if (!stream || static_cast<uint64_t>(stream.gcount()) != size) {
            throw std::runtime_error("truncated archive read");
        }
    }
    return bytes;
}

bool RscArchive::open(const std::string& path) {
    *this = RscArchive{};
    try {
        // Earlier copies of this archive keep the old File alive and go on reading from it.
        RscArchive opened;
        if (!openChecked(path, opened)) {
            return false;
        }
        *this = std::move(opened);
        return true;
    } catch (const std::exception&) {
        *this = RscArchive{};
        return false;
    }
}

// A linear scan, so the first of several equal names wins. Case alone is folded: a slash does not
// match a backslash. The 16-bit entry count of the header makes the index fit an int.
int RscArchive::findEntry(const std::string& name) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (equalIgnoringAsciiCase(entries[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<uint8_t> RscArchive::readEntry(uint32_t index) const {
    if (index >= entries.size()) {
        throw std::out_of_range("rsc entry index");
    }
    if (!file) {
        throw std::runtime_error("archive is not open");
    }
    const RscEntry& entry = entries[index];
    std::vector<uint8_t> bytes = file->readAt(uint64_t{dataOffset} + entry.offset, entry.size);
    for (uint8_t& byte : bytes) {
        // Data bytes are just inverted, without the rotation used for the table and names, so
        // their position does not matter.
        byte = static_cast<uint8_t>(~byte);
    }
    return bytes;
}

} // namespace kavel
