#include "fuzz/seeds.h"
#include "writers/level_writer.h"

namespace {

kavel::fuzzseeds::Registration reg("animated_terrain", [](kavel::fuzzseeds::Sink& s) {
    const kavel::AnimationNameGroup groups[] = {
        {"ANM_", {{"RIPPLE", 3}, {"FOAM", 7}}}, {"SEQ_", {{"OTHER", 1}}}, {"ANM_", {{"GLOW", 2}, {"RIPPLE", 9}}}};
    s.add("names_lzss.gaf", kavel::writeAnimationNameTable(groups));
    s.add("names_stored.gaf", kavel::writeAnimationNameTable(groups, kavel::kStreamStored));
});

} // namespace
