/*
 * Builds animations in memory, writes them with the writer helpers and decodes them again,
 * checking what each mode fills in and which damaged files are refused. sampleAnimation is the
 * common input, and withoutPixels derives the result expected of modes that unpack only some
 * pictures. Damage goes in at one of two levels: into the streams of a GafFileLayout before
 * writeGafFile, or into the chunk tree before writeChunkFile. The later tests decode single
 * picture records and convert pictures to and from RGBA. A failed decodeGaf leaves its output as
 * it was, while a failed conversion empties it.
 */
#include "content/gaf.h"
#include "writers/gaf_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace kavel {
namespace {

// Stores the value lowest byte first over four bytes that must already exist, as the index is not
// checked. 0x5F504D43, used further down, is stored as 43 4D 50 5F, which reads CMP_.
void putU32(ByteVector& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The seed gives each picture its own pixels, key colour and offsets, so mixing up two records
// would show in a comparison. With seed 3 the offsets are −3 and 6, the mirrored ones 8 and −7,
// and the transparent colour is 0x7C1F ^ 3 = 0x7C1C, which differs from the default.
GafImage picture(uint32_t width, uint32_t height, uint32_t format, uint16_t seed) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint16_t>(seed + i * 37);
    }
    GafImage image = gafImageFromPixels(width, height, std::move(pixels), static_cast<uint16_t>(0x7C1F ^ seed));
    image.format = format;
    image.xOffset = -static_cast<int32_t>(seed);
    image.yOffset = static_cast<int32_t>(seed) * 2;
    image.mirroredXOffset = static_cast<int32_t>(seed) + 5;
    image.mirroredYOffset = -7;
    return image;
}

// Five pictures (every format code, odd sizes so the padding shows) and three sequences:
// 0 shows pictures 2 and 3, 1 shows picture 4, 2 shows nothing then picture 1.
GafAnimation sampleAnimation() {
    GafAnimation a;
    a.images = {picture(3, 3, kGafFormat111, 1), picture(1, 1, kGafFormat311, 2), picture(5, 2, kGafFormat40000122, 3),
                picture(2, 7, kGafFormat40000322, 4), picture(4, 4, kGafFormat111, 5)};
    GafSequence first;
    first.flags = kGafSequenceLoop | kGafSequencePingPong;
    first.loopTarget = 2;
    first.steps = {gafStep(2, 3, 17), gafStep(3, 1)};
    first.steps[0].flags = 7 | kGafStepMirrorX | kGafStepLoop;
    first.steps[0].x = -4;
    first.steps[0].y = 9;
    // The extra high bits let the round trip show that the flag word is kept whole.
    first.steps[1].flags = 9 | kGafStepMirrorY | 0xABC00000;
    first.steps[1].effects = kGafEffectTint;
    first.steps[1].effectValue = 0x00FF8040;
    GafSequence second;
    second.flags = kGafSequenceBackwards;
    second.steps = {gafStep(4, 0)};
    second.steps[0].effects = kGafEffectScaleX | kGafEffectScaleY | kGafEffectScaleBoth;
    second.steps[0].effectValue = 150;
    GafSequence third;
    // Opening with a step that shows nothing separates the modes: those that look at first steps
    // do not reach picture 1, which comes second.
    third.steps = {gafStep(kGafNoImage, 2, 3), gafStep(1, 2)};
    a.sequences = {first, second, third};
    return a;
}

// Works on its own copy and clears pixels only, so sizes, formats and offsets remain. That is how
// decodeGaf leaves a picture whose record it read but whose pixels the mode did not ask for.
GafAnimation withoutPixels(GafAnimation a, const std::set<size_t>& keep) {
    for (size_t i = 0; i < a.images.size(); ++i) {
        if (keep.count(i) == 0) {
            a.images[i].pixels.clear();
        }
    }
    return a;
}

TEST(Gaf, RoundTripEveryFormatStoredAndPacked) {
    const GafAnimation original = sampleAnimation();
    for (uint32_t method : {kStreamLzss, kStreamStored}) {
        GafWriteOptions options;
        options.gobMethod = method;
        options.anmMethod = method;
        GafAnimation decoded;
        ASSERT_TRUE(decodeGaf(writeGaf(original, options), decoded, kGafModeAll)) << method;
        EXPECT_EQ(decoded, original) << method;
    }
}

