/*
 * Builds small game discs from generated bytes and puts them on disk as an ISO, a BIN with its CUE
 * sheet, or a plain folder with a manifest. makeGameDiscFiles creates the content once, and the
 * other forms are derived from that same value, so a test can compare what it reads back with the
 * original vectors. Writes go through writeOrThrow, which stops the test at the first file that
 * cannot be written.
 */
#include "writers/import_fixtures.h"

#include "content/fnv1a.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kavel {

namespace {

// A linear congruential generator with unsigned wraparound, so a size and seed give the same bytes
// on each run. The top byte is taken because the low bits of such a generator repeat after short
// periods.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

void writeOrThrow(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (!writeBinaryFile(path, bytes)) {
        throw std::runtime_error("fixture: cannot write " + path.string());
    }
}

} // namespace

GameDiscFiles makeGameDiscFiles(size_t introSize, int audioTracks, uint32_t audioSectors) {
    GameDiscFiles files;
    const std::vector<RscWriterEntry> data = {{"COMMON\\DATA\\A.TXT", 0, pattern(3000, 1)},
                                              {"UNDERGROUND\\T1U1.3DG", 0, pattern(70000, 2)}};
    const std::vector<RscWriterEntry> slides = {{"SLIDES\\S1.TGA", 0, pattern(5000, 3)}};
    files.dataArchive = writeRscArchive(data);
    files.slideArchive = writeRscArchive(slides);
    files.intro = pattern(introSize, 4);
    // Seeds from 10 upwards stay apart from the 1 to 4 used above. Track lengths are whole
    // sectors, so the BIN needs no padding after them.
    for (int i = 0; i < audioTracks; ++i) {
        files.audio.push_back({2 + i, pattern(audioSectors * kCdSectorBytes, static_cast<uint32_t>(10 + i)), 0});
    }
    return files;
}

std::vector<uint8_t> gameDiscIso(const GameDiscFiles& files) {
    // An empty intro is passed as null, which leaves the movie out of the disc instead of adding
    // an empty file.
    return writeGameDiscIso(files.dataArchive, files.slideArchive, files.intro.empty() ? nullptr : &files.intro);
}

BinCue gameDiscBinCue(const GameDiscFiles& files, const BinCueOptions& options) {
    return writeBinCue(gameDiscIso(files), files.audio, options);
}

std::filesystem::path writeGameDiscIso(const std::filesystem::path& folder, const GameDiscFiles& files,
                                       const std::string& name) {
    const std::filesystem::path path = folder / (name + ".iso");
    writeOrThrow(path, gameDiscIso(files));
    return path;
}

std::filesystem::path writeGameDiscBinCue(const std::filesystem::path& folder, const GameDiscFiles& files,
                                          const std::string& name, CdDataMode mode) {
    BinCueOptions options;
    // The sheet names the image by this string, so it has to be the name the BIN is written under.
    options.binName = name + ".bin";
    options.mode = mode;
    const BinCue disc = gameDiscBinCue(files, options);
    writeOrThrow(folder / options.binName, disc.bin);
    const std::filesystem::path cue = folder / (name + ".cue");
    writeTextFixture(cue, disc.cue);
    return cue;
}

std::string manifestLine(const std::string& name, const std::vector<uint8_t>& bytes) {
    return name + " " + std::to_string(bytes.size()) + " " + std::to_string(fnv1a64(kFnv1a64Offset, bytes)) + "\n";
}

void writeImportFolder(const std::filesystem::path& folder, const GameDiscFiles& files, bool withManifest) {
    writeOrThrow(folder / "kv-data.rsc", files.dataArchive);
    writeOrThrow(folder / "Kv-slide.rsc", files.slideArchive);
    // Lines are built from the vectors that were written, under the same spelling as the file
    // names, capitals included.
    std::string manifest = "Ostra files v1\n" + manifestLine("kv-data.rsc", files.dataArchive) +
                           manifestLine("Kv-slide.rsc", files.slideArchive);
    if (!files.intro.empty()) {
        writeOrThrow(folder / "Intro.avi", files.intro);
        manifest += manifestLine("Intro.avi", files.intro);
    }
    // Without the flag nothing is written, and a manifest already in the folder stays there.
    if (withManifest) {
        writeTextFixture(folder / ".ostra-files-v1", manifest);
    }
}

void writeTextFixture(const std::filesystem::path& path, const std::string& text) {
    writeOrThrow(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> listTree(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            out.emplace_back(entry.path().lexically_relative(folder).generic_string(), readFileBytes(entry.path()));
        }
    }
    // Directory iteration has no defined order; sorting lets two listings be compared directly.
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace kavel
