#pragma once

// Long sounds read from disk while they play: a RIFF WAVE file's data chunk, or raw PCM spans of any
// file, looped endlessly through a ring that a refill thread keeps ahead of the mixer.

#include "audio/pcm_chunk_span.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavel {

inline constexpr uint64_t kStreamRingFrames = 65536;
inline constexpr size_t kStreamMaxSpans = 100000;
inline constexpr int kStreamRefillWaitMs = 10;

// The format fields and spans are set by the openers before start and only read afterwards; they
// are the read-only view the streamed clip is built from.
struct WavStream {
    std::ifstream file;
    uint64_t dataOffset = 0; // a music file's data chunk; 0 for span streams
    uint64_t totalFrames = 0;
    uint32_t sampleRate = 0;
    uint16_t channels = 0; // 1 or 2
    uint16_t bits = 0;     // 8 or 16
    uint32_t bytesPerFrame = 0;
    std::vector<uint8_t> ring; // absolute frame f lives in slot f mod kStreamRingFrames
    std::vector<PcmChunkSpan> spans;       // non-empty, in play order
    std::vector<uint64_t> spanStartFrames; // frame (within one pass) at which each span starts
    // readFrame <= writeFrame <= readFrame + kStreamRingFrames; frames between them are valid.
    std::atomic<uint64_t> writeFrame{0}; // written only by the refill thread (and by start)
    std::atomic<uint64_t> readFrame{0};  // written only by the renderer
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread thread;
    std::mutex mutex; // only for the refill thread's wait and its stop
    std::condition_variable wake;

    WavStream() = default;
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;
    // Stops and joins the refill thread: never call it on the audio thread or under the device lock.
    ~WavStream();

    // Primes the whole ring on the calling thread, then launches the refill thread. On failure
    // fills error (an empty text for a failed read) and returns false.
    bool start(std::string& error);
    // Tops the ring up to readFrame + kStreamRingFrames; false (and failed set) when a read fails.
    bool refill();
    void refillLoop();
    // The frame as two floats -1..1 (mono twice); false when the ring does not hold it yet.
    bool frameAt(uint64_t frame, float out[2]) const;
};

// Streams the single data chunk of a RIFF WAVE file. Empty on failure, with the reason, ": " and
// the path in error.
std::shared_ptr<WavStream> openMusicWav(const std::string& path, std::string& error);

// Streams the spans of a file as one sound, skipping empty spans. Empty on failure, with the
// reason, ": " and the path in error.
std::shared_ptr<WavStream> openPcmChunkStream(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits,
                                              const std::vector<PcmChunkSpan>& spans, std::string& error);

} // namespace kavel
