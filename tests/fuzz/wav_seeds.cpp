#include "content/wav.h"
#include "fuzz/seeds.h"
#include "writers/wav_writer.h"

#include <string>
#include <vector>

namespace {

kavel::fuzzseeds::Registration reg("wav", [](kavel::fuzzseeds::Sink& s) {
    kavel::PcmData mono8{8000, 1, 8, {0x80, 0x90, 0xA0, 0xB0, 0xC0}};
    kavel::PcmData stereo16{44100, 2, 16, {1, 0, 0xFF, 0xFF, 2, 0, 0xFE, 0xFF}};
    s.add("mono8.wav", kavel::writeWav(mono8));
    s.add("stereo16.wav", kavel::writeWav(stereo16));
    s.add("data_first.wav", kavel::writeWav(mono8, {.dataFirst = true}));
    s.add("extra_chunks.wav",
          kavel::writeWav(stereo16, {.extra = {{"LIST", {'I', 'N', 'F'}}}, .fmtTail = {0, 0}, .trailing = {7}}));

    // The limits: both ends of the rate range and one step outside each, a format chunk one
    // byte short, an empty data chunk, and the largest sizes a RIFF header and a chunk can state.
    const std::pair<uint32_t, const char*> rates[] = {{kavel::kWavMinRate, "rate_lowest.wav"},
                                                      {kavel::kWavMinRate - 1, "rate_too_low.wav"},
                                                      {kavel::kWavMaxRate, "rate_highest.wav"},
                                                      {kavel::kWavMaxRate + 1, "rate_too_high.wav"}};
    for (const auto& [rate, name] : rates) {
        kavel::PcmData pcm = mono8;
        pcm.sampleRate = rate;
        s.add(name, kavel::writeWav(pcm));
    }
    std::vector<uint8_t> shortFormat = kavel::wavFormatContent(8000, 1, 8);
    shortFormat.pop_back();
    const kavel::WavChunk shortChunks[] = {{"fmt ", shortFormat}, {"data", mono8.bytes}};
    s.add("format_one_byte_short.wav", kavel::writeRiffWave(shortChunks));
    const kavel::WavChunk emptyData[] = {{"fmt ", kavel::wavFormatContent(8000, 1, 8)}, {"data", {}}};
    s.add("data_empty.wav", kavel::writeRiffWave(emptyData));
    std::vector<uint8_t> riffTooLarge = kavel::writeWav(mono8);
    for (size_t i = 4; i < 8; ++i) {
        riffTooLarge[i] = 0xFF;
    }
    s.add("riff_size_largest.wav", riffTooLarge);
    const kavel::WavChunk hugeChunk[] = {{"fmt ", kavel::wavFormatContent(8000, 1, 8)}, {"data", mono8.bytes}};
    std::vector<uint8_t> chunkTooLarge = kavel::writeRiffWave(hugeChunk);
    // The data chunk's size field: after "RIFF", its size, "WAVE", the format chunk and "data".
    const size_t dataSize = 12 + 8 + 16 + 4;
    for (size_t i = dataSize; i < dataSize + 4; ++i) {
        chunkTooLarge[i] = 0xFF;
    }
    s.add("chunk_size_largest.wav", chunkTooLarge);
});

} // namespace
