/*
 * Builds GAF files with fonts for the font target. The same four pictures from characterBank stand
 * behind each seed; what varies is the font list, the record size and the way the streams are
 * written. The later seeds sit at a limit and one step past it, for the characters of a font and
 * for the number of fonts.
 */
#include "fuzz/seeds.h"
#include "writers/gaf_writer.h"

namespace {

using namespace kavel;

GafAnimation characterBank() {
    GafAnimation a;
    // Each picture is filled with one value, a multiple of 0x0421: 0, 0x0421, 0x0842 and 0x0C63,
    // so the four can be told apart.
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
    // These options serve three seeds. In no_fonts.gaf there are no fonts for the font settings to
    // act on, so only the other two stored streams matter there.
    GafWriteOptions shortStored;
    shortStored.fontRecordBytes = kFontShortRecordBytes;
    shortStored.fontMethod = kStreamStored;
    shortStored.gobMethod = kStreamStored;
    shortStored.anmMethod = kStreamStored;
    s.add("fonts_short_stored.fnt", writeGafWithFonts(characterBank(), fonts(), shortStored));
    s.add("no_fonts.gaf", writeGaf(characterBank(), shortStored));

    // The limits: a font with every character and one with a character more, a font without
    // characters, and a font count one beyond the largest (its records do not follow).
    for (const uint32_t characters : {kFontMaxCharacters, kFontMaxCharacters + 1}) {
        FontGlyph full = makeFont(true, 4, 8);
        setFontCharacter(full, characters, 3, 1, -1, 2, -1, 1);
        const std::vector<FontGlyph> one = {full};
        s.add(characters == kFontMaxCharacters ? "characters_largest.gaf" : "characters_too_many.gaf",
              writeGafWithFonts(characterBank(), one));
    }
    const std::vector<FontGlyph> bare = {makeFont(false, 0, 0)};
    s.add("no_characters.gaf", writeGafWithFonts(characterBank(), bare, shortStored));
    GafFileLayout counted = layoutGaf(characterBank());
    addGafFonts(counted, bare);
    for (const uint32_t count : {kFontMaxFonts, kFontMaxFonts + 1}) {
        // Writes the count over the first four bytes of the font head, lowest byte first: 0x0201
        // would give 01 02 00 00. This must follow addGafFonts, which puts the real font in the
        // layout. Each pass replaces all four bytes, so the layout can be used again.
        for (size_t i = 0; i < 4; ++i) {
            counted.fontHead[i] = static_cast<uint8_t>(count >> (8 * i));
        }
        s.add(count == kFontMaxFonts ? "font_count_largest.gaf" : "font_count_too_large.gaf", writeGafFile(counted));
    }
}

fuzzseeds::Registration reg("font", writeSeeds);

} // namespace
