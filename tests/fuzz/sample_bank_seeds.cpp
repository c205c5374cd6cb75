#include "content/sample_bank.h"
#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/chunk_writer.h"
#include "writers/sample_bank_writer.h"

#include <string>

namespace {

// One SND_ record with every field given, for the cases the writer never makes.
kavel::ByteVector sndRecord(uint32_t storedSize, uint32_t rate, uint32_t frames, size_t pcmBytes) {
    kavel::ByteWriter w;
    w.text("SND_");
    w.u32(storedSize);
    w.u32(0);
    w.u32(kavel::kSndHeaderWord);
    w.u32(0);
    w.u32(rate);
    w.u32(8);
    w.u32(1);
    w.u32(frames);
    w.zeros(pcmBytes);
    return std::move(w.bytes);
}

kavel::fuzzseeds::Registration reg("sample_bank", [](kavel::fuzzseeds::Sink& s) {
    const std::vector<kavel::PcmData> samples = {
        {22050, 1, 8, {0x80, 0x81, 0x82}},
        {11025, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0}},
    };
    s.add("lzss.gaf", kavel::writeGafSampleBank(samples));
    s.add("stored.gaf", kavel::writeGafSampleBank(samples, {kavel::kStreamStored, false}));
    s.add("other_chunks.gaf", kavel::writeGafSampleBank(samples, {kavel::kStreamLzss, true}));
    s.add("empty.gaf", kavel::writeGafSampleBank({}));

    // The limits, each at its largest legal value and one beyond: the rate, the padding after
    // the PCM bytes, and the sample count (whose records do not follow).
    for (const uint32_t extra : {0u, 1u}) {
        const std::string suffix = extra == 0 ? "_largest.gaf" : "_too_large.gaf";
        const kavel::ByteVector rate = sndRecord(4, kavel::kSndMaxRate + extra, 4, 4);
        s.add("rate" + suffix, kavel::writeChunkFile(kavel::sampleBankTree(1, rate)));
        // Four stored bytes after one frame, or eight after four: padding 3, then 4.
        const uint32_t stored = 4 + 4 * extra;
        const kavel::ByteVector padded = sndRecord(stored, 22050, stored - kavel::kSndMaxPadding - extra, stored);
        s.add("padding" + suffix, kavel::writeChunkFile(kavel::sampleBankTree(1, padded)));
        const kavel::ChunkNode counted = kavel::chunkParent(
            "GAF_", {kavel::chunkParent("HEAD", {kavel::sampleCountChunk(kavel::kGafMaxSamples + extra)}),
                     kavel::chunkParent("DATA", {kavel::sampleDataChunk(1, rate)})});
        s.add("count" + suffix, kavel::writeChunkFile(counted));
    }
    // A record that holds no frame at all.
    s.add("zero_frames.gaf", kavel::writeChunkFile(kavel::sampleBankTree(1, sndRecord(0, 22050, 0, 0))));
});

} // namespace
