/*
 * Builds small WAV files in memory, breaks some of them on purpose and checks what parseWav
 * accepts, refuses and returns. Sound cases go through writeWav from a PcmData and are compared
 * field by field after parsing. Format and container cases assemble their chunks with
 * writeRiffWave or overwrite bytes of a finished file. Those overwrites rely on the plain layout:
 * the RIFF size at offset 4, then a 16-byte fmt chunk, then data.
 */
#include "content/wav.h"
#include "writers/byte_writer.h"
#include "writers/wav_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// Seven frames of 16-bit stereo give 7 * 2 * 16 / 8 = 28 bytes. The values run 5, 42, 79 and so
// on, wrapping at 256; as 37 is odd, none repeats within 256 bytes, so a lost or shifted byte
// shows up in the comparison.
PcmData makePcm(uint32_t rate, uint16_t channels, uint16_t bits, size_t frames) {
    PcmData pcm{rate, channels, bits, {}};
    for (size_t i = 0; i < frames * channels * bits / 8; ++i) {
        pcm.bytes.push_back(static_cast<uint8_t>(i * 37 + 5));
    }
    return pcm;
}

void expectSame(const PcmData& a, const PcmData& b) {
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.bitsPerSample, b.bitsPerSample);
    EXPECT_EQ(a.bytes, b.bytes);
}

// Overwrites four bytes in place, lowest byte first, and never grows the vector, so offset + 4
// must lie within it.
void putU32(Bytes& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

TEST(Wav, RoundTripsRatesChannelsAndBits) {
    // 1000 and 384000 are the outermost accepted rates; RejectedFormats tries 999 and 384001.
    for (uint32_t rate : {1000u, 11025u, 22050u, 44100u, 384000u}) {
        for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, " +
                             std::to_string(bits) + " bits");
                const PcmData pcm = makePcm(rate, channels, bits, 7);
                PcmData decoded;
                ASSERT_TRUE(parseWav(writeWav(pcm), decoded));
                expectSame(decoded, pcm);
            }
        }
    }
}

