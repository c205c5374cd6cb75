/*
 * Turns a CUE sheet into a DiscSource: the sheet's text, the path of its single BIN and the tracks
 * with their start sectors. readCueText loads the text, and parseCueSheet goes through it line by
 * line, choosing by the first word. FILE must come before TRACK, and TRACK before INDEX, as each
 * builds on the one before; lines with other keywords are skipped. Checks that need the whole
 * track list run after the last line.
 */
#include "import/disc_image.h"
#include "import/progress.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The sheet must name a file in its own folder: no separator of either system, no drive and no
// step out of the folder.
bool hasFolderPart(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return true;
    }
    // A name such as C:disc.bin has no separator but still points to another drive.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return true;
    }
    // The two dot names need their own test, since filename() returns them unchanged.
    return name == "." || name == ".." || std::filesystem::path(name).filename().string() != name;
}

std::string readCueText(const std::filesystem::path& cuePath) {
    std::error_code ec;
    // With the error code a missing file yields false instead of throwing, and ends in the "Cannot
    // read CUE" message below.
    const bool regular = std::filesystem::is_regular_file(cuePath, ec);
    if (regular) {
        // Checked before reading, so that an oversized file is not loaded into memory.
        const uint64_t size = std::filesystem::file_size(cuePath);
        if (size > kCueMaxFileSize) {
            fail("CUE file is too large");
        }
    }
    std::ifstream in(cuePath, std::ios::binary);
    if (!regular || !in) {
        fail("Cannot read CUE: " + cuePath.string());
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (raw.size() > kCueMaxFileSize) {
        fail("CUE file is too large"); // grew while being read
    }
    // Read as text: a CR LF line end reads as LF.
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        text.push_back(raw[i]);
    }
    return text;
}

} // namespace

DiscSource parseCueSheet(const std::filesystem::path& cuePath) {
    DiscSource source;
    source.cueText = readCueText(cuePath);
    std::filesystem::path folder = cuePath.parent_path();
    // A bare name such as disc.cue has no parent path, so the BIN is looked for in the current
    // directory.
    if (folder.empty()) {
        folder = ".";
    }
    bool fileSeen = false;
    std::istringstream lines(source.cueText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        keyword = asciiUpper(keyword);
        if (keyword == "FILE") {
            if (fileSeen) {
                fail("Multi-file CUE images are not supported; use a single-BIN image or extracted resources");
            }
            std::string name;
            std::string type;
            // Quotes let the name hold spaces, as in FILE "My Disc.bin" BINARY; without them it
            // ends at the first space. A missing type stays empty and is refused below.
            words >> std::quoted(name) >> type;
            if (name.empty() || asciiUpper(type) != "BINARY") {
                fail("CUE requires a BINARY file");
            }
            if (hasFolderPart(name)) {
                fail("CUE image must be in the same folder as its CUE");
            }
            const std::filesystem::path match = findEntryIgnoringCase(folder, name);
            if (match.empty() || !std::filesystem::is_regular_file(match)) {
                fail("CUE references a missing BIN: " + name);
            }
            // Keeps the entry that was found, whose case may differ from the name in the sheet.
            source.imagePath = match;
            fileSeen = true;
        } else if (keyword == "TRACK") {
            int number = 0;
            std::string mode;
            if (!(words >> number)) {
                // A number that cannot be read becomes 0, which the range check below refuses.
                number = 0;
                words.clear();
            }
            words >> mode;
            if (!fileSeen || number < 1 || number > kCueMaxTrackNumber) {
                fail("Invalid CUE track");
            }
            mode = asciiUpper(mode);
            if (mode != "AUDIO" && mode != "MODE1/2352" && mode != "MODE2/2352") {
                fail("Unsupported CUE track mode: " + mode);
            }
            // Numbers must rise but may leave gaps: 1, 2, 5 passes and 2, 2 does not.
            if (!source.tracks.empty() && source.tracks.back().number >= number) {
                fail("CUE tracks are out of order");
            }
            source.tracks.push_back({number, mode == "AUDIO", 0, false});
        } else if (keyword == "INDEX") {
            int number = -1;
            int mm = -1;
            int ss = -1;
            int ff = -1;
            char colon1 = 0;
            char colon2 = 0;
            // The numbers are read as decimal despite leading zeros, so 08 is 8. Reading the
            // colons as characters lets the check below refuse any other separator.
            words >> number >> mm >> colon1 >> ss >> colon2 >> ff;
            if (source.tracks.empty() || words.fail() || colon1 != ':' ||
                colon2 != ':' || mm < 0 || mm > 999 || ss < 0 || ss > 59 || ff < 0 || ff > 74) {
                fail("Invalid CUE INDEX");
            }
            // Other indexes, such as INDEX 00, must be well formed but are then ignored.
            if (number == 1) {
                CueTrack& track = source.tracks.back();
                if (track.hasIndex01) {
                    fail("Duplicate CUE INDEX 01");
                }
                // Minutes, seconds and frames become one sector number: 00:02:30 is 2 * 75 + 30 =
                // 180 at the CD's 75 sectors a second.
                track.index01 = static_cast<uint64_t>(mm) * kCueSectorsPerMinute +
                                static_cast<uint64_t>(ss) * kCueSectorsPerSecond + static_cast<uint64_t>(ff);
                track.hasIndex01 = true;
            }
        }
    }
    if (source.tracks.empty() || source.tracks.front().audio) {
        fail("CUE must begin with a data track");
    }
    for (size_t i = 0; i < source.tracks.size(); ++i) {
        const CueTrack& track = source.tracks[i];
        // Only the first track may hold data, and starts must strictly rise. cdAudioExtent relies
        // on this order, since a track ends where the next begins; two equal starts would leave an
        // empty track.
        if (!track.hasIndex01 ||
            (i > 0 && (!track.audio || track.index01 <= source.tracks[i - 1].index01))) {
            fail("Missing or unordered CUE track indexes");
        }
    }
    return source;
}

} // namespace kavel
