#pragma once

// Reads the intro's frames in file order on a thread of its own, ahead of playback and within a
// fixed budget, so that the main thread takes them from memory.

#include "audio/pcm_chunk_span.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavel {

// Frame bytes held or in flight at once; larger frames are never read by the thread.
constexpr uint64_t kIntroReadAheadBudget = 524288;

class IntroReadAhead {
public:
    // Opens its own handle on `path` and starts reading from frame 0. Throws
    // "Intro AVI unavailable for read-ahead", or the platform's error when no thread starts.
    IntroReadAhead(const std::string& path, std::vector<PcmChunkSpan> frames);
    // Stops and joins the thread.
    ~IntroReadAhead();
    IntroReadAhead(const IntroReadAhead&) = delete;
    IntroReadAhead& operator=(const IntroReadAhead&) = delete;

    // The bytes of frame `index` (at most the budget); waits for them. A request out of playback
    // order restarts the reading there. Throws std::runtime_error with the stored read error.
    std::vector<uint8_t> take(uint64_t index);

    // Hands a taken frame's buffer back so that later reads reuse its memory.
    void recycle(std::vector<uint8_t>&& bytes);

    // A consistent view of the reader, for diagnostics.
    struct Status {
        uint64_t reservedBytes = 0;
        uint64_t nextIndex = 0;
        int64_t readingIndex = -1;
        uint64_t generation = 0;
        std::vector<uint64_t> buffered; // indexes, front first
        std::string error;
    };
    Status status() const;

private:
    struct BufferedFrame {
        uint64_t index = 0;
        std::vector<uint8_t> bytes;
    };

    void run();
    void dropFront();

    std::ifstream file;
    std::vector<PcmChunkSpan> frames;
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<BufferedFrame> buffered;
    uint64_t reservedBytes = 0;
    uint64_t nextIndex = 0;
    int64_t readingIndex = -1;
    uint64_t generation = 0;
    bool stopping = false;
    std::string error;
    std::vector<std::vector<uint8_t>> spare; // recycled buffers, at most kMaxSpare
    std::thread thread;
};

} // namespace kavel
