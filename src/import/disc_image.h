#pragma once

// Disc images of the original game: an ISO of 2048-byte sectors or a raw BIN of 2352-byte
// sectors (MODE1 or MODE2 data track, reached through its CUE sheet or found by trying the raw
// layouts). Only the primary volume descriptor and one directory level are read. Every failure
// is thrown as std::runtime_error with the message the import shows.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kavel {

inline constexpr uint32_t kIsoBlockSize = 2048;
inline constexpr uint32_t kRawSectorSize = 2352;
inline constexpr uint32_t kIsoDescriptorBlock = 16;
inline constexpr uint32_t kIsoDirectoryRecordMinSize = 34;
inline constexpr uint32_t kIsoMaxDirectorySize = 16 * 1024 * 1024;
inline constexpr uint64_t kCueMaxFileSize = 1024 * 1024;
inline constexpr int kCueMaxTrackNumber = 99;
inline constexpr uint64_t kCueSectorsPerMinute = 4500;
inline constexpr uint64_t kCueSectorsPerSecond = 75;

struct CueTrack {
    int32_t number = 0;
    bool audio = false;
    uint64_t index01 = 0; // sectors from the start of the BIN
    bool hasIndex01 = false;
};

struct DiscSource {
    std::filesystem::path imagePath; // for a CUE, the BIN it names as spelled on disk
    std::string cueText;             // empty without a CUE
    std::vector<CueTrack> tracks;    // in sheet order; empty without a CUE
};

struct DiscEntry {
    uint32_t extent = 0; // first logical block
    uint32_t size = 0;   // bytes
    bool directory = false;
};

// Upper-case names cut before ";" to their records; byte-wise order.
using DiscIndex = std::map<std::string, DiscEntry>;

struct DiscImage {
    std::ifstream stream;
    uint64_t fileSize = 0;
    uint64_t trackStartByte = 0;
    uint32_t sectorSize = 0; // 2048 or 2352
    uint32_t dataOffset = 0; // 0, 16 or 24
    uint32_t volumeSpaceSize = 0;
    DiscEntry root;
};

DiscImage openDiscImage(const DiscSource& source);

// One directory record (at least 34 bytes) checked against the image's volume.
DiscEntry parseIsoDirectoryRecord(const DiscImage& image, std::span<const uint8_t> record);

DiscIndex readIsoDirectory(DiscImage& image, const DiscEntry& directory);

// The folder KAVEL of the root when there is one, else the root.
DiscIndex indexDiscResources(DiscImage& image);

DiscSource parseCueSheet(const std::filesystem::path& cuePath);

} // namespace kavel
