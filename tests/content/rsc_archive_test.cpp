/*
 * Tests RscArchive against archives built in memory by the writer helpers and saved to a temporary
 * directory. Valid files must give back their names, fields, offsets and bytes; damaged ones must
 * make open return false and leave the object empty. Damage is done either to an RscImage before
 * it is serialized or to the header of a finished file, which decides whether the layout follows
 * the change. Later tests cover size limits, exceptions from reads, and copies that share one open
 * file.
 */
#include "content/rsc_archive.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// The sizes are 5, 0 and 300 bytes, so the data region holds 305 bytes and the last two entries
// both start at offset 5. Many tests below rely on this order and on entry 2 being the last one in
// the data.
std::vector<RscWriterEntry> sampleEntries() {
    return {{"Common\\Data\\Alpha.txt", 0x1234, bytesOf("hello")},
            {"empty.bin", 0, {}},
            {"BETA.GAF", 0xFFFF, pattern(300, 3)}};
}

// A failed open must clear what an earlier successful open had filled in, not just drop the file
// handle.
void expectClosed(const RscArchive& archive) {
    EXPECT_EQ(archive.file, nullptr);
    EXPECT_TRUE(archive.entries.empty());
    EXPECT_TRUE(archive.table.empty());
    EXPECT_TRUE(archive.names.empty());
    EXPECT_EQ(archive.dataOffset, 0u);
}

TEST(RscArchiveTest, ScrambledBytesDecodeByRotateRightThenInvert) {
    EXPECT_EQ(decodeRscScrambledByte(0x7F, 9), 0x40);  // ~ror(0x7F, 1) = ~0xBF
    EXPECT_EQ(decodeRscScrambledByte(0x7F, 0), 0x80);  // no rotation at index 0
    EXPECT_EQ(decodeRscScrambledByte(0x01, 7), 0xFD);  // ror by 7 = rol by 1 = 0x02
    EXPECT_EQ(decodeRscScrambledByte(0x01, 15), 0xFD); // the rotation repeats every 8 bytes
    // Sixteen indexes cover two full turns of the 8-step rotation, and with all 256 byte values
    // this proves that decoding undoes scrambling.
    for (unsigned i = 0; i < 16; ++i) {
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(decodeRscScrambledByte(scrambleRscByte(static_cast<uint8_t>(b), i), i), b);
        }
    }
}

TEST(RscArchiveTest, TableByteNineStoredAs7FDecodesTo40) {
    // Byte 9 of the table is byte 1 of the first entry's size: 0x4000 puts 0x40 there.
    const std::vector<RscWriterEntry> entries = {{"A", 0, std::vector<uint8_t>(0x4000, 0x5A)}};
    const std::vector<uint8_t> file = writeRscArchive(entries);
    // The table directly follows the 32-byte header here, and its byte 9 is stored scrambled;
    // after open, archive.table holds the decoded form.
    ASSERT_EQ(file[32 + 9], 0x7F);
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", file));
    RscArchive archive;
    ASSERT_TRUE(archive.open(dir / "a.rsc"));
    ASSERT_EQ(archive.entries.size(), 1u);
    EXPECT_EQ(archive.table[9], 0x40);
    EXPECT_EQ(archive.entries[0].size, 0x4000u);
}

TEST(RscArchiveTest, HeaderIsPlainAndDataIsInverted) {
    const std::vector<RscWriterEntry> entries = {{"X", 0, {0x00, 0x0F, 0xFF}}};
    const std::vector<uint8_t> file = writeRscArchive(entries);
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file[1], 0);
    // Multi-byte header fields are little-endian, so these two bytes read as 0x0102.
    EXPECT_EQ(file[2], 0x02);
    EXPECT_EQ(file[3], 0x01);
    EXPECT_EQ(std::string(file.begin() + 28, file.begin() + 32), "_KX_");
    // The default layout puts the data region last, so the final three bytes are the entry's. 0x0F
    // becoming 0xF0 at index 1 shows inversion without the rotation that the table uses.
    const std::vector<uint8_t> tail(file.end() - 3, file.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xF0, 0x00}));
}

