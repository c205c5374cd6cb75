/*
 * Builds RIFF WAVE files from a list of chunks. The options set the chunk order and add extra
 * content, and the generic chunk writer then handles sizes and padding for whatever list it
 * receives.
 */
#include "writers/wav_writer.h"

#include "writers/byte_writer.h"

#include <utility>

namespace kavel {

std::vector<uint8_t> wavFormatContent(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) {
    // Bytes per frame: 16-bit stereo gives 4, and 176400 bytes a second at 44100 Hz.
    const uint16_t blockAlign = static_cast<uint16_t>(bitsPerSample / 8 * channels);
    ByteWriter w;
    w.u16(1);
    w.u16(channels);
    w.u32(sampleRate);
    w.u32(blockAlign * sampleRate);
    w.u16(blockAlign);
    w.u16(bitsPerSample);
    return std::move(w.bytes);
}

std::vector<uint8_t> writeRiffWave(std::span<const WavChunk> chunks) {
    ByteWriter w;
    w.text("RIFF");
    // Placeholder, patched once the chunks are written and the total is known.
    w.u32(0);
    w.text("WAVE");
    for (const WavChunk& chunk : chunks) {
        w.text(chunk.id);
        w.u32(static_cast<uint32_t>(chunk.bytes.size()));
        w.raw(chunk.bytes);
        // The pad byte is left out of the chunk's own size but counts in the RIFF size.
        if (chunk.bytes.size() % 2 != 0) {
            w.u8(0);
        }
    }
    w.patchU32(4, static_cast<uint32_t>(w.size() - 8));
    return std::move(w.bytes);
}

std::vector<uint8_t> writeWav(const PcmData& pcm, const WavOptions& options) {
    std::vector<WavChunk> chunks = options.extra;
    WavChunk format{"fmt ", wavFormatContent(pcm.sampleRate, pcm.channels, pcm.bitsPerSample)};
    format.bytes.insert(format.bytes.end(), options.fmtTail.begin(), options.fmtTail.end());
    WavChunk data{"data", pcm.bytes};
    if (options.dataFirst) {
        chunks.push_back(std::move(data));
        chunks.push_back(std::move(format));
    } else {
        chunks.push_back(std::move(format));
        chunks.push_back(std::move(data));
    }
    std::vector<uint8_t> bytes = writeRiffWave(chunks);
    // Appended after the size was patched, so the RIFF size does not cover these bytes.
    bytes.insert(bytes.end(), options.trailing.begin(), options.trailing.end());
    return bytes;
}

} // namespace kavel
