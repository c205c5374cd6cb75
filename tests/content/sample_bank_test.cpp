/*
 * Tests parseGafSampleBank on banks built in memory, from the outer chunk tree through the stream
 * table down to the SND records inside. Helpers build valid pieces, and each test then bends one
 * of them and checks the exact error text, which tells which stage turned the input down. In the
 * tables of cases an empty error string stands for success. A successful parse replaces the output
 * and clears the error; a failed one leaves the output as it was.
 */
#include "content/sample_bank.h"
#include "writers/byte_writer.h"
#include "writers/chunk_writer.h"
#include "writers/sample_bank_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte values depend on position and seed, so swapped samples or shifted data don't compare equal.
// The length is frames times channels times bits over 8: 100 stereo frames of 16 bits give 400
// bytes.
PcmData makePcm(uint32_t rate, uint16_t channels, uint16_t bits, size_t frames, uint8_t seed) {
    PcmData pcm{rate, channels, bits, {}};
    for (size_t i = 0; i < frames * channels * bits / 8; ++i) {
        pcm.bytes.push_back(static_cast<uint8_t>(i * 31 + seed));
    }
    return pcm;
}

// A hand-made SND record: header fields as given, then stored bytes of 0x5A.
Bytes sndRecord(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames, uint32_t stored, uint32_t word12 = 24,
                const char* magic = "SND_") {
    // Nine 4-byte fields make a 36-byte header, with the stored size at 4, the rate at 20 and the
    // frame count at 32. Stored size and frame count are separate arguments and aren't checked
    // against each other, so tests can build records that contradict themselves.
    ByteWriter w;
    w.text(std::string_view(magic, 4));
    w.u32(stored);
    w.u32(0);
    w.u32(word12);
    w.u32(0);
    w.u32(rate);
    w.u32(bits);
    w.u32(channels);
    w.u32(frames);
    w.bytes.insert(w.bytes.end(), stored, 0x5A);
    return std::move(w.bytes);
}

// The count is passed on as given, whatever number of records follows, so the two can be made to
// disagree.
Bytes bankOf(uint32_t count, const Bytes& records) {
    return writeChunkFile(sampleBankTree(count, records));
}

// A leaf holds data and no children, while node below makes the opposite kind.
ChunkNode leaf(const char* tag, Bytes data) {
    return ChunkNode{tag, 0, std::move(data), {}};
}
ChunkNode node(const char* tag, std::vector<ChunkNode> children) {
    return ChunkNode{tag, 0, {}, std::move(children)};
}