TEST(RscArchiveTest, OpensAndReadsEveryEntry) {
    const std::vector<RscWriterEntry> entries = sampleEntries();
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", writeRscArchive(entries)));
    RscArchive archive;
    ASSERT_TRUE(archive.open(dir / "a.rsc"));
    ASSERT_NE(archive.file, nullptr);
    ASSERT_EQ(archive.entries.size(), entries.size());
    // The header takes 32 bytes and three table records of 12 bytes take 36; the names follow,
    // then the data.
    EXPECT_EQ(archive.dataOffset, 32u + 36u + archive.names.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const RscEntry& entry = archive.entries[i];
        EXPECT_EQ(entry.name, entries[i].name);
        EXPECT_EQ(entry.field, entries[i].field);
        // Entries are packed without gaps, so the expected offset is the sum of the sizes before
        // it: 0, 5, 5.
        EXPECT_EQ(entry.offset, offset);
        EXPECT_EQ(entry.size, entries[i].bytes.size());
        EXPECT_EQ(archive.readEntry(static_cast<uint32_t>(i)), entries[i].bytes);
        offset += entry.size;
    }
    EXPECT_EQ(archive.findEntry("COMMON\\DATA\\ALPHA.TXT"), 0);
    EXPECT_EQ(archive.findEntry("Empty.Bin"), 1);
    EXPECT_EQ(archive.findEntry("beta.gaf"), 2);
    // Lookup ignores case but compares whole names: one character less or more finds nothing.
    EXPECT_EQ(archive.findEntry("BETA.GA"), -1);
    EXPECT_EQ(archive.findEntry("BETA.GAFF"), -1);
    EXPECT_EQ(archive.findEntry(""), -1);
}

TEST(RscArchiveTest, RegionsMayLieAnywhereAfterTheHeader) {
    RscImage image = makeRscImage(sampleEntries());
    RscHeaderFields& h = image.header;
    // The data now comes first, 8 bytes after the header. Its 305 bytes end at 345, names start at
    // 350 after a gap of 5, and the table comes last after a gap of 11.
    h.dataOffset = 40;
    h.namesOffset = h.dataOffset + h.dataSize + 5;
    h.tableOffset = h.namesOffset + h.namesSize + 11;
    h.tableSize += 7; // room past the records is allowed
    // The table must grow along with tableSize; the extra 7 bytes are filler that belongs to no
    // record.
    image.table.resize(h.tableSize, 0xAB);
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", writeRscArchive(image)));
    RscArchive archive;
    ASSERT_TRUE(archive.open(dir / "a.rsc"));
    EXPECT_EQ(archive.dataOffset, 40u);
    EXPECT_EQ(archive.readEntry(2), sampleEntries()[2].bytes);
}

TEST(RscArchiveTest, EmptyRegionsMayShareAnOffset) {
    const std::vector<RscWriterEntry> entries = {{"a", 0, {}}, {"b", 0, {}}};
    RscImage image = makeRscImage(entries);
    image.header.dataOffset = image.header.tableOffset; // size 0: no overlap
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", writeRscArchive(image)));
    RscArchive archive;
    ASSERT_TRUE(archive.open(dir / "a.rsc"));
    EXPECT_TRUE(archive.readEntry(1).empty());
}

TEST(RscArchiveTest, NamesDifferingOnlyInCaseFindTheFirst) {
    // The matching pair sits at indexes 1 and 2, so a result of 1 can't be confused with a default
    // of 0.
    const std::vector<RscWriterEntry> entries = {
        {"other", 0, bytesOf("0")}, {"Slide.TGA", 0, bytesOf("first")}, {"SLIDE.tga", 0, bytesOf("second")}};
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", writeRscArchive(entries)));
    RscArchive archive;
    ASSERT_TRUE(archive.open(dir / "a.rsc"));
    ASSERT_EQ(archive.findEntry("slide.tga"), 1);
    EXPECT_EQ(archive.readEntry(1), bytesOf("first"));
}

