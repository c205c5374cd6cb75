#pragma once

// GAF animations: 16-bit pictures and the sequences that step through them, stored in a chunk
// file with stream tables.

#include "content/chunk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kavel {

// Limits and record sizes of the GAF format.
inline constexpr uint32_t kGafMaxImages = 100000;
inline constexpr uint32_t kGafMaxSequences = 100000;
inline constexpr uint32_t kGafMaxDimension = 4096;
inline constexpr size_t kGafImageRecordBytes = 44;
inline constexpr size_t kGafPictureHeaderBytes = 68;
inline constexpr size_t kGafSequenceRecordBytes = 32;
inline constexpr size_t kGafStepRecordBytes = 28;
inline constexpr uint32_t kGafPictureHeaderSize = 56;   // the word at offset 12 of a picture record
inline constexpr uint32_t kGafPictureBitsPerPixel = 16; // the words at offsets 24 and 28

// Picture format codes.
inline constexpr uint32_t kGafFormat111 = 0x111;
inline constexpr uint32_t kGafFormat311 = 0x311;
inline constexpr uint32_t kGafFormat40000122 = 0x40000122;
inline constexpr uint32_t kGafFormat40000322 = 0x40000322;

inline constexpr uint32_t kGafNoImage = 0xFFFFFFFF;
inline constexpr uint16_t kGafDefaultTransparent = 0x7C1F;

// Sequence flags (a playback cursor copies them).
inline constexpr uint32_t kGafSequenceLoop = 0x02;
inline constexpr uint32_t kGafSequencePingPong = 0x20;
inline constexpr uint32_t kGafSequenceBackwards = 0x40;

// Step flags: the low byte is the blend mode; the other bits are kept as stored.
inline constexpr uint32_t kGafStepBlendMask = 0xFF;
inline constexpr uint32_t kGafStepMirrorX = 0x100;
inline constexpr uint32_t kGafStepMirrorY = 0x200;
inline constexpr uint32_t kGafStepLoop = 0x10000;

// Step effects; the effect value holds the sound number, tint colour or scale percent.
inline constexpr uint32_t kGafEffectSound = 0x01;
inline constexpr uint32_t kGafEffectTint = 0x04;
inline constexpr uint32_t kGafEffectScaleX = 0x40;
inline constexpr uint32_t kGafEffectScaleY = 0x80;
inline constexpr uint32_t kGafEffectScaleBoth = 0x100;

// Decoding modes: which pictures get their pixels.
inline constexpr int kGafModeAll = 0;
inline constexpr int kGafModeHeadersOnly = 1;
inline constexpr int kGafModeFirstImage = 2;
inline constexpr int kGafModeFirstStepOfFirstSequence = 3;
inline constexpr int kGafModeFirstStepOfEachSequence = 4;
inline constexpr int kGafModeSelectedSequences = 5;

struct GafImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> pixels; // 0RRRRRGGGGGBBBBB, rows top to bottom; empty when not decoded
    uint16_t transparentColor = kGafDefaultTransparent;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint32_t format = 0;
    uint16_t keyColor = kGafDefaultTransparent;
    int32_t mirroredXOffset = 0;
    int32_t mirroredYOffset = 0;

    bool operator==(const GafImage&) const = default;
};

struct GafSubframe {
    uint32_t image = kGafNoImage;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t duration = 0; // units of 14 ms
    uint32_t flags = 0;
    uint32_t effects = 0;
    uint32_t effectValue = 0;

    bool operator==(const GafSubframe&) const = default;
};

// The sound number a step starts, or 0 when it starts none.
inline uint32_t gafStepSound(const GafSubframe& step) {
    return (step.effects & kGafEffectSound) != 0 ? step.effectValue : 0;
}
inline uint32_t gafStepBlendMode(const GafSubframe& step) {
    return step.flags & kGafStepBlendMask;
}

struct GafSequence {
    std::vector<GafSubframe> steps;
    uint32_t flags = 0;
    uint32_t loopTarget = 0; // 1-based step number

    bool operator==(const GafSequence&) const = default;
};

struct GafAnimation {
    std::vector<GafImage> images;
    std::vector<GafSequence> sequences;

    bool operator==(const GafAnimation&) const = default;
};

// Mode 5: one boolean per sequence of the animation (sequences complete, no images yet).
using GafSequenceSelector = std::function<std::vector<bool>(const GafAnimation&)>;

// The chunk tree of a GAF file: one root chunk filling the bytes, with HEAD and DATA among its
// children. False when the bytes are not such a tree.
bool parseGafChunks(std::span<const uint8_t> bytes, ChunkNode& root, const ChunkNode*& head, const ChunkNode*& data);

// Decodes a GAF file; mode 0..5 chooses which pictures get pixels (mode 1 reads no picture records
// at all). Returns false on malformed data and leaves `out` untouched.
bool decodeGaf(std::span<const uint8_t> bytes, GafAnimation& out, int mode, const GafSequenceSelector& selector = {});

// Decodes one picture record at the start of `bytes`: sets width, height, format, both colours and
// (when copyPixels) the pixels of `out`, and the record's length. Leaves `out` untouched on failure.
bool decodeGafImage(std::span<const uint8_t> bytes, GafImage& out, size_t& recordLength, bool copyPixels);

// Width × height × 4 bytes R, G, B, A; alpha 0 only where a pixel equals the transparent colour.
// Fails with `out` emptied unless the picture has pixels for its whole size.
bool convertGafImageToRgba(const GafImage& image, std::vector<uint8_t>& out);

} // namespace kavel
