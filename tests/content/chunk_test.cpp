/*
 * Checks the reading of a nested chunk format and of the four-stream tables held in chunk data.
 * Small builders make trees and tables, the writers or hand-placed integers turn them into bytes,
 * and the parsers must give back the same content or refuse damaged input. A chunk is a 16-byte
 * header followed by its data or its children; a stream table is 96 bytes of records followed by
 * the packed bodies. The font, sample bank, terrain name and level map decoders read the same
 * table but differ in limits, in how they treat empty streams and in whether they accept trailing
 * bytes, so much of the code pins down those differences.
 */
#include "content/chunk.h"
#include "writers/chunk_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

// Makes a node with data and no children. The data is taken by value and moved, so callers can
// pass temporaries without a second copy.
ChunkNode leaf(const std::string& tag, ByteVector data, uint32_t word = 0) {
    ChunkNode node;
    node.tag = tag;
    node.word = word;
    node.data = std::move(data);
    return node;
}

// Makes a node with children and no data; its word keeps the default, so a test that needs another
// value sets it afterwards.
ChunkNode parent(const std::string& tag, std::vector<ChunkNode> children) {
    ChunkNode node;
    node.tag = tag;
    node.children = std::move(children);
    return node;
}

// Overwrites four bytes in little-endian order. There is no bounds check: the caller must make
// sure that at + 4 does not pass the end of the buffer.
void putU32(ByteVector& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

ByteVector bytesOf(const std::string& text) {
    return ByteVector(text.begin(), text.end());
}

void expectSameTree(const ChunkNode& a, const ChunkNode& b) {
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.word, b.word);
    EXPECT_EQ(a.data, b.data);
    // The count must match before the loop indexes b.children. A failed ASSERT leaves just this
    // call, not the calling test, so the comparison of sibling nodes goes on.
    ASSERT_EQ(a.children.size(), b.children.size()) << a.tag;
    for (size_t i = 0; i < a.children.size(); ++i) {
        expectSameTree(a.children[i], b.children[i]);
    }
}

// ---- chunk tree

TEST(ChunkFile, EmptyLeafIsValidAndTrailingByteIsNot) {
    ByteVector bytes = writeChunkFile(leaf("HEAD", {}, 0x12345678));
    // With no data and no children the file is exactly one 16-byte header.
    ASSERT_EQ(bytes.size(), 16u);
    ChunkNode root;
    ASSERT_TRUE(parseChunkFile(bytes, root));
    EXPECT_EQ(root.tag, "HEAD");
    EXPECT_EQ(root.word, 0x12345678u);
    EXPECT_TRUE(root.data.empty());
    EXPECT_TRUE(root.children.empty());

    // The root must end exactly where the buffer ends, so a single extra byte makes the whole file
    // invalid.
    bytes.push_back(0);
    EXPECT_FALSE(parseChunkFile(bytes, root));
}

TEST(ChunkFile, TreeRoundTrips) {
    ChunkNode tree = parent("GOB_", {leaf("HEAD", bytesOf("abc"), 7),
                                     parent("ANM_", {leaf("DATA", bytesOf("12345")), leaf("DATA", {})}),
                                     leaf("NAM_", bytesOf("gate"))});
    // A parent node carries a word as well, and it has to survive the round trip like that of a
    // leaf.
    tree.word = 99;
    ByteVector bytes = writeChunkFile(tree);
    ChunkNode root;
    ASSERT_TRUE(parseChunkFile(bytes, root));
    expectSameTree(root, tree);

    // parseChunk stops after the chunk and leaves the rest to the caller.
    bytes.insert(bytes.end(), {1, 2, 3});
    // The position is both input and output: it goes in as the start of the chunk and comes back
    // as the first byte after it, here three short of the end.
    size_t pos = 0;
    ChunkNode again;
    ASSERT_TRUE(parseChunk(bytes.data(), bytes.size(), pos, again));
    EXPECT_EQ(pos, bytes.size() - 3);
}

