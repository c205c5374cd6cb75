#pragma once

// The sums of a plain save file, computed on the process's one background thread while the caller
// inflates or reads the same bytes: the container's checksum of the payload behind the header and,
// for a packed file, the zlib stream's Adler-32 of the whole. The thread starts on first use and
// serves one decode at a time; a decode that finds it busy, or cannot start it, sums itself.

#include <cstddef>
#include <cstdint>

namespace kavel {

struct ChecksumWorker;

struct FileSums {
    uint64_t payload = 0; // saveChecksum of the bytes after the plain header
    uint32_t adler = 0;   // Adler-32 of every byte, when asked for
};

struct BackgroundChecksum {
    // Starts summing the plain file at `file` as its bytes are published; false when the thread
    // is busy or cannot start, and nothing runs.
    bool start(const uint8_t* file, bool withAdler);
    // The first `ready` bytes are final and stay in place until wait() returns.
    void publish(size_t ready);
    // All `size` bytes are final.
    void close(size_t size);
    // The sums of the closed file, once the thread has them, or summed here when the thread has
    // not begun; running is false afterwards.
    FileSums wait();
    // A sum still running is stopped first, so the caller may free the bytes after this.
    ~BackgroundChecksum();

    BackgroundChecksum() = default;
    BackgroundChecksum(const BackgroundChecksum&) = delete;
    BackgroundChecksum& operator=(const BackgroundChecksum&) = delete;

    bool running = false;

private:
    // Takes a job the thread has not begun back; false when it has.
    bool takeBack();

    ChecksumWorker* worker = nullptr;
    const uint8_t* bytes = nullptr;
    bool adler = false;
    size_t closedSize = 0;
};

// The same sums on the calling thread.
FileSums sumFile(const uint8_t* file, size_t size, bool withAdler);

} // namespace kavel
