/*
 * Copies files out of a disc image, hashes written files and checks free space before large
 * writes. copyIntroMovie ties these together: it looks the movie up in the disc index, checks the
 * space, copies into a temporary file and renames that into place. Failures are thrown as
 * exceptions. The image's stream position is shared by whoever reads the image, so each copy seeks
 * to its own start first.
 */
#include "import/resource_copy.h"

#include "content/fnv1a.h"
#include "import/file_helpers.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/statvfs.h>

namespace kavel {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Blocks open to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
// 4096000. On failure available is left as it was.
bool statvfsProbe(const std::filesystem::path& folder, uint64_t& available) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return false;
    }
    available = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

} // namespace

void copyDiscResource(DiscImage& image, const DiscEntry& file, const std::filesystem::path& destination,
                      const ImportProgressCallback& progress, const std::string& label) {
    if (file.directory || file.size > kMaxGameResourceSize) {
        fail("Invalid game resource extent");
    }
    errno = 0;
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail("Cannot create imported resource: " + destination.string());
    }
    const std::string shown = label.empty() ? destination.filename().string() : label;
    const uint64_t size = file.size;
    reportProgress(progress, ImportPhase::CopyingResources, shown, 0, size);

    // The extent counts whole stored sectors from the track start: with 2352-byte sectors, extent
    // 10 begins 23520 bytes into the track. The user size is rounded up to sectors, so 5000 bytes
    // take 3.
    const uint64_t start = image.trackStartByte + static_cast<uint64_t>(image.sectorSize) * file.extent;
    const uint64_t sectors = (size + kIsoBlockSize - 1) / kIsoBlockSize;
    // The first test keeps the unsigned subtraction from wrapping. The last sector must be present
    // in full even when the file uses only part of it.
    if (start > image.fileSize || image.fileSize - start < sectors * image.sectorSize) {
        fail("Truncated disc resource");
    }
    // A failed earlier read leaves the stream's fail flag set, and seekg would then do nothing.
    image.stream.clear();
    image.stream.seekg(static_cast<std::streamoff>(start));
    if (!image.stream) {
        fail("Cannot seek disc resource");
    }
    const bool raw = image.sectorSize != kIsoBlockSize || image.dataOffset != 0;
    std::vector<char> chunk(static_cast<size_t>(kCopyChunkSectors) * image.sectorSize);
    uint64_t copied = 0;
    while (copied < size) {
        // A file of 100000 bytes needs 49 sectors, read as 32 and then 17.
        const uint64_t n = std::min<uint64_t>((size - copied + kIsoBlockSize - 1) / kIsoBlockSize, kCopyChunkSectors);
        const std::streamsize want = static_cast<std::streamsize>(n * image.sectorSize);
        image.stream.read(chunk.data(), want);
        if (image.stream.gcount() != want) {
            fail("Truncated disc resource");
        }
        if (raw) {
            // Compacted in place: sector k's user bytes never lie below k * 2048.
            for (uint64_t k = 0; k < n; ++k) {
                // Source and target can overlap, hence memmove: with 2352-byte sectors and offset
                // 16, sector 1 moves from byte 2368 to 2048.
                std::memmove(chunk.data() + k * kIsoBlockSize, chunk.data() + k * image.sectorSize + image.dataOffset,
                             kIsoBlockSize);
            }
        }
        // Cuts the padding after the end of the file in its last sector.
        const uint64_t length = std::min<uint64_t>(size - copied, n * kIsoBlockSize);
        errno = 0;
        out.write(chunk.data(), static_cast<std::streamsize>(length));
        if (!out) {
            fail(describeWriteFailure("Cannot write imported resource", destination));
        }
        copied += length;
        // Reports after full chunks only; the call after the loop covers a short last one. A
        // callback returning false cancels the copy.
        if (n == kCopyChunkSectors && progress) {
            ImportProgress report;
            report.phase = static_cast<uint32_t>(ImportPhase::CopyingResources);
            report.label = shown;
            report.done = copied;
            report.total = size;
            if (!progress(report)) {
                throw ImportCancelled();
            }
        }
    }
    reportProgress(progress, ImportPhase::CopyingResources, shown, size, size);
    errno = 0;
    // Closing flushes buffered bytes, so a full disk may show up only here.
    out.close();
    if (!out) {
        fail(describeWriteFailure("Cannot finish imported resource", destination));
    }
}

