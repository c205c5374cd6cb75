/*
 * Opens a disc image, works out how its sectors are laid out and turns directory records into
 * entries. openDiscImage must come first: it sets the sector size, data offset and track start
 * with which readIsoDirectory turns a logical block into a byte position. parseIsoDirectoryRecord
 * checks the root record and the listed ones alike against the volume size found there. Blocks are
 * read through the image's one stream, so the directory functions need a mutable image.
 */
#include "import/disc_image.h"

#include "content/byte_reader.h"

#include <array>
#include <stdexcept>

namespace kavel {

namespace {

struct Layout {
    uint32_t sectorSize;
    uint32_t dataOffset;
};

// User data starts right after the 12 sync and 4 header bytes of a raw sector, or 8 subheader
// bytes further on in MODE2, hence 16 and 24.
constexpr std::array<Layout, 3> kLayouts = {{{kIsoBlockSize, 0}, {kRawSectorSize, 16}, {kRawSectorSize, 24}}};

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The state is cleared first because a short read leaves the stream failed, and the next layout
// must still be able to seek. A block cut off by the end of the file gives false.
bool readBlockAt(std::ifstream& stream, uint64_t position, std::array<uint8_t, kIsoBlockSize>& block) {
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(position));
    if (!stream) {
        return false;
    }
    stream.read(reinterpret_cast<char*>(block.data()), kIsoBlockSize);
    return stream.gcount() == static_cast<std::streamsize>(kIsoBlockSize);
}

// position is compared before the subtraction, which would otherwise wrap. A file of 34816 bytes
// just holds the block at 32768.
bool holdsBlockAt(uint64_t fileSize, uint64_t position) {
    return position <= fileSize && fileSize - position >= kIsoBlockSize;
}

} // namespace

DiscImage openDiscImage(const DiscSource& source) {
    DiscImage image;
    image.stream.open(source.imagePath, std::ios::binary);
    if (!image.stream) {
        fail("Cannot read disc image: " + source.imagePath.string());
    }
    image.fileSize = std::filesystem::file_size(source.imagePath);
    const uint64_t firstSectors = source.tracks.empty() ? 0 : source.tracks.front().index01;

    std::array<uint8_t, kIsoBlockSize> pvd{};
    bool taken = false;
    for (const Layout& layout : kLayouts) {
        // A CUE always means a raw BIN.
        if (layout.sectorSize == kIsoBlockSize && !source.tracks.empty()) {
            continue;
        }
        // Sheets hold at most 999 minutes, so these products stay far inside 64 bits.
        const uint64_t start = firstSectors * layout.sectorSize;
        // Without a CUE this gives 16 * 2048 = 32768 for the plain layout and 16 * 2352 + 16 =
        // 37648 for the first raw one.
        const uint64_t position = (firstSectors + kIsoDescriptorBlock) * layout.sectorSize + layout.dataOffset;
        if (!holdsBlockAt(image.fileSize, position) || !readBlockAt(image.stream, position, pvd)) {
            continue;
        }
        if (pvd[0] == 1 && pvd[1] == 'C' && pvd[2] == 'D' && pvd[3] == '0' && pvd[4] == '0' && pvd[5] == '1' &&
            pvd[6] == 1) {
            image.sectorSize = layout.sectorSize;
            image.dataOffset = layout.dataOffset;
            image.trackStartByte = start;
            taken = true;
            break;
        }
    }
    if (!taken) {
        fail("Not a supported ISO9660 image (expected ISO2048 or MODE1/MODE2 BIN2352)");
    }
    if (pvd[128] != 0x00 || pvd[129] != 0x08) {
        fail("ISO must use 2048-byte logical blocks");
    }
    image.volumeSpaceSize = loadU32(&pvd[80]);
    // The subtraction cannot wrap, as a block beyond trackStartByte has just been read.
    if (image.volumeSpaceSize <= kIsoDescriptorBlock ||
        static_cast<uint64_t>(image.volumeSpaceSize) * image.sectorSize > image.fileSize - image.trackStartByte) {
        fail("Truncated ISO data volume");
    }
    if (pvd[156] < kIsoDirectoryRecordMinSize) {
        fail("Invalid ISO root directory");
    }
    image.root = parseIsoDirectoryRecord(image, std::span<const uint8_t>(&pvd[156], kIsoDirectoryRecordMinSize));
    if (!image.root.directory) {
        fail("Invalid ISO root");
    }
    return image;
}

