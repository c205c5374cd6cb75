/*
 * Walks the chunks of a RIFF WAVE buffer once and returns its samples with their format. parseWav
 * checks the outer header, narrows the reader to the declared RIFF size and then looks for "fmt "
 * and "data", skipping other chunks. The two may come in either order, because the checks that
 * need both wait until the last chunk has been passed. Until then data is only a view into the
 * input; the samples are copied once, at the end.
 */
#include "content/wav.h"

#include "content/byte_reader.h"

#include <cstring>
#include <utility>

namespace kavel {

namespace {

// The array bound of 5 admits only four-character literals. tag must hold at least 4 bytes, which
// both callers' 4-byte reads provide.
bool tagIs(std::span<const uint8_t> tag, const char (&name)[5]) {
    return std::memcmp(tag.data(), name, 4) == 0;
}

struct WavFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

bool readFormat(std::span<const uint8_t> content, WavFormat& format) {
    if (content.size() < kWavFmtMinBytes) {
        return false;
    }
    ByteReader reader(content);
    uint16_t formatTag = 0;
    uint32_t byteRate = 0;
    // These reads go unchecked because the size test above covers them: 2 + 2 + 4 + 4 + 2 + 2 = 16
    // bytes.
    reader.readU16(formatTag);
    reader.readU16(format.channels);
    reader.readU32(format.sampleRate);
    reader.readU32(byteRate);
    reader.readU16(format.blockAlign);
    reader.readU16(format.bitsPerSample);
    if (formatTag != kWavFormatPcm || (format.channels != 1 && format.channels != 2)) {
        return false;
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        return false;
    }
    if (format.sampleRate < kWavMinRate || format.sampleRate > kWavMaxRate) {
        return false;
    }
    // A block is one sample for each channel: 16-bit stereo gives 16 / 8 * 2 = 4. At 44,100 Hz the
    // byte rate must then be 176,400.
    if (format.blockAlign != format.bitsPerSample / 8 * format.channels) {
        return false;
    }
    return static_cast<uint64_t>(byteRate) == static_cast<uint64_t>(format.blockAlign) * format.sampleRate;
}

} // namespace

bool parseWav(std::span<const uint8_t> bytes, PcmData& out) {
    ByteReader reader(bytes);
    std::span<const uint8_t> riff;
    std::span<const uint8_t> wave;
    uint32_t riffSize = 0;
    if (!reader.readSpan(4, riff) || !reader.readU32(riffSize) || !reader.readSpan(4, wave)) {
        return false;
    }
    // The RIFF size counts the WAVE tag, so it is at least 4.
    if (!tagIs(riff, "RIFF") || !tagIs(wave, "WAVE") || riffSize < 4) {
        return false;
    }
    // Bytes after the RIFF chunk are ignored; its declared size must be present.
    const uint64_t end64 = 8 + static_cast<uint64_t>(riffSize);
    if (end64 > bytes.size()) {
        return false;
    }
    const size_t end = static_cast<size_t>(end64);
    reader = ByteReader(bytes.first(end));
    reader.seek(kWavHeaderBytes);

    bool haveFormat = false;
    bool haveData = false;
    WavFormat format;
    std::span<const uint8_t> data;
    while (reader.remaining() >= kWavChunkHeaderBytes) {
        std::span<const uint8_t> id;
        uint32_t size = 0;
        // The loop condition guarantees the 8 bytes read here; only the content can run short.
        reader.readSpan(4, id);
        reader.readU32(size);
        std::span<const uint8_t> content;
        if (!reader.readSpan(size, content)) {
            return false;
        }
        if (tagIs(id, "fmt ")) {
            if (haveFormat || !readFormat(content, format)) {
                return false;
            }
            haveFormat = true;
        } else if (tagIs(id, "data")) {
            if (haveData) {
                return false;
            }
            haveData = true;
            data = content;
        }
        // The size leaves out the pad byte: a chunk of size 5 takes up 6 bytes.
        if ((size & 1u) != 0 && !reader.skip(1)) {
            return false; // the pad byte of an odd-sized last chunk is missing
        }
        if (reader.atEnd()) {
            // haveFormat is tested before the modulo, since blockAlign is 0 until a format has
            // been accepted.
            if (!haveFormat || !haveData || data.empty() || data.size() % format.blockAlign != 0) {
                return false;
            }
            PcmData pcm;
            pcm.sampleRate = format.sampleRate;
            pcm.channels = format.channels;
            pcm.bitsPerSample = format.bitsPerSample;
            pcm.bytes.assign(data.begin(), data.end());
            out = std::move(pcm);
            return true;
        }
    }
    // No chunks at all, or 1 to 7 stray bytes inside the RIFF chunk.
    return false;
}

} // namespace kavel
