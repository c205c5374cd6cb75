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
    uint64_t payload = 0;  // saveChecksum of the bytes after the plain header
    uint32_t adler = 0;    // Adler-32 of every byte, when asked for
    bool complete = true; // false when the thread could not make its own copy
};

struct BackgroundChecksum {
    // Starts summing the plain file at `file` as its bytes are published; false when the thread
    // is busy or cannot start, and nothing runs. With `onlyIfAwake`, also false when the thread
    // sleeps (it has had no job for a while): it is then woken for the next decode, as a file
    // too small to outlast its wake-up is summed sooner alone.
    bool start(const uint8_t* file, bool withAdler, bool onlyIfAwake);
    // Starts inflating the raw deflate data on the thread into a copy of its own and summing the
    // `inflatedSize` bytes of that copy, Adler-32 included. `file` is the caller's own copy, which
    // the caller inflates meanwhile, publishes as it likes and closes; it is summed here when the
    // thread has not begun or cannot copy. A small file's bytes, read by the thread while they are
    // in the caller's cache, would make the caller's next writes to that memory wait for the
    // other core: the thread's own copy keeps the two caches apart, for the price of a second
    // inflate on a core that would otherwise wait. Only when the thread is awake, as above.
    bool startInflating(const uint8_t* deflated, size_t deflatedSize, size_t inflatedSize, const uint8_t* file);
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

    // Takes a job the thread has not begun back: true, and nothing runs; false when it has begun.
    bool takeBack();

    bool running = false;

private:
    bool post(const uint8_t* file, bool withAdler, const uint8_t* deflated, size_t deflatedSize, size_t inflatedSize,
              bool onlyIfAwake);

    ChecksumWorker* worker = nullptr;
    const uint8_t* bytes = nullptr;
    bool adler = false;
    size_t closedSize = 0;
};

// The same sums on the calling thread.
FileSums sumFile(const uint8_t* file, size_t size, bool withAdler);

} // namespace kavel