TEST(Gaf, EveryModeGivesThePixelsItsCallersDraw) {
    const GafAnimation original = sampleAnimation();
    const ByteVector bytes = writeGaf(original);
    // Selects sequences 1 and 2. Every step of a selected sequence counts, not just the first:
    // sequence 1 gives picture 4, and sequence 2 gives picture 1 through its second step.
    const GafSequenceSelector pickLastTwo = [](const GafAnimation&) { return std::vector<bool>{false, true, true}; };
    struct Case {
        int mode;
        std::set<size_t> withPixels;
    };
    const Case cases[] = {
        {kGafModeAll, {0, 1, 2, 3, 4}},
        {kGafModeFirstImage, {0}},
        {kGafModeFirstStepOfFirstSequence, {2}},
        {kGafModeFirstStepOfEachSequence, {2, 4}}, // the third sequence starts with a step showing nothing
        {kGafModeSelectedSequences, {1, 4}},
    };
    for (const Case& c : cases) {
        GafAnimation decoded;
        ASSERT_TRUE(decodeGaf(bytes, decoded, c.mode, pickLastTwo)) << c.mode;
        EXPECT_EQ(decoded, withoutPixels(original, c.withPixels)) << c.mode;
    }
}

TEST(Gaf, HeadersOnlyModeKeepsOnlyOffsetsAndSequences) {
    const GafAnimation original = sampleAnimation();
    GafAnimation decoded;
    ASSERT_TRUE(decodeGaf(writeGaf(original), decoded, kGafModeHeadersOnly));
    EXPECT_EQ(decoded.sequences, original.sequences);
    ASSERT_EQ(decoded.images.size(), original.images.size());
    for (size_t i = 0; i < original.images.size(); ++i) {
        // A default picture with just the offsets filled in, as these come from the image records.
        // Size, format and colours belong to the picture record, which this mode leaves unread:
        // picture 0 was written with colour 0x7C1E, yet shows the default 0x7C1F.
        GafImage expected;
        expected.xOffset = original.images[i].xOffset;
        expected.yOffset = original.images[i].yOffset;
        expected.mirroredXOffset = original.images[i].mirroredXOffset;
        expected.mirroredYOffset = original.images[i].mirroredYOffset;
        EXPECT_EQ(decoded.images[i], expected) << i;
        EXPECT_EQ(decoded.images[i].transparentColor, 0x7C1F);
        EXPECT_EQ(decoded.images[i].keyColor, 0x7C1F);
    }
}

// The picture stream is outside the headers-only mask: damaged beyond decoding, it still decodes.
TEST(Gaf, HeadersOnlyModeNeverDecodesThePictureStream) {
    const GafAnimation original = sampleAnimation();
    ChunkNode tree = gafChunkTree(layoutGaf(original));
    ByteVector& table = tree.children[1].children[0].data; // DATA/GOB_
    // Stream 1 claims more bytes than its LZSS data yields.
    putU32(table, 24 + 16, 1000000);
    const ByteVector damaged = writeChunkFile(tree);

    GafAnimation decoded;
    ASSERT_TRUE(decodeGaf(damaged, decoded, kGafModeHeadersOnly));
    EXPECT_EQ(decoded.sequences, original.sequences);
    // The headers-only mode is left out, as it has just succeeded on the same bytes. The selector
    // is passed because the mode that needs one would fail without it, which would prove nothing
    // about the damage.
    for (int mode : {0, 2, 3, 4, 5}) {
        EXPECT_FALSE(decodeGaf(damaged, decoded, mode, [](const GafAnimation& a) {
            return std::vector<bool>(a.sequences.size(), true);
        })) << mode;
    }

    // Picture records that are not pictures at all.
    GafFileLayout layout = layoutGaf(original);
    // The length is kept and the bytes are replaced before the file is written, so the damage lies
    // in the records and not in the packing around them.
    layout.gobStreams[1].bytes.assign(layout.gobStreams[1].bytes.size(), 0xEE);
    EXPECT_TRUE(decodeGaf(writeGafFile(layout), decoded, kGafModeHeadersOnly));
    EXPECT_FALSE(decodeGaf(writeGafFile(layout), decoded, kGafModeFirstImage));
}

