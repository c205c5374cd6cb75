#include "fuzz/seeds.h"
#include "writers/wav_writer.h"

namespace {

kavel::fuzzseeds::Registration reg("wav", [](kavel::fuzzseeds::Sink& s) {
    kavel::PcmData mono8{8000, 1, 8, {0x80, 0x90, 0xA0, 0xB0, 0xC0}};
    kavel::PcmData stereo16{44100, 2, 16, {1, 0, 0xFF, 0xFF, 2, 0, 0xFE, 0xFF}};
    s.add("mono8.wav", kavel::writeWav(mono8));
    s.add("stereo16.wav", kavel::writeWav(stereo16));
    s.add("data_first.wav", kavel::writeWav(mono8, {.dataFirst = true}));
    s.add("extra_chunks.wav",
          kavel::writeWav(stereo16, {.extra = {{"LIST", {'I', 'N', 'F'}}}, .fmtTail = {0, 0}, .trailing = {7}}));
});

} // namespace
