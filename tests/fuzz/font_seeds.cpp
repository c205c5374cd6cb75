#include "fuzz/seeds.h"
#include "writers/gaf_writer.h"

namespace {

using namespace kavel;

GafAnimation characterBank() {
    GafAnimation a;
    for (uint16_t i = 0; i < 4; ++i) {
        a.images.push_back(gafImageFromPixels(2, 3, std::vector<uint16_t>(6, static_cast<uint16_t>(i * 0x0421))));
    }
    a.sequences = {GafSequence{{gafStep(0, 1)}, 0, 0}};
    return a;
}

std::vector<FontGlyph> fonts() {
    FontGlyph proportional = makeFont(true, 5, 9);
    proportional.words[8] = kFontAdditiveBlend;
    setFontCharacter(proportional, 'A', 0, 0, -1);
    setFontCharacter(proportional, 'B', 1, 1, 0, 3, 2, 2);
    FontGlyph fixed = makeFont(false, 6, 8);
    setFontCharacter(fixed, 3, 2);
    return {proportional, fixed};
}

void writeSeeds(fuzzseeds::Sink& s) {
    s.add("fonts_packed.gaf", writeGafWithFonts(characterBank(), fonts()));
    GafWriteOptions shortStored;
    shortStored.fontRecordBytes = kFontShortRecordBytes;
    shortStored.fontMethod = kStreamStored;
    shortStored.gobMethod = kStreamStored;
    shortStored.anmMethod = kStreamStored;
    s.add("fonts_short_stored.fnt", writeGafWithFonts(characterBank(), fonts(), shortStored));
    s.add("no_fonts.gaf", writeGaf(characterBank(), shortStored));
}

fuzzseeds::Registration reg("font", writeSeeds);

} // namespace