TEST(ChunkFile, MalformedTreesFail) {
    // The valid file has 52 bytes: a 16-byte root header, HEAD at 16 with 4 data bytes, and DATA
    // at 36 with none. The size field is at offset 4 of a header and the child count at offset 12;
    // the cases below alter one of these or the buffer length.
    const ByteVector good = writeChunkFile(parent("GOB_", {leaf("HEAD", bytesOf("abcd")), leaf("DATA", {})}));
    struct Case {
        const char* name;
        ByteVector bytes;
    };
    std::vector<Case> cases;
    {
        // Children end one byte before the content end.
        ByteVector b = good;
        b.push_back(0);
        // The root size grows from 36 to 37 to take in the added byte, so the outer bounds are
        // right and just the children fall short of them.
        putU32(b, 4, static_cast<uint32_t>(b.size() - 16));
        cases.push_back({"children end early", b});
    }
    {
        // A child count one larger than the children present.
        ByteVector b = good;
        putU32(b, 12, 3);
        cases.push_back({"missing child", b});
    }
    {
        // The first child's size one too large: the second child's header is cut short.
        ByteVector b = good;
        // Offset 20 is the size of HEAD. With 5 instead of 4, DATA would start at 37 and have 15
        // bytes left for its 16-byte header.
        putU32(b, 16 + 4, 5);
        cases.push_back({"child size off by one", b});
    }
    {
        // The last child's content runs past its parent's end.
        ByteVector b = good;
        // Offset 40 is the size of DATA, which ends the file, so one byte of content lies outside
        // both the root and the buffer.
        putU32(b, 16 + 20 + 4, 1);
        cases.push_back({"child overruns", b});
    }
    {
        ByteVector b = good;
        // 52 - 15 claims 37 bytes of content where 36 follow the root header.
        putU32(b, 4, static_cast<uint32_t>(b.size() - 15));
        cases.push_back({"content past the buffer", b});
    }
    cases.push_back({"short header", ByteVector(good.begin(), good.begin() + 15)});
    cases.push_back({"empty buffer", {}});
    for (const Case& c : cases) {
        ChunkNode root;
        EXPECT_FALSE(parseChunkFile(c.bytes, root)) << c.name;
    }
}

TEST(ChunkFile, HugeChildCountFailsFast) {
    ByteVector bytes = writeChunkFile(parent("GOB_", {leaf("HEAD", {})}));
    // The child count claims over four billion nodes while the bytes hold one.
    putU32(bytes, 12, 0xFFFFFFFFu);
    ChunkNode root;
    EXPECT_FALSE(parseChunkFile(bytes, root));
    // The capacity shows that no memory was set aside from the claimed count; the list may grow
    // just with children really found in the data.
    EXPECT_LE(root.children.capacity(), 1u);
}

// Builds a chain of the given depth, counting the leaf as level 1: the loop starts at 1 and wraps
// it depth - 1 times.
ByteVector nested(size_t depth) {
    ChunkNode node = leaf("DATA", bytesOf("x"));
    for (size_t i = 1; i < depth; ++i) {
        node = parent("GOB_", {std::move(node)});
    }
    return writeChunkFile(node);
}

TEST(ChunkFile, NestingLimit) {
    ChunkNode root;
    EXPECT_TRUE(parseChunkFile(nested(kChunkMaxDepth), root));
    EXPECT_FALSE(parseChunkFile(nested(kChunkMaxDepth + 1), root));
    // Far deeper than the stack would allow by recursion per level: fails cleanly.
    ByteVector deep;
    // One million headers of 16 bytes are laid out flat in one buffer. Building them as nested
    // nodes would make their destructors nest just as deep.
    const size_t levels = 1000000;
    deep.resize(levels * 16);
    for (size_t i = 0; i < levels; ++i) {
        size_t at = i * 16;
        deep[at] = 'G';
        deep[at + 1] = 'O';
        deep[at + 2] = 'B';
        deep[at + 3] = '_';
        // Each size covers all that follows its header, and each header but the last claims one
        // child. Sizes and counts are therefore consistent, which leaves the depth as the reason
        // to refuse the file.
        putU32(deep, at + 4, static_cast<uint32_t>(deep.size() - at - 16));
        putU32(deep, at + 12, i + 1 < levels ? 1 : 0);
    }
    EXPECT_FALSE(parseChunkFile(deep, root));
}

TEST(ChunkFile, FindChunkLooksAtDirectChildrenOnly) {
    ChunkNode tree = parent("GOB_", {parent("ANM_", {leaf("DATA", bytesOf("grandchild"))}),
                                     leaf("DATA", bytesOf("first")), leaf("DATA", bytesOf("second"))});
    // The search skips the DATA inside ANM_ and returns the first of the two direct matches. Tags
    // must match whole: neither a shorter nor a longer name finds DATA.
    const ChunkNode* found = findChunk(tree, "DATA");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, bytesOf("first"));
    EXPECT_EQ(findChunk(tree, "DAT"), nullptr);
    EXPECT_EQ(findChunk(tree, "DATAX"), nullptr);
    EXPECT_EQ(findChunk(tree, "HEAD"), nullptr);
}