TEST(Wav, AcceptedLayouts) {
    const PcmData pcm = makePcm(22050, 1, 8, 5); // 5 data bytes: odd, padded
    struct Case {
        const char* name;
        WavOptions options;
    };
    const Case cases[] = {
        {"data before fmt", {.dataFirst = true}},
        {"other chunks, one of odd size", {.extra = {{"LIST", {'I', 'N', 'F'}}, {"fact", {1, 0, 0, 0}}}}},
        {"extended fmt", {.fmtTail = {0, 0}}},
        {"bytes after the RIFF chunk", {.trailing = {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmData decoded;
        ASSERT_TRUE(parseWav(writeWav(pcm, c.options), decoded));
        expectSame(decoded, pcm);
    }
}

TEST(Wav, DataMustBeWholeFrames) {
    // A mono 16-bit frame takes 2 bytes and a stereo one 4, so 3 and 6 bytes each leave half a
    // frame over. Empty data is refused too, although it splits evenly.
    PcmData decoded;
    EXPECT_FALSE(parseWav(writeWav({8000, 1, 16, {1, 2, 3}}), decoded));
    ASSERT_TRUE(parseWav(writeWav({8000, 1, 16, {1, 2, 3, 4}}), decoded));
    EXPECT_EQ(decoded.bytes.size() / 2, 2u);
    EXPECT_FALSE(parseWav(writeWav({8000, 2, 16, {1, 2, 3, 4, 5, 6}}), decoded));
    EXPECT_FALSE(parseWav(writeWav({8000, 1, 8, {}}), decoded));
}

TEST(Wav, RejectedFormats) {
    struct Case {
        const char* name;
        Bytes fmt;
    };
    const Bytes good = wavFormatContent(8000, 1, 8);
    // Replaces one little-endian 16-bit field in a copy of the good format: offset 0 is the format
    // tag, offset 12 the block align.
    auto with = [&](size_t offset, uint16_t v) {
        Bytes f = good;
        f[offset] = static_cast<uint8_t>(v);
        f[offset + 1] = static_cast<uint8_t>(v >> 8);
        return f;
    };
    Bytes shortFmt(good.begin(), good.end() - 1);
    Bytes badByteRate = good;
    // The byte rate must equal rate times frame size, here 8000 * 1, so 8001 contradicts the other
    // fields.
    putU32(badByteRate, 8, 8001);
    const Case cases[] = {
        {"format tag 3", with(0, 3)},
        {"no channels", wavFormatContent(8000, 0, 8)},
        {"3 channels", wavFormatContent(8000, 3, 8)},
        {"24 bits", wavFormatContent(8000, 1, 24)},
        {"4 bits", wavFormatContent(8000, 1, 4)},
        {"999 Hz", wavFormatContent(999, 1, 8)},
        {"384001 Hz", wavFormatContent(384001, 1, 8)},
        {"block align", with(12, 2)},
        {"byte rate", badByteRate},
        {"15-byte fmt", shortFmt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve bytes are whole frames of 1, 2 or 3 bytes, so the 3-channel, 24-bit and block
        // align cases cannot fail merely for a partial frame.
        const WavChunk chunks[] = {{"fmt ", c.fmt}, {"data", Bytes(12, 0x80)}};
        PcmData decoded;
        EXPECT_FALSE(parseWav(writeRiffWave(chunks), decoded));
    }
}

TEST(Wav, RejectedContainers) {
    const PcmData pcm = makePcm(8000, 1, 8, 6);
    const Bytes good = writeWav(pcm);
    const WavChunk fmt{"fmt ", wavFormatContent(8000, 1, 8)};
    const WavChunk data{"data", pcm.bytes};

    // The RIFF size leaves out the first 8 bytes. This file has 12 + 8 + 16 + 8 + 6 = 50 bytes, so
    // 42 is exact and size() - 7 = 43 reaches one byte too far. Size 4 covers the WAVE tag alone.
    auto riffSize = [&](uint32_t size) {
        Bytes b = good;
        putU32(b, 4, size);
        return b;
    };
    // The extra chunk follows a complete fmt and data pair, which leaves the duplicate as the one
    // reason to refuse.
    auto twoOf = [&](const WavChunk& chunk) {
        const WavChunk chunks[] = {fmt, data, chunk};
        return writeRiffWave(chunks);
    };
    auto only = [&](const WavChunk& chunk) { return writeRiffWave(std::span(&chunk, 1)); };
    Bytes dataTooLarge = good;
    // The data size sits at offset 40, after the 12-byte RIFF header, the 8-byte fmt header, its
    // 16 bytes of content and the data tag.
    putU32(dataTooLarge, 12 + 8 + 16 + 4, 7); // data size one byte past the RIFF end
    Bytes dataPastFile = good;
    putU32(dataPastFile, 12 + 8 + 16 + 4, 0x7FFFFFFF);
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[11] = 'X';

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"11 bytes", Bytes(good.begin(), good.begin() + 11)},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"RIFF size 3", riffSize(3)},
        {"RIFF size 4: no chunks", riffSize(4)},
        {"RIFF size past the file", riffSize(static_cast<uint32_t>(good.size() - 7))},
        {"RIFF size 0xFFFFFFFF", riffSize(0xFFFFFFFF)},
        {"two fmt", twoOf(fmt)},
        {"two data", twoOf(data)},
        {"no fmt", only(data)},
        {"no data", only(fmt)},
        {"data past the RIFF end", dataTooLarge},
        {"data past the file", dataPastFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmData decoded;
        EXPECT_FALSE(parseWav(c.file, decoded));
    }
}

TEST(Wav, OddChunkPadding) {
    const PcmData pcm = makePcm(8000, 1, 8, 3); // odd data size
    PcmData decoded;
    const Bytes padded = writeWav(pcm);
    ASSERT_TRUE(parseWav(padded, decoded));
    // The same file without the pad byte of its last chunk.
    Bytes unpadded(padded.begin(), padded.end() - 1);
    // The RIFF size must shrink along with the file, from 40 to 39. Otherwise the test would fail
    // for a size past the file end and say nothing about the pad byte.
    putU32(unpadded, 4, static_cast<uint32_t>(unpadded.size() - 8));
    EXPECT_FALSE(parseWav(unpadded, decoded));
}

TEST(Wav, StrayBytesInsideTheRiffChunkFail) {
    const Bytes good = writeWav(makePcm(8000, 2, 16, 4));
    // A chunk header takes 8 bytes, so 1 to 7 bytes can never form one. The size is raised to take
    // them in; the same kind of bytes after the RIFF chunk are accepted in AcceptedLayouts.
    for (size_t stray = 1; stray <= 7; ++stray) {
        SCOPED_TRACE(stray);
        Bytes file = good;
        file.insert(file.end(), stray, 0);
        putU32(file, 4, static_cast<uint32_t>(file.size() - 8));
        PcmData decoded;
        EXPECT_FALSE(parseWav(file, decoded));
    }
}

TEST(Wav, FailureLeavesOutputAlone) {
    // Starts from a rate, channel count and data that differ from the refused file's, so even a
    // partial write would be noticed.
    PcmData decoded = makePcm(11025, 2, 16, 1);
    const PcmData before = decoded;
    EXPECT_FALSE(parseWav(writeWav({8000, 1, 16, {1, 2, 3}}), decoded));
    expectSame(decoded, before);
}

} // namespace
} // namespace kavel