uint64_t hashFile(const std::filesystem::path& path, const ImportProgressCallback& progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("Cannot verify imported file: " + path.string());
    }
    const uint64_t expected = std::filesystem::file_size(path);
    const std::string label = "Verifying " + path.filename().string();
    std::vector<char> block(kHashBlockSize);
    uint64_t hash = kFnv1a64Offset;
    uint64_t done = 0;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<size_t>(in.gcount());
        hash = fnv1a64(hash, reinterpret_cast<const uint8_t*>(block.data()), count);
        done += count;
        reportProgress(progress, ImportPhase::VerifyingAndSaving, label, done, expected);
        // A short block means end of file or a read error; the check after the loop tells them
        // apart and also catches a size that changed. A file of exactly 131072 bytes takes a
        // third, empty read.
        if (count < block.size()) {
            break;
        }
    }
    if (!in.eof() || done != expected) {
        fail("Cannot verify complete imported file: " + path.string());
    }
    return hash;
}

// Returns a reference, so assigning through it replaces the probe for the whole process.
FreeSpaceProbe& freeSpaceProbe() {
    static FreeSpaceProbe probe = statvfsProbe;
    return probe;
}

void checkAvailableSpace(const std::filesystem::path& folder, uint64_t bytes, uint64_t available) {
    // Comparing before subtracting avoids unsigned wrap. For 5000000 bytes, 6048576 must be
    // available, and the message asks for 6 MiB.
    if (available >= bytes && available - bytes >= kFreeSpaceMargin) {
        return;
    }
    // The need in MiB rounded up, plus the margin; no overflow below 2^64 - 2 MiB.
    const uint64_t need = bytes / kFreeSpaceMargin + (bytes % kFreeSpaceMargin != 0 ? 1 : 0) + 1;
    fail("Not enough free space for game files. Need " + std::to_string(need) + " MiB in " + folder.string() +
         ". Free space, then Retry.");
}

void checkFreeSpace(const std::filesystem::path& folder, uint64_t bytes) {
    uint64_t available = 0;
    if (!freeSpaceProbe()(folder, available)) {
        fail("Cannot check free space in " + folder.string());
    }
    checkAvailableSpace(folder, bytes, available);
}

bool copyIntroMovie(const DiscSource& source, const std::filesystem::path& dataFolder,
                    const ImportProgressCallback& progress) {
    if (!findEntryIgnoringCase(dataFolder, "Intro.avi").empty()) {
        return false;
    }
    DiscImage image = openDiscImage(source);
    const DiscIndex index = indexDiscResources(image);
    const auto movie = index.find("INTRO.AVI");
    if (movie == index.end()) {
        return false;
    }
    checkFreeSpace(dataFolder, movie->second.size);
    // Lies in the data folder so that the rename stays on one volume.
    const std::filesystem::path temporary = dataFolder / (".intro-" + std::to_string(monotonicTicks()));
    try {
        copyDiscResource(image, movie->second, temporary, progress, "Intro.avi");
        // Flushed before the rename, so that Intro.avi never names data still unwritten after a
        // crash.
        syncImportedPath(temporary, false);
        reportProgress(progress, ImportPhase::VerifyingAndSaving, "Saving intro movie", 0, 0);
        std::filesystem::rename(temporary, dataFolder / "Intro.avi");
    } catch (...) {
        // The non-throwing remove keeps the original exception as the one rethrown.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    syncImportedPath(dataFolder, true);
    return true;
}

} // namespace kavel