TEST(Gaf, FirstStepOfFirstSequenceShowingNothingLeavesEveryPictureEmpty) {
    GafAnimation original = sampleAnimation();
    // Sequence 0 now opens with kGafNoImage. Having nothing to show is a success without pixels,
    // not an error, and the same holds below for a first sequence with no steps at all.
    std::swap(original.sequences[0], original.sequences[2]);
    GafAnimation decoded;
    ASSERT_TRUE(decodeGaf(writeGaf(original), decoded, kGafModeFirstStepOfFirstSequence));
    EXPECT_EQ(decoded, withoutPixels(original, {}));

    original.sequences[0].steps.clear();
    ASSERT_TRUE(decodeGaf(writeGaf(original), decoded, kGafModeFirstStepOfFirstSequence));
    EXPECT_EQ(decoded, withoutPixels(original, {}));
}

TEST(Gaf, SelectorSeesCompleteSequencesAndMustAnswerForEach) {
    const GafAnimation original = sampleAnimation();
    const ByteVector bytes = writeGaf(original);
    GafAnimation decoded;
    bool called = false;
    // The selector runs before the pictures are filled in, so it can judge sequences and steps but
    // finds no images. The called flag matters because three false answers and a selector that
    // never ran would give the same empty pictures.
    ASSERT_TRUE(decodeGaf(bytes, decoded, kGafModeSelectedSequences, [&](const GafAnimation& seen) {
        called = true;
        EXPECT_TRUE(seen.images.empty());
        EXPECT_EQ(seen.sequences, original.sequences);
        return std::vector<bool>(3, false);
    }));
    EXPECT_TRUE(called);
    EXPECT_EQ(decoded, withoutPixels(original, {}));

    // This mode fails without a selector, and the answer must have one entry per sequence: with
    // three sequences, both 2 and 4 entries are refused. Resetting decoded lets the last check
    // show that none of these failures wrote to it.
    decoded = {};
    EXPECT_FALSE(decodeGaf(bytes, decoded, kGafModeSelectedSequences));
    EXPECT_FALSE(decodeGaf(bytes, decoded, kGafModeSelectedSequences,
                           [](const GafAnimation&) { return std::vector<bool>(2, true); }));
    EXPECT_FALSE(decodeGaf(bytes, decoded, kGafModeSelectedSequences,
                           [](const GafAnimation&) { return std::vector<bool>(4, true); }));
    EXPECT_EQ(decoded, GafAnimation{});
}

// Steps hold 0-based indices in memory, while the file stores index + 1. The bound applies when
// the steps are read, so even the headers-only mode, which needs no pictures, refuses number 6 of
// 5.
TEST(Gaf, StepImageNumbersAreOneBasedAndBoundedByTheImageCount) {
    GafAnimation original = sampleAnimation();
    original.sequences[2].steps[1].image = 4; // number 5: the last picture
    GafAnimation decoded;
    ASSERT_TRUE(decodeGaf(writeGaf(original), decoded, kGafModeAll));
    EXPECT_EQ(decoded.sequences[2].steps[0].image, kGafNoImage);
    EXPECT_EQ(decoded.sequences[2].steps[1].image, 4u);

    original.sequences[2].steps[1].image = 5; // number 6: one past the count
    EXPECT_FALSE(decodeGaf(writeGaf(original), decoded, kGafModeHeadersOnly));
}

TEST(Gaf, CountsAtTheirLimits) {
    // Headers only: no picture records are needed, so the limits are cheap to reach.
    auto layoutWith = [](uint32_t images, uint32_t sequences) {
        GafFileLayout layout;
        layout.imageCount = images;
        layout.sequenceCount = sequences;
        // The streams are sized to the counts because the two must agree. Zeroed sequence records
        // claim no steps, so the step stream can stay empty.
        layout.gobStreams[0].bytes.assign(static_cast<size_t>(images) * kGafImageRecordBytes, 0);
        layout.anmStreams[0].bytes.assign(static_cast<size_t>(sequences) * kGafSequenceRecordBytes, 0);
        return layout;
    };
    GafAnimation decoded;
    // Both counts may run from 1 to 100000. Each refusal below puts one count just outside that
    // range and keeps the other valid, so it tests a single bound.
    ASSERT_TRUE(decodeGaf(writeGafFile(layoutWith(100000, 100000)), decoded, kGafModeHeadersOnly));
    EXPECT_EQ(decoded.images.size(), 100000u);
    EXPECT_EQ(decoded.sequences.size(), 100000u);
    EXPECT_FALSE(decodeGaf(writeGafFile(layoutWith(100001, 1)), decoded, kGafModeHeadersOnly));
    EXPECT_FALSE(decodeGaf(writeGafFile(layoutWith(1, 100001)), decoded, kGafModeHeadersOnly));
    EXPECT_FALSE(decodeGaf(writeGafFile(layoutWith(0, 1)), decoded, kGafModeHeadersOnly));
    EXPECT_FALSE(decodeGaf(writeGafFile(layoutWith(1, 0)), decoded, kGafModeHeadersOnly));
}