TEST(RscArchiveTest, MalformedArchivesFailAndLeaveItClosed) {
    using Make = std::function<std::vector<uint8_t>()>;
    // Changes the image before it is serialized, so the writer sees the altered header, table or
    // names when it lays out the file.
    const auto withImage = [](const std::function<void(RscImage&)>& change,
                              std::vector<RscWriterEntry> entries = sampleEntries()) {
        return [change, entries]() {
            RscImage image = makeRscImage(entries);
            change(image);
            return writeRscArchive(image);
        };
    };
    // Writes a valid file first and then overwrites only its header, so the other bytes stay where
    // they were and the header alone disagrees with them.
    const auto withHeader = [](const std::function<void(RscHeaderFields&, size_t fileSize)>& change) {
        return [change]() {
            RscImage image = makeRscImage(sampleEntries());
            std::vector<uint8_t> file = writeRscArchive(image);
            change(image.header, file.size());
            putRscHeader(file, image.header);
            return file;
        };
    };
    // Without data bytes, a data region moved to offset 16 overlaps no other region; the case then
    // fails only because it starts inside the header.
    const std::vector<RscWriterEntry> emptyEntries = {{"a", 0, {}}, {"b", 0, {}}};
    // Most cases miss a limit by a single step. In the names size case the names start at 68, and
    // 68 + 0xFFFFFFFF wraps to 67 in 32 bits, which would look as if it fit in the file. A data
    // size of 304 still fits in the file but cuts off the last entry, which ends at 305.
    const std::vector<std::pair<const char*, Make>> cases = {
        {"empty file", [] { return std::vector<uint8_t>{}; }},
        {"shorter than the header",
         [] {
             std::vector<uint8_t> file = writeRscArchive(sampleEntries());
             file.resize(31);
             return file;
         }},
        {"bad magic", withImage([](RscImage& im) { im.header.magic = 0x5F584B5E; })},
        {"version 0x0101", withImage([](RscImage& im) { im.header.version = 0x0101; })},
        {"entry count 0", withImage([](RscImage& im) { im.header.entryCount = 0; })},
        {"table offset past the end", withHeader([](RscHeaderFields& h, size_t size) {
             // Even an empty region has to start within the file, so a size of 0 doesn't excuse an
             // offset past the end.
             h.tableOffset = static_cast<uint32_t>(size + 1);
             h.tableSize = 0;
         })},
        {"names size wraps past 32 bits", withHeader([](RscHeaderFields& h, size_t) { h.namesSize = 0xFFFFFFFF; })},
        {"data size one past the end", withHeader([](RscHeaderFields& h, size_t) { h.dataSize += 1; })},
        {"file one byte short",
         [] {
             std::vector<uint8_t> file = writeRscArchive(sampleEntries());
             file.pop_back();
             return file;
         }},
        {"table smaller than its records", withHeader([](RscHeaderFields& h, size_t) { h.tableSize -= 1; })},
        {"data region at 16 with size 0", withImage([](RscImage& im) { im.header.dataOffset = 16; }, emptyEntries)},
        {"table and names overlap by one byte",
         withImage([](RscImage& im) { im.header.namesOffset = im.header.tableOffset + im.header.tableSize - 1; })},
        {"data overlaps the table", withHeader([](RscHeaderFields& h, size_t) { h.dataOffset = h.tableOffset + 4; })},
        {"one byte short of the last entry", withHeader([](RscHeaderFields& h, size_t) { h.dataSize -= 1; })},
        {"name offset at the names size",
         withImage([](RscImage& im) { putRscTableRecord(im, 2, static_cast<uint16_t>(im.names.size()), 0, 5, 300); })},
        {"entry offset past the data",
         withImage([](RscImage& im) { putRscTableRecord(im, 2, 0, 0, im.header.dataSize + 1, 0); })},
        {"name without its terminator", withImage([](RscImage& im) { im.names.back() = 'x'; })},
        {"empty name", withImage([](RscImage&) {}, {{"a", 0, {1}}, {"", 0, {2}}})},
    };
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "good.rsc", writeRscArchive(sampleEntries())));
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(writeBinaryFile(dir / "bad.rsc", make()));
        RscArchive archive;
        // Opening the good file first gives the object state to lose, so expectClosed proves that
        // the failed open cleared it.
        ASSERT_TRUE(archive.open(dir / "good.rsc"));
        EXPECT_FALSE(archive.open(dir / "bad.rsc"));
        expectClosed(archive);
    }
    RscArchive archive;
    EXPECT_FALSE(archive.open(dir / "missing.rsc"));
    EXPECT_FALSE(archive.open(dir.path.string())); // a directory
    expectClosed(archive);
}

