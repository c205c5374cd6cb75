/*
 * Builds the starting files of the GAF target. One small animation mixes picture formats, looping,
 * ping-pong and backward sequences, and is written with default options and with stored streams. A
 * minimal animation of one picture and one step is the base for the files whose head counts are
 * altered, and further seeds take one picture side to its limit and past it.
 */
#include <string>

#include "fuzz/seeds.h"
#include "writers/gaf_writer.h"

namespace {

using namespace kavel;

GafImage picture(uint32_t width, uint32_t height, uint32_t format, uint16_t colour) {
    GafImage image = gafImageFromPixels(width, height, std::vector<uint16_t>(size_t{width} * height, colour));
    image.format = format;
    // The cast to a signed type comes before the minus, since negating the unsigned value would
    // wrap. A 3 by 3 picture gets offsets -1 and -3, and 1 for the mirrored x.
    image.xOffset = -static_cast<int32_t>(width / 2);
    image.yOffset = -static_cast<int32_t>(height);
    image.mirroredXOffset = static_cast<int32_t>(width / 2);
    image.mirroredYOffset = 1;
    return image;
}

GafAnimation animation() {
    GafAnimation a;
    a.images = {picture(3, 3, kGafFormat111, 0x7FFF), picture(1, 2, kGafFormat311, 0x7C1F),
                picture(4, 1, kGafFormat40000122, 0x0421), picture(2, 2, kGafFormat40000322, 0x1234)};
    GafSequence looping{{gafStep(0, 2, 5), gafStep(1, 1), gafStep(2, 3)}, kGafSequenceLoop, 2};
    looping.steps[1].flags = 6 | kGafStepMirrorX | kGafStepLoop;
    looping.steps[2].effects = kGafEffectTint | kGafEffectScaleBoth;
    looping.steps[2].effectValue = 120;
    // The middle step shows no picture, so playback in both directions has to pass over
    // kGafNoImage.
    GafSequence pingPong{
        {gafStep(3, 1), gafStep(kGafNoImage, 0), gafStep(0, 1)}, kGafSequenceLoop | kGafSequencePingPong, 3};
    GafSequence backwards{{gafStep(1, 1), gafStep(2, 1)}, kGafSequenceBackwards, 0};
    GafSequence zeroLength{{gafStep(0, 0), gafStep(1, 0)}, kGafSequenceLoop, 1};
    // The last sequence has no steps, which gives the playback check a count of 0.
    a.sequences = {looping, pingPong, backwards, zeroLength, GafSequence{}};
    return a;
}

void writeSeeds(fuzzseeds::Sink& s) {
    const GafAnimation a = animation();
    s.add("packed.gaf", writeGaf(a));
    GafWriteOptions stored;
    stored.gobMethod = kStreamStored;
    stored.anmMethod = kStreamStored;
    s.add("stored.gaf", writeGaf(a, stored));
    GafAnimation single;
    single.images = {picture(1, 1, kGafFormat111, 0)};
    single.sequences = {GafSequence{{gafStep(0, 1)}, 0, 0}};
    s.add("single.gaf", writeGaf(single, stored));

    // The limits: the widest and tallest legal pictures and one pixel more, and head counts at
    // the largest legal value and one beyond (the records do not follow either).
    for (const uint32_t extra : {0u, 1u}) {
        const uint32_t side = kGafMaxDimension + extra;
        const char* suffix = extra == 0 ? "largest" : "too_large";
        for (const bool wide : {true, false}) {
            GafAnimation big;
            // Only one side is long and the other is 1, so the limit is reached with a single row
            // or column of pixels instead of a full square.
            big.images = {picture(wide ? side : 1, wide ? 1 : side, kGafFormat111, 0x03E0)};
            big.sequences = {GafSequence{{gafStep(0, 1)}, 0, 0}};
            s.add(std::string(wide ? "width_" : "height_") + suffix + ".gaf", writeGaf(big));
        }
        GafFileLayout counts = layoutGaf(single);
        // Only the number in the head changes; the layout still holds the one picture of single.
        counts.imageCount = kGafMaxImages + extra;
        s.add(std::string("image_count_") + suffix + ".gaf", writeGafFile(counts));
        // Laid out afresh so that the image count is right again and the sequence count is the
        // only one altered.
        counts = layoutGaf(single);
        counts.sequenceCount = kGafMaxSequences + extra;
        s.add(std::string("sequence_count_") + suffix + ".gaf", writeGafFile(counts));
    }
    // Nothing at all: no pictures and no sequences.
    s.add("empty.gaf", writeGaf(GafAnimation{}));
}

fuzzseeds::Registration reg("gaf", writeSeeds);

} // namespace
