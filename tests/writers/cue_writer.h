#pragma once

// Writer of raw BIN images with their CUE sheets: a data track of MODE1 or MODE2 sectors (real
// sync and header bytes) holding an ISO image, followed by CD audio tracks padded to whole
// sectors, with optional INDEX 00 pregaps and the sheet's spelling variants.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kCdSectorBytes = 2352;

enum class CdDataMode { Mode1, Mode2 };

// 2048-byte blocks as raw sectors numbered from firstSector: sync, BCD address (plus the 150
// sectors of the lead-in), mode byte, the MODE2 form-1 subheader, user data, zero error codes.
std::vector<uint8_t> rawDataSectors(std::span<const uint8_t> blocks, CdDataMode mode, uint32_t firstSector = 0);

struct CueAudioTrack {
    int number = 0;
    std::vector<uint8_t> pcm;    // 16-bit stereo at 44,100 Hz; padded with silence to whole sectors
    uint32_t pregapSectors = 0;  // silence before INDEX 01, marked by INDEX 00
};

struct BinCueOptions {
    CdDataMode mode = CdDataMode::Mode1;
    std::string binName = "disc.bin";
    uint32_t dataLeadSectors = 0; // sectors before the data track's INDEX 01 (INDEX 00 at 0)
    bool lowerCaseKeywords = false;
    bool quoteName = true;
    bool crlf = false;
    bool remarks = false; // REM, TITLE and FLAGS lines, which the reader skips
};

struct BinCue {
    std::vector<uint8_t> bin;
    std::string cue;
};

// "mm:ss:ff" of a sector count.
std::string cueTime(uint64_t sectors);

BinCue writeBinCue(std::span<const uint8_t> iso, const std::vector<CueAudioTrack>& audio,
                   const BinCueOptions& options = {});

} // namespace kavel