TEST(RscArchiveTest, SizeLimitsAreInclusive) {
    // Sparse files: the sizes cost no disk space.
    ScopedTempDir dir("rsc");
    const std::string path = dir / "big.rsc";
    RscArchive archive;

    ASSERT_TRUE(writeBinaryFile(path, writeRscArchive(sampleEntries())));
    // Growing the file only adds bytes after the last region, which open accepts, so the result
    // depends on the total size alone.
    std::filesystem::resize_file(path, kRscMaxArchiveSize);
    EXPECT_TRUE(archive.open(path));
    std::filesystem::resize_file(path, kRscMaxArchiveSize + 1);
    EXPECT_FALSE(archive.open(path));

    const std::vector<RscWriterEntry> entries = {{"huge", 0, {}}};
    for (const uint32_t size : {kRscMaxEntrySize, kRscMaxEntrySize + 1}) {
        RscImage image = makeRscImage(entries);
        putRscTableRecord(image, 0, 0, 0, 0, size);
        // The data region and then the file are stretched to match the entry's claimed size, so no
        // range check fails before the entry limit is reached.
        image.header.dataSize = size;
        ASSERT_TRUE(writeBinaryFile(path, writeRscArchive(image)));
        // Widening to 64 bits first keeps the sum from wrapping.
        std::filesystem::resize_file(path, uint64_t{image.header.dataOffset} + size);
        EXPECT_EQ(archive.open(path), size == kRscMaxEntrySize) << size;
    }
}

TEST(RscArchiveTest, ReadEntryErrors) {
    ScopedTempDir dir("rsc");
    const std::string path = dir / "a.rsc";
    ASSERT_TRUE(writeBinaryFile(path, writeRscArchive(sampleEntries())));
    RscArchive archive;
    ASSERT_TRUE(archive.open(path));

    try {
        // Three entries have indexes 0 to 2, so 3 is the first invalid one.
        archive.readEntry(3);
        // FAIL returns from the test instead of throwing, so the catch below can't swallow it.
        FAIL() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "rsc entry index");
    }

    RscArchive closed = archive;
    // Resetting the copy's pointer leaves its entries in place and doesn't close the file for
    // archive, which goes on reading below.
    closed.file.reset();
    try {
        closed.readEntry(0);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "archive is not open");
    }

    // Cut inside the last entry, after the open.
    std::filesystem::resize_file(path, archive.dataOffset + archive.entries[2].offset + 10);
    EXPECT_EQ(archive.readEntry(0), bytesOf("hello"));
    try {
        archive.readEntry(2);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "truncated archive read");
    }
    // The low 32 bits of this offset are zero, so an offset cut to 32 bits would read the first
    // byte and not throw.
    EXPECT_THROW(archive.file->readAt(uint64_t{1} << 40, 1), std::runtime_error);
    // A failed read leaves the stream usable for the next one.
    EXPECT_EQ(archive.readEntry(0), bytesOf("hello"));
}

TEST(RscArchiveTest, CopiesShareTheOpenFile) {
    ScopedTempDir dir("rsc");
    ASSERT_TRUE(writeBinaryFile(dir / "a.rsc", writeRscArchive(sampleEntries())));
    RscArchive original;
    ASSERT_TRUE(original.open(dir / "a.rsc"));
    RscArchive copy = original;
    RscArchive moved = std::move(original);
    // Neither emptying the moved-from object nor resetting moved below may close the file, since
    // copy still holds it.
    original = RscArchive{};
    EXPECT_EQ(copy.file, moved.file);
    EXPECT_EQ(copy.readEntry(0), bytesOf("hello"));
    moved = RscArchive{};
    EXPECT_EQ(copy.readEntry(2), sampleEntries()[2].bytes);
}

} // namespace
} // namespace kavel
