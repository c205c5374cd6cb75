#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/level_writer.h"

#include <vector>

namespace {

kavel::fuzzseeds::Registration reg("animated_terrain", [](kavel::fuzzseeds::Sink& s) {
    const kavel::AnimationNameGroup groups[] = {
        {"ANM_", {{"RIPPLE", 3}, {"FOAM", 7}}}, {"SEQ_", {{"OTHER", 1}}}, {"ANM_", {{"GLOW", 2}, {"RIPPLE", 9}}}};
    s.add("names_lzss.gaf", kavel::writeAnimationNameTable(groups));
    s.add("names_stored.gaf", kavel::writeAnimationNameTable(groups, kavel::kStreamStored));

    // The limits: no group at all, a name that is its terminator alone, a name length of zero
    // and one a byte longer than the names hold, and the largest group count over one record.
    s.add("no_groups.gaf", kavel::writeAnimationNameTable({}));
    const kavel::AnimationNameGroup unnamed[] = {{"ANM_", {{"", 4}}}};
    s.add("empty_name.gaf", kavel::writeAnimationNameTable(unnamed));
    const kavel::AnimationNameGroup single[] = {{"ANM_", {{"WAVE", 5}}}};
    for (const uint32_t length : {0u, 6u}) {
        std::vector<kavel::StreamSpec> streams = kavel::animationNameStreams(single);
        kavel::ByteWriter record;
        record.u32(length);
        record.u32(5);
        record.zeros(4);
        streams[2].bytes = record.bytes;
        s.add(length == 0 ? "name_length_zero.gaf" : "name_length_one_beyond.gaf",
              kavel::writeAnimationNameFile(streams));
    }
    std::vector<kavel::StreamSpec> counted = kavel::animationNameStreams(single);
    counted[0].bytes[0] = counted[0].bytes[1] = counted[0].bytes[2] = counted[0].bytes[3] = 0xFF;
    s.add("group_count_largest.gaf", kavel::writeAnimationNameFile(counted));
});

} // namespace
