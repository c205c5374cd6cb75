/*
 * Builds a disc image in memory as two matching halves, the raw sectors and the text sheet that
 * indexes them. writeBinCue appends to both in step: an INDEX time comes from the number of
 * sectors the image holds at that moment, so a sheet line and the append it describes must keep
 * their order. The ISO data passes through rawDataSectors, while audio is copied unchanged and
 * zero-filled to a sector boundary.
 */
#include "writers/cue_writer.h"

#include <algorithm>
#include <cstdio>

namespace kavel {

namespace {

constexpr size_t kUserBytes = 2048;

// Packs two decimal digits into one byte, tens in the high nibble: 59 becomes 0x59. The value must
// stay below 100.
uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

} // namespace

std::vector<uint8_t> rawDataSectors(std::span<const uint8_t> blocks, CdDataMode mode, uint32_t firstSector) {
    const size_t count = (blocks.size() + kUserBytes - 1) / kUserBytes;
    std::vector<uint8_t> out(count * kCdSectorBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* sector = out.data() + i * kCdSectorBytes;
        sector[0] = 0x00;
        std::fill(sector + 1, sector + 11, 0xFF);
        sector[11] = 0x00;
        // Disc addresses count 75 sectors a second and 4500 a minute, so image sector 0 becomes
        // 150 and is stamped 00:02:00.
        const uint32_t address = firstSector + static_cast<uint32_t>(i) + 150;
        sector[12] = bcd(address / 4500);
        sector[13] = bcd(address / 75 % 60);
        sector[14] = bcd(address % 75);
        sector[15] = mode == CdDataMode::Mode1 ? 1 : 2;
        size_t offset = 16;
        if (mode == CdDataMode::Mode2) {
            // Form 1 subheader, written twice: file, channel, submode (data), coding.
            const uint8_t subheader[4] = {0, 0, 0x08, 0};
            std::copy_n(subheader, 4, sector + 16);
            std::copy_n(subheader, 4, sector + 20);
            offset = 24;
        }
        const size_t start = i * kUserBytes;
        // The last block may be short; the rest of its user area keeps the zeros the buffer was
        // created with.
        const size_t length = std::min(kUserBytes, blocks.size() - start);
        std::copy_n(blocks.data() + start, length, sector + offset);
    }
    return out;
}

std::string cueTime(uint64_t sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(sectors / 4500),
                  static_cast<unsigned>(sectors / 75 % 60), static_cast<unsigned>(sectors % 75));
    return text;
}

BinCue writeBinCue(std::span<const uint8_t> iso, const std::vector<CueAudioTrack>& audio, const BinCueOptions& options) {
    BinCue out;
    const std::string eol = options.crlf ? "\r\n" : "\n";
    const auto keyword = [&](std::string word) {
        if (options.lowerCaseKeywords) {
            std::transform(word.begin(), word.end(), word.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        }
        return word;
    };
    // The division rounds down, so the image has to end on a sector boundary whenever a time is
    // taken.
    const auto sectors = [&] { return static_cast<uint64_t>(out.bin.size() / kCdSectorBytes); };
    if (options.remarks) {
        out.cue += "REM GENRE Game" + eol + keyword("TITLE") + " \"Sample disc\"" + eol;
    }
    const std::string name = options.quoteName ? "\"" + options.binName + "\"" : options.binName;
    out.cue += keyword("FILE") + " " + name + " " + keyword("BINARY") + eol;
    out.cue += "  " + keyword("TRACK") + " 01 " +
               keyword(options.mode == CdDataMode::Mode1 ? "MODE1/2352" : "MODE2/2352") + eol;
    out.bin.resize(options.dataLeadSectors * kCdSectorBytes, 0);
    if (options.dataLeadSectors > 0) {
        out.cue += "    " + keyword("INDEX") + " 00 00:00:00" + eol;
    }
    out.cue += "    " + keyword("INDEX") + " 01 " + cueTime(sectors()) + eol;
    // Lead sectors are already counted here, so the header addresses agree with the sectors'
    // positions in the image.
    const std::vector<uint8_t> data = rawDataSectors(iso, options.mode, static_cast<uint32_t>(sectors()));
    out.bin.insert(out.bin.end(), data.begin(), data.end());
    for (const CueAudioTrack& track : audio) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", track.number);
        out.cue += "  " + keyword("TRACK") + " " + number + " " + keyword("AUDIO") + eol;
        if (options.remarks) {
            out.cue += "    FLAGS DCP" + eol;
        }
        // INDEX 00 is taken before the silence is added and INDEX 01 after it. With two data
        // sectors, no lead and a 150-sector pregap, they read 00:00:02 and 00:02:02.
        if (track.pregapSectors > 0) {
            out.cue += "    " + keyword("INDEX") + " 00 " + cueTime(sectors()) + eol;
            out.bin.resize(out.bin.size() + track.pregapSectors * kCdSectorBytes, 0);
        }
        out.cue += "    " + keyword("INDEX") + " 01 " + cueTime(sectors()) + eol;
        out.bin.insert(out.bin.end(), track.pcm.begin(), track.pcm.end());
        out.bin.resize((out.bin.size() + kCdSectorBytes - 1) / kCdSectorBytes * kCdSectorBytes, 0);
    }
    return out;
}

} // namespace kavel
