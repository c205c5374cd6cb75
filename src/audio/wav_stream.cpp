/*
 * Opens PCM sound on disk and plays it as an endless loop through a fixed ring of frames. Both
 * openers check their input, fill in the format and span table, then start the stream, which fills
 * the ring on the calling thread before a refill thread takes over. From then on the refill thread
 * advances writeFrame while frameAt reads behind it; the two share the ring without a lock,
 * relying on the atomic counters. Frame numbers keep growing across loops and are reduced modulo
 * the sound's length only to find file bytes. Opener failures are thrown as exceptions and turned
 * into an error text in one catch.
 */
#include "audio/wav_stream.h"

#include "audio/audio_clip.h"
#include "content/byte_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

struct StreamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// clear comes first because an earlier short read leaves the stream's fail bit set, and every
// later seek and read would then fail. A read that ends early counts as failure even if some bytes
// arrived.
bool readAt(std::ifstream& file, uint64_t offset, void* out, size_t count) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return !file.fail() && static_cast<size_t>(file.gcount()) == count;
}

// Opens at the end to learn the size; false when the file cannot be opened or measured.
bool openSized(std::ifstream& file, const std::string& path, int64_t& size) {
    file.open(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        return false;
    }
    // tellg gives -1 on failure, which is passed on with a true result, so both openers also test
    // for a negative size.
    size = static_cast<int64_t>(file.tellg());
    return true;
}

// Turns a false return into an exception so that the opener's catch adds the path. An empty text
// means the first fill could not read, and primeFailure stands in for it.
void startStream(WavStream& stream, const char* primeFailure) {
    std::string error;
    if (!stream.start(error)) {
        throw StreamError(error.empty() ? std::string(primeFailure) : error);
    }
}

} // namespace

WavStream::~WavStream() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so that it cannot fall between the refill thread's test of stop and
        // its going to sleep, where the notification would be lost and the join would last until
        // the wait times out.
        stop.store(true);
    }
    wake.notify_all();
    // Not joinable when an opener failed before the thread was launched.
    if (thread.joinable()) {
        thread.join();
    }
}

bool WavStream::start(std::string& error) {
    ring.assign(kStreamRingFrames * bytesPerFrame, 0);
    // Runs before the thread exists, so nothing else writes the ring or writeFrame. It needs
    // bytesPerFrame, totalFrames and the spans to be set already.
    if (!refill()) {
        error.clear();
        return false;
    }
    try {
        thread = std::thread(&WavStream::refillLoop, this);
    } catch (const std::system_error& e) {
        error = e.what();
        return false;
    }
    return true;
}

bool WavStream::refill() {
    const uint64_t r = readFrame.load(std::memory_order_acquire);
    uint64_t w = writeFrame.load(std::memory_order_relaxed);
    while (w - r < kStreamRingFrames && !stop.load(std::memory_order_relaxed)) {
        // totalFrames must not be zero here; the openers reject sounds without a frame. A sound
        // shorter than the ring is simply stored several times over.
        const uint64_t p = w % totalFrames;
        // The last span starting at or before p. With starts 0, 100 and 250, p = 100 gives
        // upper_bound index 2, hence span 1 at its frame 0.
        const size_t span =
            static_cast<size_t>(std::upper_bound(spanStartFrames.begin(), spanStartFrames.end(), p) -
                                spanStartFrames.begin()) -
            1;
        const uint64_t o = p - spanStartFrames[span];
        const uint64_t spanFrames = spans[span].bytes / bytesPerFrame;
        // The largest piece contiguous both in ring and file: free room, slots before the ring's
        // end, frames left in the span. With r = 1000 and w = 60000 the room is 6536 but only 5536
        // slots remain before the wrap, so the other 1000 go to slot 0 on the next turn. r - w may
        // wrap below zero; adding the ring size brings it back.
        const uint64_t count =
            std::min({r - w + kStreamRingFrames, kStreamRingFrames - w % kStreamRingFrames, spanFrames - o});
        uint8_t* slot = ring.data() + (w % kStreamRingFrames) * bytesPerFrame;
        if (!readAt(file, spans[span].offset + o * bytesPerFrame, slot, count * bytesPerFrame)) {
            failed.store(true);
            return false;
        }
        w += count;
        // Published only after the bytes are in place; the release pairs with the acquire in
        // frameAt, so a reader that sees the new count also sees the samples.
        writeFrame.store(w, std::memory_order_release);
    }
    return true;
}