TEST(Gaf, MalformedFilesFailAndLeaveTheOutputAlone) {
    using Damage = std::function<void(GafFileLayout&)>;
    struct Case {
        const char* name;
        Damage damage;
    };
    // The step stream holds 2 + 1 + 2 = 5 records of 28 bytes and must be used up exactly, so one
    // record more or one byte less is refused. Picture 0 is 3x3 and takes 68 + 20 = 88 bytes:
    // index 68 + 20 is thus the first tag byte of picture 1, and a cut to 100 bytes ends 12 bytes
    // into that record.
    const Case layoutCases[] = {
        {"image count above the image records", [](GafFileLayout& l) { l.imageCount += 1; }},
        {"image count below the image records", [](GafFileLayout& l) { l.imageCount -= 1; }},
        {"sequence count above the sequence records", [](GafFileLayout& l) { l.sequenceCount += 1; }},
        {"step record left over",
         [](GafFileLayout& l) { l.anmStreams[2].bytes.resize(l.anmStreams[2].bytes.size() + 28, 0); }},
        {"step stream not a multiple of 28", [](GafFileLayout& l) { l.anmStreams[2].bytes.pop_back(); }},
        {"more steps than the stream holds", [](GafFileLayout& l) { putU32(l.anmStreams[0].bytes, 64, 3); }},
        {"step count far too large", [](GafFileLayout& l) { putU32(l.anmStreams[0].bytes, 0, 0xFFFFFFFF); }},
        {"picture stream longer than its records", [](GafFileLayout& l) { l.gobStreams[1].bytes.push_back(0); }},
        {"picture stream ends inside a record", [](GafFileLayout& l) { l.gobStreams[1].bytes.resize(100); }},
        {"second picture record not a picture", [](GafFileLayout& l) { l.gobStreams[1].bytes[68 + 20] = 'X'; }},
        {"picture stream method unknown", [](GafFileLayout& l) { l.gobStreams[1].method = 0x200; }},
        {"step stream method unknown", [](GafFileLayout& l) { l.anmStreams[2].method = 0x200; }},
    };
    const GafAnimation original = sampleAnimation();
    // A filled output that differs from the sample, so that either clearing it or leaving part of
    // a new animation in it would show after a failure.
    const GafAnimation sentinel = withoutPixels(original, {0});
    for (const Case& c : layoutCases) {
        GafFileLayout layout = layoutGaf(original);
        c.damage(layout);
        GafAnimation out = sentinel;
        EXPECT_FALSE(decodeGaf(writeGafFile(layout), out, kGafModeAll)) << c.name;
        EXPECT_EQ(out, sentinel) << c.name;
    }

    using TreeDamage = std::function<void(ChunkNode&)>;
    struct TreeCase {
        const char* name;
        TreeDamage damage;
    };
    // Child 0 is HEAD and child 1 is DATA, each with GOB_ before ANM_. A cut to 95 bytes takes one
    // byte from the 96-byte table, and a cut to 120 leaves the table whole with 24 bytes of stream
    // data behind it.
    const TreeCase treeCases[] = {
        {"no HEAD", [](ChunkNode& t) { t.children[0].tag = "HEAX"; }},
        {"no DATA", [](ChunkNode& t) { t.children[1].tag = "DATX"; }},
        {"no HEAD/GOB_", [](ChunkNode& t) { t.children[0].children[0].tag = "GOBX"; }},
        {"no HEAD/ANM_", [](ChunkNode& t) { t.children[0].children[1].tag = "ANMX"; }},
        {"no DATA/GOB_", [](ChunkNode& t) { t.children[1].children[0].tag = "GOBX"; }},
        {"no DATA/ANM_", [](ChunkNode& t) { t.children[1].children[1].tag = "ANMX"; }},
        {"HEAD/GOB_ of 3 bytes", [](ChunkNode& t) { t.children[0].children[0].data.resize(3); }},
        {"HEAD/ANM_ of 3 bytes", [](ChunkNode& t) { t.children[0].children[1].data.resize(3); }},
        {"stream table cut short", [](ChunkNode& t) { t.children[1].children[1].data.resize(95); }},
        {"stream data cut short", [](ChunkNode& t) { t.children[1].children[0].data.resize(120); }},
    };
    for (const TreeCase& c : treeCases) {
        ChunkNode tree = gafChunkTree(layoutGaf(original));
        c.damage(tree);
        GafAnimation out = sentinel;
        // This damage is in the outer structure, so even the headers-only mode has to fail.
        for (int mode = 0; mode <= 5; ++mode) {
            EXPECT_FALSE(decodeGaf(writeChunkFile(tree), out, mode,
                                   [](const GafAnimation& a) { return std::vector<bool>(a.sequences.size(), true); }))
                << c.name << " mode " << mode;
        }
        EXPECT_EQ(out, sentinel) << c.name;
    }

    const ByteVector good = writeGaf(original);
    GafAnimation out = sentinel;
    EXPECT_FALSE(decodeGaf(good, out, 6));
    EXPECT_FALSE(decodeGaf(good, out, -1));
    // A byte after the outermost chunk is refused, unlike padding inside DATA/GOB_ and DATA/ANM_,
    // which the next test accepts.
    ByteVector trailing = good;
    trailing.push_back(0);
    EXPECT_FALSE(decodeGaf(trailing, out, kGafModeAll));
    EXPECT_FALSE(decodeGaf(ByteVector{}, out, kGafModeAll));
    EXPECT_EQ(out, sentinel);
}

