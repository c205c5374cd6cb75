/*
 * Exercises the font tables stored beside the pictures in a GAF file. Sample fonts are written
 * into a file together with a three-picture animation, and decodeFont reads them back with the
 * picture count as the bound for every image number. Tests of broken input edit the layout or
 * chunk tree before it is serialized, so each file is wrong in a chosen place. A refused file must
 * leave the caller's vector as it was, while a valid file without fonts empties it.
 */
#include "content/font.h"
#include "writers/gaf_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

// Overwrites four bytes in place, lowest byte first. The vector must already reach at + 4, since
// nothing is resized here.
void putU32(ByteVector& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Three pictures: the character images that the fonts name.
GafAnimation bank() {
    GafAnimation a;
    for (uint16_t i = 0; i < 3; ++i) {
        // Each picture is filled with its own index, so pictures that were swapped or lost would
        // break the comparison with bank().
        a.images.push_back(gafImageFromPixels(2, 2, std::vector<uint16_t>(4, i)));
    }
    a.sequences.push_back(GafSequence{{gafStep(0, 1)}, 0, 0});
    return a;
}

// The three fonts hold 66, 1 and 0 characters, 67 records in all. The malformed cases below depend
// on these counts and on this order.
std::vector<FontGlyph> sampleFonts() {
    FontGlyph proportional = makeFont(true, 6, 12);
    // Stored as an unsigned word but read back as a signed line spacing of -2.
    proportional.words[2] = static_cast<uint32_t>(-2);
    proportional.words[8] = kFontAdditiveBlend;
    // An arbitrary pattern that must survive the round trip unchanged; word 15 is the last one a
    // short record holds.
    proportional.words[15] = 0xDEADBEEF;
    proportional.words[16] = 0x00FF0000;
    proportional.words[17] = 0x000000FF;
    setFontCharacter(proportional, 'A', 0, 1, -1);
    // Character codes start at 1, so 'B', code 66, stretches the list to 66 entries; the codes
    // never set keep default entries.
    setFontCharacter(proportional, 'B', 2, 0, 0, 1, 3, -4); // two pictures
    FontGlyph fixed = makeFont(false, 8, 10);
    setFontCharacter(fixed, 1, 1);
    FontGlyph empty = makeFont(false, 4, 4);
    return {proportional, fixed, empty};
}

TEST(Font, RoundTripBothRecordSizesStoredAndPacked) {
    const std::vector<FontGlyph> fonts = sampleFonts();
    for (uint32_t recordBytes : {kFontLongRecordBytes, kFontShortRecordBytes}) {
        for (uint32_t method : {kStreamLzss, kStreamStored}) {
            GafWriteOptions options;
            options.fontRecordBytes = recordBytes;
            options.fontMethod = method;
            std::vector<FontGlyph> expected = fonts;
            // A short record is 64 bytes, words 0 to 15. Words 16 and 17 are not stored, so they
            // come back as zero.
            if (recordBytes == kFontShortRecordBytes) {
                for (FontGlyph& font : expected) {
                    font.words[16] = 0;
                    font.words[17] = 0;
                }
            }
            std::vector<FontGlyph> decoded;
            ASSERT_TRUE(decodeFont(writeGafWithFonts(bank(), fonts, options), 3, decoded)) << recordBytes;
            EXPECT_EQ(decoded, expected) << recordBytes << " " << method;
        }
    }
    const FontGlyph& first = fonts[0];
    EXPECT_EQ(first.characterCount(), 66u);
    EXPECT_EQ(first.characters['A' - 1], (FontCharacter{0, 1, -1, kGafNoImage, 0, 0}));
    EXPECT_EQ(first.characters[0], FontCharacter{});
    EXPECT_TRUE(first.proportional());
    EXPECT_EQ(first.extraLineSpacing(), -2);
    EXPECT_EQ(first.blendMode(), kFontAdditiveBlend);
}

TEST(Font, FileWithFontsIsStillAGaf) {
    GafAnimation decoded;
    // The animation decoder must accept a file that also carries fonts and return the same
    // pictures and sequence as without them.
    ASSERT_TRUE(decodeGaf(writeGafWithFonts(bank(), sampleFonts()), decoded, kGafModeAll));
    EXPECT_EQ(decoded, bank());
}

TEST(Font, WithoutFontChunks) {
    // Filled beforehand so that the empty result proves the decoder cleared it.
    std::vector<FontGlyph> out = sampleFonts();
    ASSERT_TRUE(decodeFont(writeGaf(bank()), 3, out));
    EXPECT_TRUE(out.empty());

    GafFileLayout onlyData = layoutGaf(bank());
    addGafFonts(onlyData, sampleFonts());
    // The font header and the font data belong together. Either one without the other is an error,
    // unlike the case above where both are absent.
    onlyData.hasHeadFonts = false;
    out = sampleFonts();
    EXPECT_FALSE(decodeFont(writeGafFile(onlyData), 3, out));
    EXPECT_EQ(out, sampleFonts());

    GafFileLayout onlyHead = layoutGaf(bank());
    addGafFonts(onlyHead, sampleFonts());
    onlyHead.hasDataFonts = false;
    EXPECT_FALSE(decodeFont(writeGafFile(onlyHead), 3, out));

    out = sampleFonts();
    ASSERT_TRUE(decodeFont(writeGafWithFonts(bank(), {}), 3, out));
    EXPECT_TRUE(out.empty());
}

TEST(Font, CharacterImageNumbersAreBoundedByThePictureCount) {
    for (bool second : {false, true}) {
        // Each character can name two pictures, so the same limit is tried on the first and then
        // on the second.
        FontGlyph font = makeFont(false, 1, 1);
        if (second) {
            setFontCharacter(font, 1, 0, 0, 0, 2);
        } else {
            setFontCharacter(font, 1, 2);
        }
        std::vector<FontGlyph> out;
        const ByteVector bytes = writeGafWithFonts(bank(), std::vector<FontGlyph>{font});
        ASSERT_TRUE(decodeFont(bytes, 3, out)) << second; // number 3 of 3: the last picture
        EXPECT_EQ(out[0].characters[0], font.characters[0]);
        // The same bytes fail once the caller claims only two pictures, because image number 2
        // must be below the count.
        EXPECT_FALSE(decodeFont(bytes, 2, out)) << second;
    }
}

TEST(Font, CharacterCountLimit) {
    FontGlyph font = makeFont(false, 1, 1);
    // The highest code sets the length of the list: code 256 gives exactly 256 entries, the most
    // allowed, and 257 is one too many.
    setFontCharacter(font, 256, 0);
    std::vector<FontGlyph> out;
    ASSERT_TRUE(decodeFont(writeGafWithFonts(bank(), std::vector<FontGlyph>{font}), 3, out));
    EXPECT_EQ(out[0].characters.size(), 256u);
    setFontCharacter(font, 257, 0);
    EXPECT_FALSE(decodeFont(writeGafWithFonts(bank(), std::vector<FontGlyph>{font}), 3, out));
}

// The same font passes or fails purely by the record size of the file: the bit is accepted in
// 72-byte records and refused in 64-byte ones.
TEST(Font, ShortRecordsMayNotSetBit2OfWord1) {
    FontGlyph font = makeFont(true, 1, 1);
    font.words[1] |= kFontShortRecordForbiddenBit;
    GafWriteOptions options;
    std::vector<FontGlyph> out;
    options.fontRecordBytes = kFontLongRecordBytes;
    EXPECT_TRUE(decodeFont(writeGafWithFonts(bank(), std::vector<FontGlyph>{font}, options), 3, out));
    options.fontRecordBytes = kFontShortRecordBytes;
    EXPECT_FALSE(decodeFont(writeGafWithFonts(bank(), std::vector<FontGlyph>{font}, options), 3, out));
}

TEST(Font, ColoursComeFromTheLongRecordOnlyWhenItsBitIsSet) {
    FontGlyph coloured = makeFont(false, 4, 4);
    coloured.words[1] |= kFontColoured;
    coloured.words[16] = 0xFF123456; // the top byte is not part of the colour
    coloured.words[17] = 0x00ABCDEF;
    // Keeps the same colour words and clears only the flag, so the flag alone must decide whether
    // the font has colours.
    FontGlyph plain = coloured;
    plain.words[1] &= ~kFontColoured;
    std::vector<FontGlyph> out;
    ASSERT_TRUE(decodeFont(writeGafWithFonts(bank(), std::vector<FontGlyph>{coloured, plain}), 3, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].hasColours());
    // Only the low 24 bits count: 0xFF123456 reads as 0x123456.
    EXPECT_EQ(out[0].textColour(), 0x123456u);
    EXPECT_EQ(out[0].overlayColour(), 0xABCDEFu);
    EXPECT_FALSE(out[1].hasColours());
    EXPECT_EQ(out[0].topOffset(), 0);
}

TEST(Font, MalformedChunksFailAndLeaveTheOutputAlone) {
    using Damage = std::function<void(GafFileLayout&)>;
    struct Case {
        const char* name;
        Damage damage;
    };
    // The header must be 36 bytes, with the font count at offset 0, the font record size at 4 and
    // the character record size at 16. Stream 0 holds the 72-byte font records and stream 2 the
    // 24-byte character records, while streams 1 and 3 must be empty. Offset 72 is the second
    // font's character count: raising it from 1 to 2 asks for 68 records where 67 exist. Offset
    // 144 is the third font's count. Spare character records are refused too.
    const Case cases[] = {
        {"head of 35 bytes", [](GafFileLayout& l) { l.fontHead.resize(35); }},
        {"head of 37 bytes", [](GafFileLayout& l) { l.fontHead.push_back(0); }},
        {"character record size 28", [](GafFileLayout& l) { putU32(l.fontHead, 16, 28); }},
        {"font record size 68", [](GafFileLayout& l) { putU32(l.fontHead, 4, 68); }},
        {"font record size 64 for 72-byte records", [](GafFileLayout& l) { putU32(l.fontHead, 4, 64); }},
        {"font count 100001", [](GafFileLayout& l) { putU32(l.fontHead, 0, 100001); }},
        {"font count one too many", [](GafFileLayout& l) { putU32(l.fontHead, 0, 4); }},
        {"stream 1 not empty",
         [](GafFileLayout& l) {
             l.fontStreams[1].bytes = {1, 2, 3, 4};
         }},
        {"stream 3 not empty", [](GafFileLayout& l) { l.fontStreams[3].bytes = {1}; }},
        {"character stream not a multiple of 24",
         [](GafFileLayout& l) { l.fontStreams[2].bytes.resize(l.fontStreams[2].bytes.size() + 12, 0); }},
        {"character record left over",
         [](GafFileLayout& l) { l.fontStreams[2].bytes.resize(l.fontStreams[2].bytes.size() + 24, 0); }},
        {"more characters than records", [](GafFileLayout& l) { putU32(l.fontStreams[0].bytes, 72, 2); }},
        {"character count far too large", [](GafFileLayout& l) { putU32(l.fontStreams[0].bytes, 144, 0xFFFFFFFF); }},
        {"stream method unknown", [](GafFileLayout& l) { l.fontStreams[2].method = 0x200; }},
    };
    // A font that differs from the samples, so even a partly written result would show.
    const std::vector<FontGlyph> sentinel = {makeFont(true, 9, 9)};
    for (const Case& c : cases) {
        // Rebuilt for each case, so one kind of damage cannot carry over and hide the next.
        GafFileLayout layout = layoutGaf(bank());
        addGafFonts(layout, sampleFonts());
        c.damage(layout);
        std::vector<FontGlyph> out = sentinel;
        EXPECT_FALSE(decodeFont(writeGafFile(layout), 3, out)) << c.name;
        EXPECT_EQ(out, sentinel) << c.name;
    }

    // Bytes after the streams are not allowed in a font table.
    GafFileLayout layout = layoutGaf(bank());
    addGafFonts(layout, sampleFonts());
    // Works on the finished chunk tree, as this damage lies outside what the layout describes.
    ChunkNode tree = gafChunkTree(layout);
    tree.children[1].children[2].data.resize(tree.children[1].children[2].data.size() + 4, 0);
    std::vector<FontGlyph> out = sentinel;
    EXPECT_FALSE(decodeFont(writeChunkFile(tree), 3, out));
    tree.children[1].tag = "DATX";
    EXPECT_FALSE(decodeFont(writeChunkFile(tree), 3, out));
    EXPECT_FALSE(decodeFont(ByteVector{1, 2, 3}, 3, out));
    // Covers the three calls above together: none of them may have touched the vector.
    EXPECT_EQ(out, sentinel);
}

} // namespace
} // namespace kavel