void WavStream::refillLoop() {
    while (!stop.load()) {
        // A failed read ends the thread for good, leaving failed set; frames already in the ring
        // stay readable.
        if (!refill()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // The timeout is what makes the thread look at readFrame again. The predicate tests only
        // stop, so a spurious wake-up goes back to waiting.
        wake.wait_for(lock, std::chrono::milliseconds(kStreamRefillWaitMs), [this] { return stop.load(); });
    }
}

bool WavStream::frameAt(uint64_t frame, float out[2]) const {
    const uint64_t w = writeFrame.load(std::memory_order_acquire);
    // Testing frame >= w first keeps the subtraction from wrapping. With w = 70000 the ring holds
    // frames 4464 to 69999. The caller should ask for frames from readFrame on, since refill may
    // overwrite older slots at any moment.
    if (frame >= w || w - frame > kStreamRingFrames) {
        return false;
    }
    const uint8_t* p = ring.data() + (frame % kStreamRingFrames) * bytesPerFrame;
    if (bits == 8) {
        // 8-bit samples are unsigned around 128: 0 becomes -1 and 255 about 0.992.
        out[0] = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        out[1] = channels == 2 ? (static_cast<float>(p[1]) - 128.0f) / 128.0f : out[0];
    } else {
        out[0] = static_cast<float>(static_cast<int16_t>(loadU16(p))) / 32768.0f;
        out[1] = channels == 2 ? static_cast<float>(static_cast<int16_t>(loadU16(p + 2))) / 32768.0f : out[0];
    }
    return true;
}

std::shared_ptr<WavStream> openMusicWav(const std::string& path, std::string& error) {
    auto stream = std::make_shared<WavStream>();
    try {
        int64_t fileSize = 0;
        if (!openSized(stream->file, path, fileSize) || fileSize < 0) {
            throw StreamError("Music file unavailable");
        }
        const auto size = static_cast<uint64_t>(fileSize);
        if (size < 12) {
            throw StreamError("Truncated music WAV");
        }
        uint8_t header[12];
        if (!readAt(stream->file, 0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
            std::memcmp(header + 8, "WAVE", 4) != 0) {
            throw StreamError("Expected RIFF WAVE music");
        }
        // 64-bit, so a size field near 2^32 cannot wrap past the checks.
        const uint64_t riffEnd = uint64_t{loadU32(header + 4)} + 8;
        // The size field leaves out its own 8-byte header, and below 4 it would not even cover the
        // WAVE tag. Bytes after riffEnd are tolerated and ignored.
        if (riffEnd < 12 || riffEnd > size) {
            throw StreamError("Truncated music RIFF");
        }
        bool haveFormat = false;
        bool haveData = false;
        uint64_t dataBytes = 0;
        uint64_t offset = 12;
        while (offset < riffEnd) {
            if (riffEnd - offset < 8) {
                throw StreamError("Truncated music chunk");
            }
            uint8_t chunk[8];
            if (!readAt(stream->file, offset, chunk, sizeof chunk)) {
                throw StreamError("Cannot read music chunk");
            }
            const uint64_t length = loadU32(chunk + 4);
            // The check above guarantees 8 bytes are left, so this subtraction cannot wrap.
            if (length > riffEnd - offset - 8) {
                throw StreamError("Music chunk exceeds RIFF");
            }
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                // A longer format chunk is accepted; only its first 16 bytes are read.
                if (haveFormat || length < 16) {
                    throw StreamError("Invalid music format");
                }
                uint8_t fmt[16];
                if (!readAt(stream->file, offset + 8, fmt, sizeof fmt)) {
                    throw StreamError("Truncated music format");
                }
                const uint16_t tag = loadU16(fmt);
                const uint16_t channels = loadU16(fmt + 2);
                const uint32_t rate = loadU32(fmt + 4);
                const uint32_t byteRate = loadU32(fmt + 8);
                const uint16_t blockAlign = loadU16(fmt + 12);
                const uint16_t bits = loadU16(fmt + 14);
                if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < kAudioMinRate ||
                    rate > kAudioMaxRate) {
                    throw StreamError("Unsupported PCM music format");
                }
                // For 16-bit stereo at 44100 Hz, blockAlign must be 4 and byteRate 176400. The
                // 64-bit product cannot wrap.
                if (blockAlign != channels * bits / 8 || uint64_t{byteRate} != uint64_t{rate} * blockAlign) {
                    throw StreamError("Invalid music PCM alignment");
                }
                stream->sampleRate = rate;
                stream->channels = channels;
                stream->bits = bits;
                stream->bytesPerFrame = blockAlign;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (haveData || length == 0) {
                    throw StreamError("Invalid music data chunk");
                }
                stream->dataOffset = offset + 8;
                dataBytes = length;
                haveData = true;
            }
            // Odd chunks carry a padding byte: a length of 5 advances by 14. An odd last chunk
            // without its padding passes riffEnd and is rejected.
            offset += 8 + length + (length % 2);
            if (offset > riffEnd) {
                throw StreamError("Missing music chunk padding");
            }
        }
        // Checked after the loop because the data chunk may precede the format. The order of the
        // tests matters: bytesPerFrame is 0 until a format was found.
        if (!haveFormat || !haveData || dataBytes % stream->bytesPerFrame != 0) {
            throw StreamError("Missing or partial music PCM");
        }
        stream->totalFrames = dataBytes / stream->bytesPerFrame;
        stream->spans = {{stream->dataOffset, dataBytes}};
        stream->spanStartFrames = {0};
        startStream(*stream, "Cannot prime music buffer");
    } catch (const std::exception& e) {
        error = std::string(e.what()) + ": " + path;
        return nullptr;
    }
    error.clear();
    return stream;
}

