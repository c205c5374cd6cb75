/*
 * Turns animations and fonts into file bytes in three stages: records are serialised into the
 * streams of a GafFileLayout, the streams become a chunk tree, and the tree becomes the file.
 * addGafFonts fills in only the font part of a layout that layoutGaf made, and changes made to a
 * layout between the stages reach the output. Pictures are referred to by index in memory and by
 * index plus one in the file. The remaining functions build the images, steps and fonts that feed
 * the first stage.
 */
#include "writers/gaf_writer.h"

#include "writers/byte_writer.h"

#include <algorithm>
#include <utility>

namespace kavel {

namespace {

// Shifts an index by one because the file keeps 0 for "no picture": picture 0 is stored as 1, and
// kGafNoImage as 0.
uint32_t imageNumber(uint32_t image) {
    return image == kGafNoImage ? 0 : image + 1;
}

ByteVector countBytes(uint32_t count) {
    ByteWriter w;
    w.u32(count);
    return std::move(w.bytes);
}

// Sets all four streams, including those that stay empty, so the whole table carries one method.
void setMethods(std::array<StreamSpec, 4>& streams, uint32_t method) {
    for (StreamSpec& stream : streams) {
        stream.method = method;
    }
}

} // namespace

ByteVector writeGafPictureRecord(const GafImage& image) {
    const size_t pixelCount = static_cast<size_t>(image.width) * image.height;
    // Two bytes a pixel, rounded up to a multiple of 4: a 3 x 1 picture has 6 bytes of pixels and
    // stores 8.
    const uint32_t pixelBytes = static_cast<uint32_t>((pixelCount * 2 + 3) & ~size_t{3});
    const uint32_t format = image.format == 0 ? kGafFormat111 : image.format;
    ByteWriter w;
    w.text("BMP_");
    w.u32(pixelBytes);
    w.u32(format);
    w.u32(kGafPictureHeaderSize);
    w.u32(format);
    w.u32(0);
    w.u32(kGafPictureBitsPerPixel);
    w.u32(kGafPictureBitsPerPixel);
    w.u32(image.width);
    w.u32(image.height);
    w.zeros(20);
    w.u16(image.transparentColor);
    w.zeros(6);
    // The loop runs over width times height, not over the vector, so surplus pixels are dropped
    // and the record size always follows from the dimensions.
    for (size_t i = 0; i < pixelCount; ++i) {
        w.u16(i < image.pixels.size() ? image.pixels[i] : 0);
    }
    // Fills up to the size announced in the header. For the 3 x 1 picture 74 bytes are written by
    // now, and 68 + 8 - 74 leaves 2.
    w.zeros(kGafPictureHeaderBytes + pixelBytes - w.size());
    return std::move(w.bytes);
}

GafFileLayout layoutGaf(const GafAnimation& animation, const GafWriteOptions& options) {
    GafFileLayout layout;
    layout.imageCount = static_cast<uint32_t>(animation.images.size());
    layout.sequenceCount = static_cast<uint32_t>(animation.sequences.size());
    setMethods(layout.gobStreams, options.gobMethod);
    setMethods(layout.anmStreams, options.anmMethod);
    setMethods(layout.fontStreams, options.fontMethod);

    ByteWriter imageRecords;
    ByteWriter pictures;
    // Both streams get one record per image in the same order, so a picture's number finds its
    // offsets as well as its pixels.
    for (const GafImage& image : animation.images) {
        imageRecords.zeros(16);
        imageRecords.i32(image.xOffset);
        imageRecords.i32(image.yOffset);
        imageRecords.u32(0);
        imageRecords.i32(image.mirroredXOffset);
        imageRecords.i32(image.mirroredYOffset);
        imageRecords.zeros(8);
        pictures.raw(writeGafPictureRecord(image));
    }
    layout.gobStreams[0].bytes = std::move(imageRecords.bytes);
    layout.gobStreams[1].bytes = std::move(pictures.bytes);

    ByteWriter sequenceRecords;
    ByteWriter stepRecords;
    for (const GafSequence& sequence : animation.sequences) {
        sequenceRecords.u32(static_cast<uint32_t>(sequence.steps.size()));
        sequenceRecords.u32(sequence.flags);
        sequenceRecords.u32(sequence.loopTarget);
        // The three fields above take 12 bytes; the rest of the fixed-size record is zero.
        sequenceRecords.zeros(kGafSequenceRecordBytes - 12);
        // Steps of all sequences share one stream without separators. A sequence's first step is
        // found by adding up the counts before it: after sequences of 3 and 2 steps, the third
        // starts at step 5.
        for (const GafSubframe& step : sequence.steps) {
            stepRecords.u32(imageNumber(step.image));
            stepRecords.i32(step.x);
            stepRecords.i32(step.y);
            stepRecords.u32(step.flags);
            stepRecords.u32(step.effects);
            stepRecords.u32(step.effectValue);
            stepRecords.u32(step.duration);
        }
    }
    layout.anmStreams[0].bytes = std::move(sequenceRecords.bytes);
    layout.anmStreams[2].bytes = std::move(stepRecords.bytes);
    return layout;
}

// Replaces the whole font part of the layout, so a second call overwrites the first instead of
// adding to it. The record size in the head and the records themselves come from the same option
// and must agree.
void addGafFonts(GafFileLayout& layout, std::span<const FontGlyph> fonts, const GafWriteOptions& options) {
    layout.hasHeadFonts = true;
    layout.hasDataFonts = true;
    ByteWriter head;
    head.u32(static_cast<uint32_t>(fonts.size()));
    head.u32(options.fontRecordBytes);
    head.u32(0);
    head.u32(0);
    head.u32(kFontCharacterRecordBytes);
    head.zeros(kFontHeadBytes - head.size());
    layout.fontHead = std::move(head.bytes);

    ByteWriter records;
    ByteWriter characters;
    const size_t recordWords = options.fontRecordBytes / 4;
    for (const FontGlyph& font : fonts) {
        records.u32(static_cast<uint32_t>(font.characters.size()));
        // Word 0 is already out, so the copy starts at 1. A 64-byte record has 16 words and a
        // 72-byte one 18; words the font lacks become 0.
        for (size_t w = 1; w < recordWords; ++w) {
            records.u32(w < font.words.size() ? font.words[w] : 0);
        }
        // Characters of successive fonts run on in one stream, split only by the count in each
        // font record.
        for (const FontCharacter& character : font.characters) {
            characters.u32(imageNumber(character.image));
            characters.i32(character.x);
            characters.i32(character.y);
            characters.u32(imageNumber(character.secondImage));
            characters.i32(character.secondX);
            characters.i32(character.secondY);
        }
    }
    setMethods(layout.fontStreams, options.fontMethod);
    layout.fontStreams[0].bytes = std::move(records.bytes);
    layout.fontStreams[1].bytes.clear();
    layout.fontStreams[2].bytes = std::move(characters.bytes);
    layout.fontStreams[3].bytes.clear();
}

ChunkNode gafChunkTree(const GafFileLayout& layout) {
    ChunkNode head;
    head.tag = "HEAD";
    head.children.push_back(chunkLeaf("GOB_", countBytes(layout.imageCount)));
    head.children.push_back(chunkLeaf("ANM_", countBytes(layout.sequenceCount)));
    ChunkNode data;
    data.tag = "DATA";
    data.children.push_back(chunkLeaf("GOB_", writeStreamTable(layout.gobStreams)));
    data.children.push_back(chunkLeaf("ANM_", writeStreamTable(layout.anmStreams)));
    // The two font flags are tested separately, so a layout can carry the font chunk in HEAD, in
    // DATA, in both or in neither.
    if (layout.hasHeadFonts) {
        head.children.push_back(chunkLeaf("FNT_", layout.fontHead));
    }
    if (layout.hasDataFonts) {
        data.children.push_back(chunkLeaf("FNT_", writeStreamTable(layout.fontStreams)));
    }
    ChunkNode root;
    root.tag = "GAF_";
    root.children.push_back(std::move(head));
    root.children.push_back(std::move(data));
    return root;
}

ByteVector writeGafFile(const GafFileLayout& layout) {
    return writeChunkFile(gafChunkTree(layout));
}

ByteVector writeGaf(const GafAnimation& animation, const GafWriteOptions& options) {
    return writeGafFile(layoutGaf(animation, options));
}

ByteVector writeGafWithFonts(const GafAnimation& animation, std::span<const FontGlyph> fonts,
                             const GafWriteOptions& options) {
    GafFileLayout layout = layoutGaf(animation, options);
    addGafFonts(layout, fonts, options);
    return writeGafFile(layout);
}

GafImage gafImageFromPixels(uint32_t width, uint32_t height, std::vector<uint16_t> pixels, uint16_t transparentColor) {
    GafImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    image.transparentColor = transparentColor;
    image.keyColor = transparentColor;
    image.format = kGafFormat111;
    return image;
}

GafImage gafImageFromRgba(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, uint16_t transparentColor) {
    const size_t count = static_cast<size_t>(width) * height;
    // Starting from the transparent colour means that skipped pixels, and those beyond the end of
    // a short RGBA buffer, come out transparent.
    std::vector<uint16_t> pixels(count, transparentColor);
    for (size_t i = 0; i < count && i * 4 + 3 < rgba.size(); ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        if (p[3] < 128) {
            continue;
        }
        // Scales 0..255 to 0..31 with rounding: 255 gives 31, and 128 gives 4095 / 255 = 16.
        auto five = [](uint8_t v) { return static_cast<uint16_t>((v * 31 + 127) / 255); };
        uint16_t pixel = static_cast<uint16_t>((five(p[0]) << 10) | (five(p[1]) << 5) | five(p[2]));
        // Packed colours use only the low 15 bits, so setting bit 15 makes the pixel differ from
        // the key while its colour bits stay the same.
        if (pixel == transparentColor) {
            pixel = static_cast<uint16_t>(pixel | 0x8000);
        }
        pixels[i] = pixel;
    }
    return gafImageFromPixels(width, height, std::move(pixels), transparentColor);
}

bool gafImageHasTransparentTexel(const GafImage& image) {
    return std::find(image.pixels.begin(), image.pixels.end(), image.transparentColor) != image.pixels.end();
}

void setKeyedBlendModes(GafSequence& sequence, std::span<const GafImage> images, uint32_t keyedMode) {
    for (GafSubframe& step : sequence.steps) {
        // The bounds test comes before the lookup, so a step whose index lies outside the list is
        // left alone.
        if (gafStepBlendMode(step) == 0 && step.image < images.size() &&
            gafImageHasTransparentTexel(images[step.image])) {
            // The step's mode is 0 here, so OR is enough to set it; the mask keeps other bits of
            // keyedMode out of the flags.
            step.flags |= keyedMode & kGafStepBlendMask;
        }
    }
}

void setKeyedBlendModes(GafAnimation& animation, uint32_t keyedMode) {
    for (GafSequence& sequence : animation.sequences) {
        setKeyedBlendModes(sequence, animation.images, keyedMode);
    }
}

GafSubframe gafStep(uint32_t image, uint32_t duration, uint32_t sound) {
    GafSubframe step;
    step.image = image;
    step.duration = duration;
    if (sound != 0) {
        step.effects = kGafEffectSound;
        step.effectValue = sound;
    }
    return step;
}

// Leaves the character table to setFontCharacter, which also keeps word 0 equal to the table's
// length.
FontGlyph makeFont(bool proportional, int32_t fixedAdvance, int32_t lineHeight) {
    FontGlyph font;
    font.words[1] = proportional ? kFontProportional : 0;
    font.words[6] = static_cast<uint32_t>(fixedAdvance);
    font.words[7] = static_cast<uint32_t>(lineHeight);
    return font;
}

void setFontCharacter(FontGlyph& font, uint32_t code, uint32_t image, int32_t x, int32_t y, uint32_t secondImage,
                      int32_t secondX, int32_t secondY) {
    // Codes start at 1, so 0 has no slot and is ignored.
    if (code == 0) {
        return;
    }
    if (font.characters.size() < code) {
        font.characters.resize(code);
    }
    // Code 65 lands at index 64 and grows a shorter table to 65 entries; the codes skipped on the
    // way hold default characters.
    font.characters[code - 1] = {image, x, y, secondImage, secondX, secondY};
    font.words[0] = static_cast<uint32_t>(font.characters.size());
}

} // namespace kavel