// ---- stream tables

ChunkNode withData(ByteVector data) {
    return leaf("DATA", std::move(data));
}

ChunkNode streamNode(std::vector<StreamSpec> specs) {
    return withData(writeStreamTable(specs));
}

// A table written by hand: (method, packed, unpacked) per record, then the body.
ByteVector rawTable(const std::array<std::array<uint32_t, 3>, 4>& records, const ByteVector& body) {
    // Four records of 24 bytes fill the 96-byte table. The method is at offset 0 of a record, the
    // packed size at 12 and the unpacked size at 16; the other bytes stay zero.
    ByteVector bytes(kStreamTableBytes);
    for (size_t i = 0; i < 4; ++i) {
        putU32(bytes, i * 24, records[i][0]);
        putU32(bytes, i * 24 + 12, records[i][1]);
        putU32(bytes, i * 24 + 16, records[i][2]);
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(StreamTable, RoundTripsStoredAndLzssStreams) {
    ByteVector a = bytesOf("hello hello hello hello");
    ByteVector b = bytesOf("five!");
    ByteVector d(3000, 0x11);
    ChunkNode node = streamNode({{a, kStreamLzss}, {b, kStreamStored}, {{}, kStreamLzss}, {d, kStreamLzss}});
    // The vector starts with one entry to show that decodeStreams appends its four results and
    // keeps what was there, so stream i lands at index i + 1.
    std::vector<ByteVector> out{bytesOf("kept")};
    ASSERT_TRUE(node.decodeStreams(out));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], bytesOf("kept"));
    EXPECT_EQ(out[1], a);
    EXPECT_EQ(out[2], b);
    EXPECT_TRUE(out[3].empty());
    EXPECT_EQ(out[4], d);

    std::array<ByteVector, 4> fixed;
    ASSERT_TRUE(decodeFontStreams(node, fixed));
    EXPECT_EQ(fixed[3], d);
    ASSERT_TRUE(decodeSampleBankStreams(node, fixed));
    EXPECT_EQ(fixed[0], a);
    ASSERT_TRUE(decodeTerrainNameStreams(node, fixed));
    EXPECT_EQ(fixed[1], b);
}

TEST(StreamTable, MaskSkipsStreams) {
    ByteVector a = bytesOf("first stream");
    ByteVector b = bytesOf("second stream");
    ChunkNode node = streamNode({{a}, {b}});
    std::vector<ByteVector> out;
    // Bit i of the mask asks for stream i, so 0x2 decodes the second alone. Skipped streams still
    // get an empty entry, which keeps result indices equal to stream indices.
    ASSERT_TRUE(node.decodeStreams(out, 0x2));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].empty());
    EXPECT_EQ(out[1], b);

    // A stream that is not asked for is not decoded, so its damage does not matter.
    ByteVector bytes = node.data;
    putU32(bytes, 16, 1000); // stream 0 claims more than its packed bytes give
    out.clear();
    EXPECT_TRUE(withData(bytes).decodeStreams(out, 0x2));
    out.clear();
    EXPECT_FALSE(withData(bytes).decodeStreams(out, 0x3));
    // A failure on any requested stream appends nothing, not even the good second stream.
    EXPECT_TRUE(out.empty());
}

TEST(StreamTable, StoredStreamOccupiesRoundedSize) {
    // A 5-byte stored stream occupies 8 bytes; the next stream starts 8 bytes after it.
    ByteVector body = bytesOf("abcde");
    body.insert(body.end(), {0xEE, 0xEE, 0xEE});
    body.insert(body.end(), {'w', 'x', 'y', 'z'});
    // The packed size is 0 for both stored streams, so their place comes from the unpacked size.
    // If the 5 were not rounded up to 8, the second stream would read the 0xEE padding.
    ChunkNode node = withData(rawTable({{{0, 0, 5}, {0, 0, 4}, {0, 0, 0}, {0, 0, 0}}}, body));
    std::vector<ByteVector> out;
    ASSERT_TRUE(node.decodeStreams(out));
    EXPECT_EQ(out[0], bytesOf("abcde"));
    EXPECT_EQ(out[1], bytesOf("wxyz"));
}