DiscEntry parseIsoDirectoryRecord(const DiscImage& image, std::span<const uint8_t> record) {
    if (record.size() < kIsoDirectoryRecordMinSize) {
        fail("Invalid ISO directory record");
    }
    if (record[1] != 0 || (record[25] & 0x80) != 0) {
        fail("Extended or multi-extent ISO records are unsupported");
    }
    DiscEntry entry;
    // Comparing extent first keeps the subtraction below from wrapping. In a volume of 100 blocks
    // an extent of 98 leaves 4096 bytes, so a size of 4097 is refused.
    entry.extent = loadU32(&record[2]);
    entry.size = loadU32(&record[10]);
    entry.directory = (record[25] & 0x02) != 0;
    // The bound is in logical blocks whatever the sector size.
    if (entry.extent >= image.volumeSpaceSize ||
        static_cast<uint64_t>(image.volumeSpaceSize - entry.extent) * kIsoBlockSize < entry.size) {
        fail("ISO extent exceeds data volume");
    }
    return entry;
}

DiscIndex readIsoDirectory(DiscImage& image, const DiscEntry& directory) {
    if (!directory.directory || directory.size > kIsoMaxDirectorySize) {
        fail("Invalid ISO directory size");
    }
    DiscIndex index;
    std::array<uint8_t, kIsoBlockSize> block{};
    for (uint64_t off = 0; off < directory.size; off += kIsoBlockSize) {
        const uint64_t position =
            (directory.extent + off / kIsoBlockSize) * image.sectorSize + image.dataOffset + image.trackStartByte;
        if (!holdsBlockAt(image.fileSize, position) || !readBlockAt(image.stream, position, block)) {
            fail("Truncated ISO directory");
        }
        // A directory of 3000 bytes uses 2048 of its first block and 952 of its second.
        const uint64_t limit = std::min<uint64_t>(directory.size - off, kIsoBlockSize);
        uint64_t cursor = 0;
        while (cursor < limit) {
            const uint32_t length = block[cursor];
            if (length == 0) {
                break; // the rest of the block is padding
            }
            // The minimum of 34 keeps the cursor moving, puts the name-length byte and the first
            // name byte inside the record and keeps length - 33 from wrapping.
            if (length < kIsoDirectoryRecordMinSize || length > limit - cursor) {
                fail("Invalid ISO directory record");
            }
            const uint32_t nameLength = block[cursor + 32];
            if (nameLength > length - 33) {
                fail("Invalid ISO filename length");
            }
            const uint8_t first = block[cursor + 33];
            if (!(nameLength <= 1 && (first == 0x00 || first == 0x01))) {
                std::string name(reinterpret_cast<const char*>(&block[cursor + 33]), nameLength);
                // A name like FILE.DAT;1 loses its version; without a semicolon find gives npos
                // and the name stays whole.
                name = name.substr(0, name.find(';'));
                const DiscEntry entry =
                    parseIsoDirectoryRecord(image, std::span<const uint8_t>(&block[cursor], length));
                for (char& c : name) {
                    if (c >= 'a' && c <= 'z') {
                        c = static_cast<char>(c - 'a' + 'A');
                    }
                }
                // Cutting the version and upper-casing can make two records equal, and neither is
                // picked over the other.
                if (!index.emplace(name, entry).second) {
                    fail("Duplicate ISO resource name");
                }
            }
            cursor += length;
        }
    }
    return index;
}

// The lookup works for any letter case on the disc because the index is upper-cased. A plain file
// named KAVEL makes readIsoDirectory throw rather than fall back to the root.
DiscIndex indexDiscResources(DiscImage& image) {
    DiscIndex root = readIsoDirectory(image, image.root);
    const auto game = root.find("KAVEL");
    if (game != root.end()) {
        return readIsoDirectory(image, game->second);
    }
    return root;
}

} // namespace kavel
