/*
 * Builds inputs for both forms the streaming target accepts: WAV files, and span lists that begin
 * with 'P'. The WAV seeds vary chunk order, padding and the stated RIFF size, while spanInput
 * writes a span table followed by the PCM it refers to. Span offsets count from the start of the
 * whole input, so they must allow for the table's own length.
 */
#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/wav_writer.h"

#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites bytes 4 to 7, the little-endian size after "RIFF", so the input must hold at least
// eight bytes. It works on its own copy and leaves the caller's file unchanged.
Bytes withRiffSize(Bytes bytes, uint32_t size) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return bytes;
}

// The span form of the target: 'P', the format byte, the spans, then the PCM they point into.
Bytes spanInput(uint8_t format, const std::vector<std::pair<uint64_t, uint64_t>>& spans, size_t pcmBytes) {
    kavel::ByteWriter w;
    w.u8('P');
    w.u8(format);
    w.u16(static_cast<uint16_t>(spans.size()));
    for (const auto& [offset, bytes] : spans) {
        // Low word before high word, the order in which openSpans joins them again.
        w.u32(static_cast<uint32_t>(offset));
        w.u32(static_cast<uint32_t>(offset >> 32));
        w.u32(static_cast<uint32_t>(bytes));
        w.u32(static_cast<uint32_t>(bytes >> 32));
    }
    for (size_t i = 0; i < pcmBytes; ++i) {
        w.u8(static_cast<uint8_t>(i * 37));
    }
    // The move is needed because a member of a local is otherwise copied on return.
    return std::move(w.bytes);
}

kavel::fuzzseeds::Registration reg("wav_stream", [](kavel::fuzzseeds::Sink& s) {
    const kavel::PcmData odd{22050, 1, 8, {0x80, 0x90, 0xA0, 0xB0, 0xC0}};
    const kavel::PcmData stereo{44100, 2, 16, {1, 0, 0xFF, 0xFF, 2, 0, 0xFE, 0xFF, 9, 9, 9, 9}};
    const Bytes padded = kavel::writeWav(odd);
    s.add("final_pad.wav", padded);
    Bytes unpadded = padded;
    unpadded.pop_back();
    // The RIFF size excludes the first eight bytes; restating it after the removal leaves the
    // absent pad byte as the only difference.
    s.add("final_pad_missing.wav", withRiffSize(unpadded, static_cast<uint32_t>(unpadded.size() - 8)));
    s.add("stereo16.wav", kavel::writeWav(stereo));
    const Bytes plain = kavel::writeWav(stereo);
    s.add("riff_size_at_file_size.wav", withRiffSize(plain, static_cast<uint32_t>(plain.size() - 8)));
    // One more than the bytes that follow the size field.
    s.add("riff_size_past_file_size.wav", withRiffSize(plain, static_cast<uint32_t>(plain.size() - 7)));
    s.add("list_chunk.wav", kavel::writeWav(stereo, {.extra = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}}}));
    s.add("data_first.wav", kavel::writeWav(odd, {.dataFirst = true, .trailing = {1, 2, 3}}));
    const std::vector<kavel::WavChunk> twoData = {{"fmt ", kavel::wavFormatContent(22050, 1, 8)},
                                                  {"data", {1, 2}},
                                                  {"data", {3}}};
    s.add("two_data.wav", kavel::writeRiffWave(twoData));

    // Tag, format and count take 4 bytes and three spans 16 each, so PCM starts at 52.
    const uint64_t header = 4 + 3 * 16;
    // The file is 52 + 48 = 100 bytes and the last span, 92 + 8, ends exactly there; the middle
    // one is empty.
    s.add("spans_16bit_stereo.pcm", spanInput(0x07, {{header, 12}, {header + 20, 0}, {header + 40, 8}}, 48));
    // With two spans PCM starts at 36, and the second span points at the tag byte itself.
    s.add("spans_8bit_mono.pcm", spanInput(0x00, {{header - 16, 4}, {0, 1}}, 16));
    // One span puts the PCM at 20 and the file's end at 36, so offset 52 already lies beyond it.
    s.add("span_past_end.pcm", spanInput(0x02, {{header, 400}}, 16));
    s.add("spans_empty.pcm", spanInput(0x02, {{header, 0}, {0, 0}}, 16));
});

} // namespace