std::shared_ptr<WavStream> openPcmChunkStream(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits,
                                              const std::vector<PcmChunkSpan>& spans, std::string& error) {
    auto stream = std::make_shared<WavStream>();
    try {
        if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < kAudioMinRate ||
            rate > kAudioMaxRate) {
            throw StreamError("Unsupported PCM stream format");
        }
        if (spans.empty() || spans.size() > kStreamMaxSpans) {
            throw StreamError("Invalid PCM chunk index");
        }
        int64_t fileSize = 0;
        if (!openSized(stream->file, path, fileSize)) {
            throw StreamError("PCM file unavailable");
        }
        if (fileSize < 0) {
            throw StreamError("Invalid PCM file size");
        }
        const auto size = static_cast<uint64_t>(fileSize);
        stream->sampleRate = rate;
        stream->channels = channels;
        stream->bits = bits;
        stream->bytesPerFrame = static_cast<uint32_t>(channels * bits / 8);
        for (const PcmChunkSpan& span : spans) {
            // Compared as offset then room left, so that no sum can wrap.
            if (span.offset > size || span.bytes > size - span.offset || span.bytes % stream->bytesPerFrame != 0) {
                throw StreamError("Invalid PCM chunk bounds");
            }
            if (span.bytes == 0) {
                continue;
            }
            stream->spans.push_back(span);
            // Stored before the total grows: spans of 400 and 800 bytes at 4 bytes per frame start
            // at 0 and 100, with 300 frames in all.
            stream->spanStartFrames.push_back(stream->totalFrames);
            stream->totalFrames += span.bytes / stream->bytesPerFrame;
        }
        // Reached when every span was empty; refill would otherwise divide by zero.
        if (stream->totalFrames == 0) {
            throw StreamError("Cannot prime PCM stream");
        }
        startStream(*stream, "Cannot prime PCM stream");
    } catch (const std::exception& e) {
        error = std::string(e.what()) + ": " + path;
        return nullptr;
    }
    error.clear();
    return stream;
}

} // namespace kavel