TEST(Gaf, PaddingAfterTheStreamsIsAllowed) {
    const GafAnimation original = sampleAnimation();
    ChunkNode tree = gafChunkTree(layoutGaf(original));
    tree.children[1].children[0].data.resize(tree.children[1].children[0].data.size() + 8, 0);
    tree.children[1].children[1].data.resize(tree.children[1].children[1].data.size() + 4, 0);
    GafAnimation decoded;
    ASSERT_TRUE(decodeGaf(writeChunkFile(tree), decoded, kGafModeAll));
    EXPECT_EQ(decoded, original);
}

// ---- one picture record

TEST(GafImage, PictureRecordChecks) {
    struct Case {
        const char* name;
        size_t offset; // where the damage goes, or SIZE_MAX for none
        uint32_t value;
        uint32_t width;
        uint32_t height;
        bool ok;
    };
    // Pixels take two bytes each and the total is rounded up to a multiple of 4: 3x3 gives 18,
    // then 20. Padding row by row would give 24 instead. The stored byte count has to be the
    // padded one. Width and height must each lie in 1 to 4096, which also shuts out 0xFFFFFFFF, −1
    // as a signed number.
    const Case cases[] = {
        {"3x3 pads 18 bytes to 20", SIZE_MAX, 0, 3, 3, true},
        {"3x3 with byte count 19", 4, 19, 3, 3, false},
        {"3x3 with byte count 18", 4, 18, 3, 3, false},
        {"width 4096 height 1", SIZE_MAX, 0, 4096, 1, true},
        {"width 4097", SIZE_MAX, 0, 4097, 1, false},
        {"height 4097", SIZE_MAX, 0, 1, 4097, false},
        {"width 0", SIZE_MAX, 0, 0, 1, false},
        {"negative height", 36, 0xFFFFFFFF, 1, 1, false},
        {"format 0x112", 8, 0x112, 1, 1, false},
        {"header size 57", 12, 57, 1, 1, false},
        {"format not repeated", 16, kGafFormat311, 1, 1, false},
        {"word 24 not 16", 24, 15, 1, 1, false},
        {"word 28 not 16", 28, 32, 1, 1, false},
        {"tag not BMP_", 0, 0x5F504D43, 1, 1, false},
    };
    for (const Case& c : cases) {
        GafImage image = gafImageFromPixels(c.width, c.height,
                                            std::vector<uint16_t>(static_cast<size_t>(c.width) * c.height, 0x1234));
        ByteVector record = writeGafPictureRecord(image);
        if (c.offset != SIZE_MAX) {
            putU32(record, c.offset, c.value);
        }
        GafImage out;
        out.xOffset = 11;
        size_t length = 0;
        ASSERT_EQ(decodeGafImage(record, out, length, true), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(length, record.size()) << c.name;
            EXPECT_EQ(out.width, c.width);
            EXPECT_EQ(out.pixels, image.pixels) << c.name;
            EXPECT_EQ(out.xOffset, 11); // the offsets come from the image records
        } else {
            EXPECT_EQ(out.width, 0u) << c.name;
            EXPECT_EQ(length, 0u) << c.name;
        }
    }
}

