#include "fuzz/seeds.h"
#include "writers/sample_bank_writer.h"

#include <vector>

namespace {

kavel::fuzzseeds::Registration reg("sample_bank", [](kavel::fuzzseeds::Sink& s) {
    const std::vector<kavel::PcmData> samples = {
        {22050, 1, 8, {0x80, 0x81, 0x82}},
        {11025, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0}},
    };
    s.add("lzss.gaf", kavel::writeGafSampleBank(samples));
    s.add("stored.gaf", kavel::writeGafSampleBank(samples, {kavel::kStreamStored, false}));
    s.add("other_chunks.gaf", kavel::writeGafSampleBank(samples, {kavel::kStreamLzss, true}));
    s.add("empty.gaf", kavel::writeGafSampleBank({}));
});

} // namespace