// Overwrites four bytes in little-endian order. The range must already exist, because the vector
// isn't grown.
void putU32(Bytes& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

TEST(SampleBank, RoundTrips) {
    const std::vector<PcmData> samples = {
        makePcm(22050, 1, 8, 3, 1),    // 3 bytes, padded to 4
        makePcm(44100, 2, 16, 100, 2), // 400 bytes
        makePcm(1, 1, 16, 1, 3),       // lowest rate, 2 bytes
        makePcm(384000, 2, 8, 5, 4),   // highest rate, 10 bytes
    };
    // Both storage methods are tried with and without unrelated chunks in the tree, and the result
    // must be the same.
    for (uint32_t method : {kStreamLzss, kStreamStored}) {
        for (bool otherChunks : {false, true}) {
            SCOPED_TRACE(std::to_string(method) + (otherChunks ? " with other chunks" : ""));
            std::vector<PcmData> decoded;
            // Starting with text here shows that a successful parse empties the error.
            std::string error = "stale";
            ASSERT_TRUE(parseGafSampleBank(writeGafSampleBank(samples, {method, otherChunks}), decoded, error))
                << error;
            EXPECT_EQ(error, "");
            ASSERT_EQ(decoded.size(), samples.size());
            for (size_t i = 0; i < samples.size(); ++i) {
                EXPECT_EQ(decoded[i].sampleRate, samples[i].sampleRate);
                EXPECT_EQ(decoded[i].channels, samples[i].channels);
                EXPECT_EQ(decoded[i].bitsPerSample, samples[i].bitsPerSample);
                // Padding must not reach the caller: the first sample is stored in 4 bytes but
                // comes back with 3.
                EXPECT_EQ(decoded[i].bytes, samples[i].bytes);
            }
        }
    }
}

TEST(SampleBank, NoSampleChunksIsAnEmptyBank) {
    // HEAD and DATA are both present but neither has an SMP_ child. That counts as a bank without
    // samples, whereas having just one of the two is an error.
    const Bytes file = writeChunkFile(node("GAF_", {node("HEAD", {leaf("GOB_", {1, 0, 0, 0})}), node("DATA", {})}));
    // Two leftover elements show that success clears the output even when there is nothing to add.
    std::vector<PcmData> decoded(2);
    std::string error = "stale";
    ASSERT_TRUE(parseGafSampleBank(file, decoded, error));
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(error, "");
}

TEST(SampleBank, ZeroSamples) {
    std::vector<PcmData> decoded(1);
    std::string error;
    ASSERT_TRUE(parseGafSampleBank(bankOf(0, {}), decoded, error)) << error;
    EXPECT_TRUE(decoded.empty());
}

TEST(SampleBank, StoredSizeOfThreeFrames) {
    struct Case {
        uint32_t stored;
        const char* error;
    };
    // Mono 8 bits, 3 frames: PCM length 3, stored size a multiple of 4 at most 3 above it.
    const Case cases[] = {{4, ""}, {3, "invalid embedded PCM length"}, {8, "invalid embedded PCM length"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<PcmData> decoded;
        std::string error;
        EXPECT_EQ(parseGafSampleBank(bankOf(1, sndRecord(8000, 8, 1, 3, c.stored)), decoded, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (*c.error == 0) {
            ASSERT_EQ(decoded.size(), 1u);
            // Only the three PCM bytes come back; the fourth stored byte is padding.
            EXPECT_EQ(decoded[0].bytes, Bytes(3, 0x5A));
        }
    }
}

TEST(SampleBank, Containers) {
    const ChunkNode count = sampleCountChunk(1);
    const Bytes record = sndRecord(8000, 8, 1, 4, 4);
    const ChunkNode data = sampleDataChunk(1, record);
    auto file = [](std::vector<ChunkNode> top) { return writeChunkFile(node("GAF_", std::move(top))); };

    Bytes good = file({node("HEAD", {count}), node("DATA", {data})});
    // The root must end exactly at the end of the file, so one spare byte after it is an error.
    Bytes extraByte = good;
    extraByte.push_back(0);
    Bytes rootTooShort = good;
    // A chunk header takes 16 bytes and its size field, at offset 4, doesn't count them. The right
    // root size is therefore the file size less 16, and 17 makes it one byte too small.
    putU32(rootTooShort, 4, static_cast<uint32_t>(good.size() - 17));
    Bytes tooManyChildren = good;
    // The child count is at offset 12. A child needs at least its 16-byte header, so this is one
    // more than the bytes after the root header could hold.
    putU32(tooManyChildren, 12, static_cast<uint32_t>((good.size() - 16) / 16 + 1));
    Bytes oneChildMissing = good;
    // With only HEAD counted, the walk stops before the end of the root and leaves DATA
    // unaccounted for.
    putU32(oneChildMissing, 12, 1);
    Bytes headChildPastHead = good;
    // The offset skips the headers of the root and HEAD, then reaches the size field of HEAD/SMP_,
    // which goes from 4 to 5.
    putU32(headChildPastHead, 16 + 16 + 4, 5); // HEAD/SMP_ claims one byte more than HEAD holds

    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    // The cases follow the stages: first the shape of the tree, with duplicate or absent
    // containers, then the presence and form of the two SMP_ chunks, then the sample count. Extra
    // chunks with other tags are accepted next to the known ones, even ahead of HEAD or of SMP_.
    const Case cases[] = {
        {"valid", good, ""},
        {"16-byte file", Bytes(16, 0), "invalid GAF sample containers"},
        {"15-byte file", Bytes(15, 0), "invalid GAF sample containers"},
        {"byte after the root", extraByte, "invalid GAF sample containers"},
        {"root shorter than the file", rootTooShort, "invalid GAF sample containers"},
        {"root child count above the file's room", tooManyChildren, "invalid GAF sample containers"},
        {"root children short of its end", oneChildMissing, "invalid GAF sample containers"},
        {"child past its parent", headChildPastHead, "invalid GAF sample containers"},
        {"second HEAD", file({node("HEAD", {count}), node("DATA", {data}), node("HEAD", {})}),
         "invalid GAF sample containers"},
        {"second DATA", file({node("HEAD", {count}), node("DATA", {data}), node("DATA", {})}),
         "invalid GAF sample containers"},
        {"no DATA", file({node("HEAD", {count})}), "invalid GAF sample containers"},
        {"no HEAD", file({node("DATA", {data})}), "invalid GAF sample containers"},
        {"two SMP_ under DATA", file({node("HEAD", {count}), node("DATA", {data, data})}),
         "invalid GAF sample containers"},
        {"two SMP_ under HEAD", file({node("HEAD", {count, count}), node("DATA", {data})}),
         "invalid GAF sample containers"},
        {"HEAD with data of its own", file({leaf("HEAD", {1, 2, 3, 4}), node("DATA", {data})}),
         "invalid GAF sample containers"},
        {"other chunks skipped unread",
         file({leaf("XTRA", {9}), node("HEAD", {node("ANM_", {leaf("A", {})}), count}),
               node("DATA", {data, leaf("GOB_", {})})}),
         ""},
        {"HEAD/SMP_ alone", file({node("HEAD", {count}), node("DATA", {})}), "incomplete GAF sample bank"},
        {"DATA/SMP_ alone", file({node("HEAD", {}), node("DATA", {data})}), "incomplete GAF sample bank"},
        {"HEAD/SMP_ with children", file({node("HEAD", {node("SMP_", {count})}), node("DATA", {data})}),
         "incomplete GAF sample bank"},
        {"DATA/SMP_ with children", file({node("HEAD", {count}), node("DATA", {node("SMP_", {data})})}),
         "incomplete GAF sample bank"},
        {"HEAD/SMP_ of 3 bytes", file({node("HEAD", {leaf("SMP_", {1, 0, 0})}), node("DATA", {data})}),
         "incomplete GAF sample bank"},
        {"65537 samples", file({node("HEAD", {sampleCountChunk(65537)}), node("DATA", {data})}),
         "too many GAF samples"},
        // 65536 passes the count check and fails on the size of stream 0.
        {"65536 samples", file({node("HEAD", {sampleCountChunk(65536)}), node("DATA", {data})}),
         "invalid GAF sample streams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PcmData> decoded;
        std::string error;
        EXPECT_EQ(parseGafSampleBank(c.file, decoded, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SampleBank, Streams) {
    const Bytes record = sndRecord(8000, 8, 1, 4, 4);
    // Puts any DATA/SMP_ chunk into an otherwise valid tree, so the failure must come from the
    // streams.
    auto bank = [](ChunkNode dataSmp, uint32_t count = 1) {
        return writeChunkFile(
            node("GAF_", {node("HEAD", {sampleCountChunk(count)}), node("DATA", {std::move(dataSmp)})}));
    };
    ChunkNode padded = sampleDataChunk(1, record);
    // The streams must use up the chunk's data exactly; even zero bytes after them are refused.
    padded.data.insert(padded.data.end(), 4, 0);
    ChunkNode badMethod = sampleDataChunk(1, record);
    // A table entry takes 24 bytes and starts with its method, so stream 2 has it at offset 48.
    putU32(badMethod.data, 24 * 2, 0x200); // stream 2: empty, but its method is still checked
    // Stream 0 must have exactly the length that the sample count calls for. One sample needs 76
    // bytes, and the record in the second stream is intact.
    const StreamSpec shortTable[] = {{Bytes(75, 0), kStreamStored}, {record, kStreamStored}};

    struct Case {
        const char* name;
        Bytes file;
    };
    // In the two-sample case the chunk is built for two samples while HEAD says one, so a stream 0
    // that is too long fails just like one that is too short. The 95-byte table ends one byte
    // before four 24-byte entries would.
    const Case cases[] = {
        {"bytes after the last stream", bank(padded)},
        {"bad method of an empty stream", bank(badMethod)},
        {"stream 0 one byte short", bank(leaf("SMP_", writeStreamTable(shortTable)))},
        {"stream 0 for two samples", bank(sampleDataChunk(2, record))},
        {"table cut short", bank(leaf("SMP_", Bytes(95, 0)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PcmData> decoded;
        std::string error;
        EXPECT_FALSE(parseGafSampleBank(c.file, decoded, error));
        EXPECT_EQ(error, "invalid GAF sample streams");
    }
}

TEST(SampleBank, EmbeddedRecords) {
    // Two stereo frames of 16 bits take 8 bytes, so no padding is needed and the whole record is
    // 44 bytes long.
    const Bytes good = sndRecord(8000, 16, 2, 2, 8);
    Bytes twoRecords = good;
    twoRecords.insert(twoRecords.end(), good.begin(), good.end());
    Bytes trailing = good;
    // Records are read one after another up to the count, so this byte is noticed only after the
    // last of them has been accepted.
    trailing.push_back(0);

    struct Case {
        const char* name;
        uint32_t count;
        Bytes records;
        const char* error;
    };
    // The checks run from header to format to length, then to leftover bytes. In the 24-bit and
    // 3-channel cases the stored size of 12 fits the frame count, which leaves the format as the
    // only fault. 35 bytes is one short of a header, and 5 frames stored in 7 bytes would have
    // needed 8.
    const Case cases[] = {
        {"two records", 2, twoRecords, ""},
        {"35 bytes left", 1, Bytes(good.begin(), good.begin() + 35), "invalid embedded SND header"},
        {"second record missing", 2, good, "invalid embedded SND header"},
        {"no SND_", 1, sndRecord(8000, 16, 2, 2, 8, 24, "SNDX"), "invalid embedded SND header"},
        {"word at 12 not 24", 1, sndRecord(8000, 16, 2, 2, 8, 36), "invalid embedded SND header"},
        {"rate 0", 1, sndRecord(0, 8, 1, 4, 4), "unsupported embedded PCM format"},
        {"rate 384001", 1, sndRecord(384001, 8, 1, 4, 4), "unsupported embedded PCM format"},
        {"rate 384000", 1, sndRecord(384000, 8, 1, 4, 4), ""},
        {"24 bits", 1, sndRecord(8000, 24, 1, 4, 12), "unsupported embedded PCM format"},
        {"no channels", 1, sndRecord(8000, 8, 0, 4, 4), "unsupported embedded PCM format"},
        {"3 channels", 1, sndRecord(8000, 8, 3, 4, 12), "unsupported embedded PCM format"},
        {"no frames", 1, sndRecord(8000, 8, 1, 0, 0), "invalid embedded PCM length"},
        {"stored size past the stream", 1, Bytes(good.begin(), good.end() - 4), "invalid embedded PCM length"},
        {"stored size not a multiple of 4", 1, sndRecord(8000, 8, 1, 5, 7), "invalid embedded PCM length"},
        // 0x40000001 frames of 4 bytes wrap to 4 in 32 bits, which the stored size 4 would match.
        {"frame count overflowing 32 bits", 1, sndRecord(8000, 16, 2, 0x40000001, 4), "invalid embedded PCM length"},
        {"a byte after the last record", 1, trailing, "trailing embedded PCM data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PcmData> decoded;
        std::string error;
        EXPECT_EQ(parseGafSampleBank(bankOf(c.count, c.records), decoded, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SampleBank, FailureLeavesOutputAlone) {
    // The existing sample differs in length from the one in the input, so a partial overwrite
    // would be seen.
    std::vector<PcmData> decoded{makePcm(8000, 1, 8, 2, 9)};
    std::string error;
    // Three 8-bit frames need 4 stored bytes, so a stored size of 3 makes the parse fail after the
    // containers and the record's format have passed.
    EXPECT_FALSE(parseGafSampleBank(bankOf(1, sndRecord(8000, 8, 1, 3, 3)), decoded, error));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].bytes, makePcm(8000, 1, 8, 2, 9).bytes);
}

} // namespace
} // namespace kavel
