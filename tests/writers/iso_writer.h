#pragma once

// Writer of ISO 9660 images of 2048-byte blocks: a primary volume descriptor, directories whose
// records never cross a block, and files starting on block boundaries. Each malformed case the
// reader must refuse has a knob.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

// Changes to one directory record as written in its parent.
struct IsoRecordTweaks {
    uint8_t extendedAttributeLength = 0;
    uint8_t extraFlags = 0; // ORed into the file flags: 0x80 is multi-extent
    std::optional<uint32_t> extent;
    std::optional<uint32_t> size;
    std::optional<uint8_t> identifierLength;
    std::optional<uint8_t> recordLength;
};

struct IsoNode {
    std::string identifier; // without the version suffix
    bool directory = false;
    std::vector<uint8_t> bytes;     // a file's content
    std::vector<IsoNode> children;  // a directory's entries, in record order
    IsoRecordTweaks tweaks;
    bool startsNewBlock = false;    // the record before it ends its block early (length 0 byte)
};

struct IsoOptions {
    bool versionSuffix = true; // ";1" after file identifiers
    uint8_t descriptorType = 1;
    std::string standardIdentifier = "CD001";
    uint8_t descriptorVersion = 1;
    uint16_t logicalBlockSize = 2048;
    std::optional<uint32_t> volumeSpaceSize;
    std::optional<uint8_t> rootRecordLength;
    bool rootIsFile = false;
    size_t truncateTo = SIZE_MAX; // cut the image after writing
};

IsoNode isoFile(std::string identifier, std::vector<uint8_t> bytes);
IsoNode isoFolder(std::string identifier, std::vector<IsoNode> children);

// The image: blocks 0-15 empty, 16 the descriptor, 17 the terminator, then the directories
// (breadth first) and the files.
std::vector<uint8_t> writeIsoImage(const std::vector<IsoNode>& rootEntries, const IsoOptions& options = {});

// The game's layout: KAVEL/KV-DATA.RSC, KAVEL/KV-SLIDE.RSC and, when given, KAVEL/INTRO.AVI.
std::vector<uint8_t> writeGameDiscIso(const std::vector<uint8_t>& dataArchive, const std::vector<uint8_t>& slideArchive,
                                      const std::vector<uint8_t>* introMovie = nullptr);

} // namespace kavel
