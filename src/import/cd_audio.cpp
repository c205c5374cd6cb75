/*
 * Copies the raw audio sectors of a BIN image into one WAV file for each track after the first.
 * For each track extractCdAudioTracks gets a checked byte range from cdAudioExtent, writes the
 * header built by wavHeader and copies the range block by block through one shared buffer. Errors
 * are thrown as exceptions and a cancel as ImportCancelled; both leave the files written so far in
 * the music folder.
 */
#include "import/cd_audio.h"

#include "import/file_helpers.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kavel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Stores the low byte first, as WAV requires, whatever the host's byte order.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36 on top of the audio. The byte rate
// is 44,100 * 4 = 176,400. audioBytes must not exceed kMaxCdAudioBytes, or the sum would wrap.
std::array<uint8_t, kWavHeaderSize> wavHeader(uint32_t audioBytes) {
    std::array<uint8_t, kWavHeaderSize> h{};
    std::copy_n("RIFF", 4, h.begin());
    putU32(&h[4], audioBytes + 36);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    putU32(&h[16], 16);
    putU16(&h[20], 1);
    putU16(&h[22], 2);
    putU32(&h[24], 44100);
    putU32(&h[28], 176400);
    putU16(&h[32], 4);
    putU16(&h[34], 16);
    std::copy_n("data", 4, h.begin() + 36);
    putU32(&h[40], audioBytes);
    return h;
}

} // namespace

CdAudioExtent cdAudioExtent(const DiscSource& source, size_t i, uint64_t binSize) {
    const uint64_t start = source.tracks[i].index01 * kRawSectorSize;
    // A track runs up to the start of the next one, and the last track to the end of the BIN.
    // Tracks starting at sectors 300 and 450 give the first 150 sectors.
    const uint64_t end = i + 1 < source.tracks.size() ? source.tracks[i + 1].index01 * kRawSectorSize : binSize;
    // start < end is tested first, so the unsigned subtraction cannot wrap.
    if (!(start < end) || end > binSize || end - start > kMaxCdAudioBytes) {
        fail("Invalid CUE audio extent");
    }
    return {start, end - start};
}

void extractCdAudioTracks(const DiscSource& source, const std::filesystem::path& musicFolder,
                          const ImportProgressCallback& progress,
                          const std::function<void(const std::filesystem::path&)>& finished) {
    if (source.tracks.size() < 2) {
        return;
    }
    std::filesystem::create_directories(musicFolder);
    std::ifstream bin(source.imagePath, std::ios::binary);
    const uint64_t binSize = std::filesystem::file_size(source.imagePath);
    if (binSize % kRawSectorSize != 0) {
        fail("BIN ends in a partial audio sector");
    }
    std::vector<char> buffer(kCdAudioBlockSize);
    const size_t count = source.tracks.size();
    // Entry 0 is the data track, so the audio starts at 1 and the label counts to count - 1.
    for (size_t i = 1; i < count; ++i) {
        const CdAudioExtent extent = cdAudioExtent(source, i, binSize);
        char name[32];
        std::snprintf(name, sizeof name, "track%02u.wav", static_cast<unsigned>(source.tracks[i].number));
        const std::filesystem::path path = musicFolder / name;
        errno = 0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            fail("Cannot create music track");
        }
        const auto header = wavHeader(static_cast<uint32_t>(extent.bytes));
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        const std::string label = "CD track " + std::to_string(source.tracks[i].number) + " (" + std::to_string(i) +
                                  " of " + std::to_string(count - 1) + ")";
        reportProgress(progress, ImportPhase::CopyingMusic, label, 0, extent.bytes);
        // All tracks share this stream, so each one seeks to its own start.
        bin.clear();
        bin.seekg(static_cast<std::streamoff>(extent.start));
        uint64_t remaining = extent.bytes;
        while (remaining > 0) {
            // The last block is usually shorter: 70,560 bytes are copied as 65,536 and then 5,024.
            const auto chunk = static_cast<std::streamsize>(std::min<uint64_t>(remaining, buffer.size()));
            bin.read(buffer.data(), chunk);
            if (!bin || bin.gcount() != chunk) {
                fail("Truncated CD audio");
            }
            // Cleared so that an error left by an earlier call is not taken for this write's.
            errno = 0;
            out.write(buffer.data(), chunk);
            if (!out) {
                fail(describeWriteFailure("Cannot write music track", path));
            }
            remaining -= static_cast<uint64_t>(chunk);
            if (progress) {
                ImportProgress report;
                report.phase = static_cast<uint32_t>(ImportPhase::CopyingMusic);
                report.label = label;
                // Reported after the block is written, so done reaches total on the last one. A
                // false return cancels even then.
                report.done = extent.bytes - remaining;
                report.total = extent.bytes;
                if (!progress(report)) {
                    throw ImportCancelled();
                }
            }
        }
        errno = 0;
        // Closing flushes what is still buffered, so a full disk may show up only here. The check
        // must come before finished is told of the file.
        out.close();
        if (!out) {
            fail(describeWriteFailure("Cannot finish music track", path));
        }
        if (finished) {
            finished(path);
        }
    }
}

} // namespace kavel