TEST(StreamTable, FailuresOfTheReferenceDecoder) {
    struct Case {
        const char* name;
        ByteVector data;
        bool ok;
    };
    // Some rows sit on an edge: five stored bytes fail because their rounded 8 are not there, an
    // empty stream passes whatever its method and packed size say, and rounding 0xFFFFFFFF up to a
    // multiple of 4 in 32 bits would wrap to 0.
    std::vector<Case> cases{
        {"short table", ByteVector(95), false},
        {"empty table", ByteVector(96), true},
        {"unknown method", rawTable({{{0x200, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, bytesOf("abcd")), false},
        {"unknown method, empty stream", rawTable({{{0x200, 7, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {}), true},
        {"stored past the end", rawTable({{{0, 0, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, bytesOf("abcde")), false},
        {"packed past the end", rawTable({{{0x100, 9, 8}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, ByteVector(8)), false},
        {"short lzss output", rawTable({{{0x100, 2, 8}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {0xFF, 'a', 0, 0}), false},
        {"huge sizes", rawTable({{{0x100, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {}), false},
    };
    for (const Case& c : cases) {
        std::vector<ByteVector> out;
        EXPECT_EQ(withData(c.data).decodeStreams(out), c.ok) << c.name;
        // Output is all or nothing: four entries on success, none on failure, even when the bad
        // record is the first of four.
        EXPECT_EQ(out.size(), c.ok ? 4u : 0u) << c.name;
        std::array<ByteVector, 4> fixed;
        EXPECT_EQ(decodeFontStreams(withData(c.data), fixed), c.ok) << c.name;
    }
}

TEST(StreamTable, TrailingBytesAfterTheLastStream) {
    ByteVector data = writeStreamTable(std::vector<StreamSpec>{{bytesOf("abcd"), kStreamStored}});
    // Four bytes follow the last stream. The general, terrain name and level map decoders accept
    // them, while the font and sample bank decoders want the streams to end with the data.
    data.insert(data.end(), {0, 0, 0, 0});
    ChunkNode node = withData(data);
    std::vector<ByteVector> out;
    EXPECT_TRUE(node.decodeStreams(out));
    std::array<ByteVector, 4> fixed;
    EXPECT_TRUE(decodeTerrainNameStreams(node, fixed));
    EXPECT_FALSE(decodeFontStreams(node, fixed));
    EXPECT_FALSE(decodeSampleBankStreams(node, fixed));
    std::vector<ByteVector> map;
    EXPECT_TRUE(decodeLevelMapStreams(node, map));
}

TEST(StreamTable, FontVariant) {
    // Empty streams leave their vectors as given; other vectors are replaced.
    ChunkNode node = streamNode({{{}}, {bytesOf("glyphs")}});
    // All four vectors start filled, so a result that was kept can be told from one that was
    // cleared.
    std::array<ByteVector, 4> out{bytesOf("a"), bytesOf("b"), bytesOf("c"), bytesOf("d")};
    ASSERT_TRUE(decodeFontStreams(node, out));
    EXPECT_EQ(out[0], bytesOf("a"));
    EXPECT_EQ(out[1], bytesOf("glyphs"));
    EXPECT_EQ(out[3], bytesOf("d"));

    // Each stream at most 64 MiB; an unknown method of an empty stream is not checked.
    ByteVector limit = rawTable({{{0, 0, 0x4000001}, {0x200, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {});
    // 0x4000001 is one byte more than 64 MiB. The failed call also leaves the glyphs of the
    // earlier one in place.
    EXPECT_FALSE(decodeFontStreams(withData(limit), out));
    EXPECT_EQ(out[1], bytesOf("glyphs"));
    std::vector<ByteVector> gaf;
    EXPECT_FALSE(withData(limit).decodeStreams(gaf)); // fails on the missing bytes instead
}

TEST(StreamTable, SampleBankVariant) {
    // An empty LZSS stream still occupies its rounded packed size.
    ByteVector body{0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0};
    // Stream 0 is empty but has packed size 1, which rounds up to 4, so "abc" starts at body
    // offset 4. Its own padding byte then completes the 8-byte body.
    ByteVector data = rawTable({{{0x100, 1, 0}, {0, 0, 3}, {0, 0, 0}, {0x100, 0, 0}}}, body);
    // Filled beforehand to show that an empty stream clears its vector here, where the font
    // decoder would keep it.
    std::array<ByteVector, 4> out{bytesOf("x"), {}, {}, bytesOf("y")};
    ASSERT_TRUE(decodeSampleBankStreams(withData(data), out));
    EXPECT_TRUE(out[0].empty());
    EXPECT_EQ(out[1], bytesOf("abc"));
    EXPECT_TRUE(out[3].empty());
    // The other variants let the empty stream occupy nothing, so they read "abc" from the pad.
    std::vector<ByteVector> gaf;
    ASSERT_TRUE(withData(data).decodeStreams(gaf));
    EXPECT_EQ(gaf[1], (ByteVector{0, 0, 0}));

    struct Case {
        const char* name;
        std::array<std::array<uint32_t, 3>, 4> records;
        bool ok;
    };
    // The limit applies to the sum: 0x2000000 and 0x2000001 are each about 32 MiB but together one
    // byte over 64 MiB. In 32 bits 0xFFFFFFFF + 2 would wrap to 1 and look small, so the sum needs
    // a wider type.
    std::vector<Case> cases{
        {"unknown method of an empty stream", {{{0x200, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, false},
        {"sum over 64 MiB", {{{0x100, 0, 0x2000000}, {0x100, 0, 0x2000001}, {0, 0, 0}, {0, 0, 0}}}, false},
        {"sum overflowing 32 bits", {{{0, 0, 0xFFFFFFFF}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeSampleBankStreams(withData(rawTable(c.records, {})), out), c.ok) << c.name;
    }
    // Within the sum limit, the streams still need their bytes.
    ByteVector within = rawTable({{{0, 0, 0x2000000}, {0, 0, 0x2000000}, {0, 0, 0}, {0, 0, 0}}}, {});
    EXPECT_FALSE(decodeSampleBankStreams(withData(within), out));
}

TEST(StreamTable, LevelMapVariant) {
    ByteVector a = bytesOf("map layer one");
    ByteVector b = bytesOf("flags");
    ChunkNode node = streamNode({{{}}, {a}, {{}}, {b}});
    std::vector<ByteVector> out{bytesOf("old")};
    ASSERT_TRUE(decodeLevelMapStreams(node, out));
    // Old content is replaced and empty streams are left out, so streams 1 and 3 become entries 0
    // and 1. A result index here does not tell the stream number.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);

    // The method is ignored and the decoded length is not checked: a stream marked stored is
    // read as LZSS (three literals) and gives 3 of its claimed 10 bytes.
    ByteVector stored = rawTable({{{0, 4, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {0xFF, 'x', 'y', 'z'});
    // The set bits of the control byte 0xFF mark literals, and decoding ends when the four input
    // bytes are used up.
    ASSERT_TRUE(decodeLevelMapStreams(withData(stored), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], bytesOf("xyz"));

    // The padding counts as input: packed size 3 reads the 4th byte too.
    ByteVector padded = rawTable({{{0x100, 3, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {0xFF, 'x', 'y', 'z'});
    ASSERT_TRUE(decodeLevelMapStreams(withData(padded), out));
    EXPECT_EQ(out[0], bytesOf("xyz"));

    // Missing bytes fail and leave the output alone.
    ByteVector missing = rawTable({{{0x100, 5, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {0xFF, 'x', 'y', 'z'});
    // Packed size 5 needs more than the 4 bytes in the body.
    EXPECT_FALSE(decodeLevelMapStreams(withData(missing), out));
    EXPECT_EQ(out[0], bytesOf("xyz"));
    EXPECT_FALSE(decodeLevelMapStreams(withData(ByteVector(95)), out));
}

TEST(StreamTable, WriterLaysOutRecords) {
    ByteVector data = writeStreamTable(std::vector<StreamSpec>{{bytesOf("abcde"), kStreamStored}, {{}, kStreamLzss}});
    // The table keeps its 96 bytes although two streams are given; "abcde" takes 8 bytes after
    // padding and the empty LZSS stream takes none.
    ASSERT_EQ(data.size(), 96u + 8u);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (data[at + 3] << 24));
    };
    EXPECT_EQ(u32(0), kStreamStored);
    // The record holds the true length 5, not the padded 8, so the decoder knows where the data
    // ends.
    EXPECT_EQ(u32(16), 5u);
    EXPECT_EQ(u32(24), kStreamLzss);
    EXPECT_EQ(u32(24 + 12), 0u);
    EXPECT_EQ(u32(24 + 16), 0u);
}

} // namespace
} // namespace kavel