TEST(GafImage, RecordLengthHeaderFieldsAndTruncation) {
    GafImage image = gafImageFromPixels(3, 3, std::vector<uint16_t>(9, 0x0421), 0x1111);
    image.format = kGafFormat40000322;
    ByteVector record = writeGafPictureRecord(image);
    ASSERT_EQ(record.size(), 68u + 20u);
    record.push_back(0xAB); // the next record's bytes are not part of this one

    GafImage out;
    size_t length = 0;
    // With the last argument false the pixels are left out, but the length still counts them: 68 +
    // 20 = 88 is the offset at which a following record would start.
    ASSERT_TRUE(decodeGafImage(record, out, length, false));
    EXPECT_EQ(length, 88u);
    EXPECT_EQ(out.format, kGafFormat40000322);
    EXPECT_EQ(out.transparentColor, 0x1111);
    EXPECT_EQ(out.keyColor, 0x1111);
    EXPECT_TRUE(out.pixels.empty());

    // The cuts fall before the record, after its tag, one byte before the header ends, right at
    // its end, and one byte before the pixels end.
    for (size_t size : {size_t{0}, size_t{4}, size_t{67}, size_t{68}, size_t{87}}) {
        GafImage untouched;
        EXPECT_FALSE(decodeGafImage(std::span<const uint8_t>(record).first(size), untouched, length, true)) << size;
        EXPECT_EQ(untouched, GafImage{});
    }
}

// ---- RGBA conversion

TEST(GafImage, ConvertToRgba) {
    // Each channel has five bits with red highest, so 0x0421 is 1, 1, 1 and 0x4210 is 16, 16, 16.
    // The transparent colour is compared over all 16 bits: 0x7C1F matches and gets alpha 0 but
    // keeps its red and blue, while 0xFC1F differs in bit 15 and stays opaque.
    GafImage image = gafImageFromPixels(2, 3, {0x7FFF, 0x0421, 0x7C1F, 0xFC1F, 0x4210, 0x0000}, 0x7C1F);
    ByteVector rgba;
    ASSERT_TRUE(convertGafImageToRgba(image, rgba));
    const ByteVector expected = {
        255, 255, 255, 255, // white
        8,   8,   8,   255, // 1 × 255 / 31 = 8.2, remainder dropped
        255, 0,   255, 0,   // the transparent colour
        255, 0,   255, 255, // the same colour with bit 15 set is opaque
        131, 131, 131, 255, // 16 × 255 / 31 = 131.6, remainder dropped
        0,   0,   0,   255,
    };
    EXPECT_EQ(rgba, expected);
}

TEST(GafImage, ConvertRefusesPicturesWithoutTheirPixels) {
    // The pixel count must equal width × height, so three pixels are refused for 2x2. The last
    // picture has a size but no pixels, as decoding leaves those that a mode did not ask for.
    const GafImage images[] = {
        gafImageFromPixels(0, 1, {}),
        gafImageFromPixels(1, 0, {}),
        gafImageFromPixels(2, 2, {1, 2, 3}),
        gafImageFromPixels(2, 2, {}),
    };
    for (const GafImage& image : images) {
        ByteVector rgba(7, 1);
        EXPECT_FALSE(convertGafImageToRgba(image, rgba));
        EXPECT_TRUE(rgba.empty());
    }
}

TEST(GafWriter, RgbaPicturesKeepOpaqueAndTransparentPixels) {
    const ByteVector rgba = {255, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 200, 0, 0, 255, 255};
    const GafImage image = gafImageFromRgba(2, 2, rgba);
    // Opaque magenta would pack to 0x7C1F, the transparent colour, so it gets bit 15 and becomes
    // 0xFC1F. Black with alpha 0 becomes 0x7C1F and alpha 200 counts as opaque. The way back is
    // therefore lossy: the black pixel returns as magenta with alpha 0, and alpha 200 returns as
    // 255.
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{0xFC1F, 0x7C1F, 0x7FFF, 0x001F}));
    ByteVector back;
    ASSERT_TRUE(convertGafImageToRgba(image, back));
    EXPECT_EQ(back, (ByteVector{255, 0, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 0, 0, 255, 255}));
}

} // namespace
} // namespace kavel
