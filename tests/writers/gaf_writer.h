#pragma once

// Writers of GAF animations and GAF fonts: a GafAnimation (and its fonts) in, file bytes out.
// The layout step in between exposes every count, stream and chunk, so that a test can damage one.

#include "content/chunk.h"
#include "content/font.h"
#include "content/gaf.h"
#include "writers/chunk_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

struct GafWriteOptions {
    uint32_t gobMethod = kStreamLzss; // image and picture records
    uint32_t anmMethod = kStreamLzss; // sequence and step records
    uint32_t fontMethod = kStreamLzss;
    uint32_t fontRecordBytes = kFontLongRecordBytes; // 64 or 72
};

// Everything a GAF file holds before it becomes chunks.
struct GafFileLayout {
    uint32_t imageCount = 0;               // HEAD/GOB_
    uint32_t sequenceCount = 0;            // HEAD/ANM_
    std::array<StreamSpec, 4> gobStreams;  // 0 image records, 1 picture records
    std::array<StreamSpec, 4> anmStreams;  // 0 sequence records, 2 step records
    bool hasHeadFonts = false;             // HEAD/FNT_
    bool hasDataFonts = false;             // DATA/FNT_
    ByteVector fontHead;                   // the 36 bytes of HEAD/FNT_
    std::array<StreamSpec, 4> fontStreams; // 0 font records, 2 character records
};

// Image records from the offsets, picture records from width, height, format (0 writes 0x111),
// transparent colour and pixels (missing pixels are written as 0), sequences and steps as given.
GafFileLayout layoutGaf(const GafAnimation& animation, const GafWriteOptions& options = {});
// Adds both FNT_ chunks. Each font's word 0 is written as its number of characters.
void addGafFonts(GafFileLayout& layout, std::span<const FontGlyph> fonts, const GafWriteOptions& options = {});
// Root with HEAD {GOB_, ANM_[, FNT_]} and DATA {GOB_, ANM_[, FNT_]}.
ChunkNode gafChunkTree(const GafFileLayout& layout);
ByteVector writeGafFile(const GafFileLayout& layout);

ByteVector writeGaf(const GafAnimation& animation, const GafWriteOptions& options = {});
ByteVector writeGafWithFonts(const GafAnimation& animation, std::span<const FontGlyph> fonts,
                             const GafWriteOptions& options = {});

// One picture record: the 68-byte header and the pixels padded to a multiple of 4.
ByteVector writeGafPictureRecord(const GafImage& image);

// Pictures for the sample world. From RGBA: alpha below 128 becomes the transparent colour; an
// opaque pixel that would equal it gets bit 15 set, so that it still draws opaque.
GafImage gafImageFromRgba(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                          uint16_t transparentColor = kGafDefaultTransparent);
GafImage gafImageFromPixels(uint32_t width, uint32_t height, std::vector<uint16_t> pixels,
                            uint16_t transparentColor = kGafDefaultTransparent);
// Whether any pixel of the picture equals its transparent colour.
bool gafImageHasTransparentTexel(const GafImage& image);
// Gives every step of blend mode 0 whose picture holds a transparent texel the blend mode
// `keyedMode`; steps over fully opaque pictures keep mode 0, steps of other modes keep theirs.
void setKeyedBlendModes(GafSequence& sequence, std::span<const GafImage> images, uint32_t keyedMode);
void setKeyedBlendModes(GafAnimation& animation, uint32_t keyedMode);

// A step showing `image` (kGafNoImage for none) for `duration` × 14 ms; a sound number other than 0
// sets the sound effect.
GafSubframe gafStep(uint32_t image, uint32_t duration, uint32_t sound = 0);

// A font whose table is grown as characters are set.
FontGlyph makeFont(bool proportional, int32_t fixedAdvance, int32_t lineHeight);
// Maps character `code` (1..256) to a picture; grows the table to `code` entries.
void setFontCharacter(FontGlyph& font, uint32_t code, uint32_t image, int32_t x = 0, int32_t y = 0,
                      uint32_t secondImage = kGafNoImage, int32_t secondX = 0, int32_t secondY = 0);

} // namespace kavel
