/*
 * Decodes a GAF file into sequences and 16-bit pictures, and turns a decoded picture into RGBA.
 * decodeGaf picks the streams its mode needs, reads the sequences first, uses their steps to
 * decide which pictures get pixels, and then walks the picture stream once. Each picture's size
 * and pixels come from its own BMP_ record, while its offsets come from the separate image record
 * of the same index. The output is replaced only when the whole file has passed.
 */
#include "content/gaf.h"

#include "content/byte_reader.h"
#include "content/chunk.h"

#include <cstring>
#include <utility>

namespace kavel {

namespace {

// Streams of DATA/GOB_ and DATA/ANM_.
constexpr unsigned kGobImageStream = 0;
constexpr unsigned kGobPictureStream = 1;
constexpr unsigned kAnmSequenceStream = 0;
constexpr unsigned kAnmStepStream = 2;

// Bit n selects stream n of the chunk. The modes that want a few pictures use 0x3 for GOB_
// (streams 0 and 1) and 0x5 for ANM_ (streams 0 and 2).
struct ModeMasks {
    unsigned gob;
    unsigned anm;
};

// Mode 1 leaves the picture stream out of the mask, so it is never decompressed.
bool modeMasks(int mode, ModeMasks& masks) {
    switch (mode) {
    case kGafModeAll:
    case kGafModeSelectedSequences:
        masks = {0xF, 0xF};
        return true;
    case kGafModeHeadersOnly:
        masks = {1u << kGobImageStream, (1u << kAnmSequenceStream) | (1u << kAnmStepStream)};
        return true;
    case kGafModeFirstImage:
    case kGafModeFirstStepOfFirstSequence:
    case kGafModeFirstStepOfEachSequence:
        masks = {(1u << kGobImageStream) | (1u << kGobPictureStream),
                 (1u << kAnmSequenceStream) | (1u << kAnmStepStream)};
        return true;
    default:
        return false;
    }
}

// Insisting on at least 1 matters later: markPictures indexes picture 0 and sequence 0 without
// checking that they exist.
bool readHeadCount(const ChunkNode& chunk, uint32_t limit, uint32_t& count) {
    ByteReader reader(chunk.data);
    return reader.readU32(count) && count >= 1 && count <= limit;
}

bool isValidFormat(uint32_t format) {
    return format == kGafFormat111 || format == kGafFormat311 || format == kGafFormat40000122 ||
           format == kGafFormat40000322;
}

// The caller sizes sequences to the number of records beforehand. Steps of all sequences lie back
// to back in one stream, so each sequence takes its stepCount records from where the previous one
// stopped, and the order of reading decides who owns which step.
bool readSequences(std::span<const uint8_t> sequenceRecords, std::span<const uint8_t> stepRecords, uint32_t imageCount,
                   std::vector<GafSequence>& sequences) {
    ByteReader records(sequenceRecords);
    ByteReader steps(stepRecords);
    for (GafSequence& sequence : sequences) {
        uint32_t stepCount = 0;
        // Only the first three words of the record are used; the skip moves to the start of the
        // next one.
        if (!records.readU32(stepCount) || !records.readU32(sequence.flags) || !records.readU32(sequence.loopTarget) ||
            !records.skip(kGafSequenceRecordBytes - 12)) {
            return false;
        }
        // Bounds the resize below by the data really present.
        if (stepCount > steps.remaining() / kGafStepRecordBytes) {
            return false;
        }
        sequence.steps.resize(stepCount);
        for (GafSubframe& step : sequence.steps) {
            uint32_t imageNumber = 0;
            if (!steps.readU32(imageNumber) || !steps.readI32(step.x) || !steps.readI32(step.y) ||
                !steps.readU32(step.flags) || !steps.readU32(step.effects) || !steps.readU32(step.effectValue) ||
                !steps.readU32(step.duration)) {
                return false;
            }
            // Numbers run from 1 to imageCount, with 0 for a step without a picture; the last
            // valid number therefore equals the count and becomes index imageCount - 1.
            if (imageNumber > imageCount) {
                return false;
            }
            step.image = imageNumber == 0 ? kGafNoImage : imageNumber - 1;
        }
    }
    // Step records that no sequence claims make the file malformed.
    return steps.atEnd();
}

void markStepImage(const GafSubframe& step, std::vector<bool>& marked) {
    if (step.image != kGafNoImage && step.image < marked.size()) {
        marked[step.image] = true;
    }
}

// Sets marked[i] for the pictures whose pixels will be copied. It runs after the sequences are
// read but before any picture is decoded, so a selector sees built with its steps filled in and
// its images still empty. It fails when the selector is missing or does not answer with exactly
// one entry per sequence.
bool markPictures(int mode, const GafAnimation& built, const GafSequenceSelector& selector, size_t imageCount,
                  std::vector<bool>& marked) {
    // Mode "all" is finished here and falls through to the default case; the other modes start
    // with nothing marked.
    marked.assign(imageCount, mode == kGafModeAll);
    switch (mode) {
    case kGafModeFirstImage:
        marked[0] = true;
        break;
    case kGafModeFirstStepOfFirstSequence:
        if (!built.sequences[0].steps.empty()) {
            markStepImage(built.sequences[0].steps[0], marked);
        }
        break;
    case kGafModeFirstStepOfEachSequence:
        for (const GafSequence& sequence : built.sequences) {
            if (!sequence.steps.empty()) {
                markStepImage(sequence.steps[0], marked);
            }
        }
        break;
    case kGafModeSelectedSequences: {
        if (!selector) {
            return false;
        }
        const std::vector<bool> chosen = selector(built);
        if (chosen.size() != built.sequences.size()) {
            return false;
        }
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (chosen[i]) {
                for (const GafSubframe& step : built.sequences[i].steps) {
                    markStepImage(step, marked);
                }
            }
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// The words used sit at bytes 16, 20, 28 and 32 and are read without a bounds check, so record
// must hold at least 36 bytes.
void readImageOffsets(std::span<const uint8_t> record, GafImage& image) {
    auto word = [&](size_t index) { return static_cast<int32_t>(loadU32(record.data() + index * 4)); };
    image.xOffset = word(4);
    image.yOffset = word(5);
    image.mirroredXOffset = word(7);
    image.mirroredYOffset = word(8);
}

} // namespace

// Decodes the one picture record at the start of bytes, which may run on into further records;
// recordLength tells the caller where the next begins. With copyPixels false the record is still
// fully checked and its size reported, but pixels stays empty. Nothing is written to out or
// recordLength on failure, and the offsets are left for readImageOffsets.
bool decodeGafImage(std::span<const uint8_t> bytes, GafImage& out, size_t& recordLength, bool copyPixels) {
    ByteReader reader(bytes);
    std::string tag;
    // The has() test covers the rest of the header, which is why the reads below ignore their
    // results.
    if (!reader.readString(4, tag) || tag != "BMP_" || !reader.has(kGafPictureHeaderBytes - 4)) {
        return false;
    }
    uint32_t pixelBytes = 0;
    uint32_t format = 0;
    uint32_t headerSize = 0;
    uint32_t formatAgain = 0;
    uint32_t bitsA = 0;
    uint32_t bitsB = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t transparent = 0;
    reader.readU32(pixelBytes);
    reader.readU32(format);
    reader.readU32(headerSize);
    reader.readU32(formatAgain);
    reader.skip(4);
    reader.readU32(bitsA);
    reader.readU32(bitsB);
    reader.readI32(width);
    reader.readI32(height);
    reader.skip(20);
    reader.readU16(transparent);
    reader.skip(6);

    if (!isValidFormat(format) || headerSize != kGafPictureHeaderSize || formatAgain != format ||
        bitsA != kGafPictureBitsPerPixel || bitsB != kGafPictureBitsPerPixel) {
        return false;
    }
    // The sign is tested first because the casts would turn a negative size into a huge unsigned
    // one. The upper limit also keeps the products below small.
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kGafMaxDimension ||
        static_cast<uint32_t>(height) > kGafMaxDimension) {
        return false;
    }
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Two bytes per pixel, rounded up to a multiple of 4: a 3x1 picture has 6 bytes of pixels and
    // (6 + 3) & ~3 = 8 stored. The padding counts towards recordLength but is never copied.
    const size_t expectedBytes = (pixelCount * 2 + 3) & ~size_t{3};
    if (pixelBytes != expectedBytes || !reader.has(expectedBytes)) {
        return false;
    }

    recordLength = kGafPictureHeaderBytes + expectedBytes;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.format = format;
    out.transparentColor = transparent;
    out.keyColor = transparent;
    out.pixels.clear();
    if (copyPixels) {
        out.pixels.resize(pixelCount);
        const uint8_t* source = bytes.data() + kGafPictureHeaderBytes;
        for (size_t i = 0; i < pixelCount; ++i) {
            out.pixels[i] = loadU16(source + i * 2);
        }
    }
    return true;
}

// One chunk must span the whole input, so trailing bytes are an error. On success head and data
// point into root, which has to outlive them.
bool parseGafChunks(std::span<const uint8_t> bytes, ChunkNode& root, const ChunkNode*& head, const ChunkNode*& data) {
    size_t pos = 0;
    if (!parseChunk(bytes.data(), bytes.size(), pos, root) || pos != bytes.size()) {
        return false;
    }
    head = findChunk(root, "HEAD");
    data = findChunk(root, "DATA");
    return head != nullptr && data != nullptr;
}

bool decodeGaf(std::span<const uint8_t> bytes, GafAnimation& out, int mode, const GafSequenceSelector& selector) {
    ModeMasks masks{};
    if (!modeMasks(mode, masks)) {
        return false;
    }
    ChunkNode root;
    const ChunkNode* head = nullptr;
    const ChunkNode* data = nullptr;
    if (!parseGafChunks(bytes, root, head, data)) {
        return false;
    }
    const ChunkNode* headGob = findChunk(*head, "GOB_");
    const ChunkNode* headAnm = findChunk(*head, "ANM_");
    const ChunkNode* dataGob = findChunk(*data, "GOB_");
    const ChunkNode* dataAnm = findChunk(*data, "ANM_");
    if (headGob == nullptr || headAnm == nullptr || dataGob == nullptr || dataAnm == nullptr ||
        headGob->data.size() < 4 || headAnm->data.size() < 4) {
        return false;
    }

    std::vector<ByteVector> gobStreams;
    uint32_t imageCount = 0;
    if (!dataGob->decodeStreams(gobStreams, masks.gob) || gobStreams.size() != kStreamCount ||
        !readHeadCount(*headGob, kGafMaxImages, imageCount) ||
        gobStreams[kGobImageStream].size() != static_cast<size_t>(imageCount) * kGafImageRecordBytes) {
        return false;
    }

    uint32_t sequenceCount = 0;
    std::vector<ByteVector> anmStreams;
    if (!readHeadCount(*headAnm, kGafMaxSequences, sequenceCount) || !dataAnm->decodeStreams(anmStreams, masks.anm) ||
        anmStreams.size() != kStreamCount ||
        anmStreams[kAnmSequenceStream].size() != static_cast<size_t>(sequenceCount) * kGafSequenceRecordBytes ||
        anmStreams[kAnmStepStream].size() % kGafStepRecordBytes != 0) {
        return false;
    }

    GafAnimation built;
    // Sized before the call, since readSequences fills the existing entries and adds none.
    built.sequences.resize(sequenceCount);
    if (!readSequences(anmStreams[kAnmSequenceStream], anmStreams[kAnmStepStream], imageCount, built.sequences)) {
        return false;
    }

    std::vector<bool> marked;
    if (mode != kGafModeHeadersOnly && !markPictures(mode, built, selector, imageCount, marked)) {
        return false;
    }

    std::vector<GafImage> images(imageCount);
    const ByteVector& imageRecords = gobStreams[kGobImageStream];
    const ByteVector& pictures = gobStreams[kGobPictureStream];
    size_t picturePos = 0;
    for (size_t k = 0; k < images.size(); ++k) {
        // Picture records vary in length and have no index, so unmarked ones must be stepped over
        // too. Each is therefore validated in full, and a damaged picture fails the file even when
        // its pixels were not asked for.
        if (mode != kGafModeHeadersOnly) {
            const std::span<const uint8_t> rest = std::span<const uint8_t>(pictures).subspan(picturePos);
            if (rest.size() < 4 || std::memcmp(rest.data(), "BMP_", 4) != 0) {
                return false;
            }
            size_t recordLength = 0;
            if (!decodeGafImage(rest, images[k], recordLength, marked[k])) {
                return false;
            }
            picturePos += recordLength;
        }
        // Done in each mode; with headers only, these offsets are all an image receives.
        readImageOffsets(std::span<const uint8_t>(imageRecords).subspan(k * kGafImageRecordBytes, kGafImageRecordBytes),
                         images[k]);
    }
    // With headers only the walk never happened, so the position says nothing about the stream.
    if (mode != kGafModeHeadersOnly && picturePos != pictures.size()) {
        return false;
    }

    built.images = std::move(images);
    out = std::move(built);
    return true;
}

// Fails and empties out for a picture without pixels, such as one decodeGaf left unmarked.
bool convertGafImageToRgba(const GafImage& image, std::vector<uint8_t>& out) {
    const size_t pixelCount = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.width < 1 || image.height < 1 || image.pixels.size() != pixelCount) {
        out.clear();
        return false;
    }
    out.resize(pixelCount * 4);
    uint8_t* dest = out.data();
    for (const uint16_t p : image.pixels) {
        // Each 5-bit channel is scaled to 0-255 with integer division: 31 gives 255 and 16 gives
        // 131. Red is in bits 10-14, so 0x7C00 becomes 255, 0, 0.
        dest[0] = static_cast<uint8_t>(((p >> 10) & 31) * 255 / 31);
        dest[1] = static_cast<uint8_t>(((p >> 5) & 31) * 255 / 31);
        dest[2] = static_cast<uint8_t>((p & 31) * 255 / 31);
        // All 16 bits are compared, so a pixel differing from the transparent colour only in bit
        // 15 stays opaque.
        dest[3] = p == image.transparentColor ? 0 : 255;
        dest += 4;
    }
    return true;
}

} // namespace kavel
