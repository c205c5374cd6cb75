/*
 * Checks how files get from a disc image to the data folder: copying in chunks, hashing, temporary
 * names, the free space rule, overall progress, the source fingerprint and the intro movie. Copy
 * tests build a small image on disk, open and index it, then copy an indexed entry and compare
 * bytes and progress reports. Error texts are collected with thrownBy, which gives an empty string
 * when nothing is thrown. Progress callbacks serve both as a record of what happened and as the
 * way to cancel.
 */
#include "import/fingerprint.h"
#include "import/resource_copy.h"

#include "content/fnv1a.h"
#include "support/thrown_by.h"
#include "writers/cue_writer.h"
#include "writers/import_fixtures.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace kavel {
namespace {

using test::thrownBy;

// The i * 31 part repeats every 256 bytes, so on its own it would make all 2048-byte sectors
// identical. Adding i / 2048 tells them apart: byte 0 is 0 and byte 2048 is 1, so a repeated or
// swapped sector changes the result.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 2048);
    }
    return bytes;
}

struct Reports {
    std::vector<ImportProgress> list;
    ImportProgressCallback callback() {
        // The lambda holds a pointer to this object, so the Reports must stay in place and outlive
        // the callback.
        return [this](const ImportProgress& p) {
            list.push_back(p);
            return true;
        };
    }
    std::vector<std::pair<uint64_t, uint64_t>> doneTotal() const {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const auto& p : list) {
            out.emplace_back(p.done, p.total);
        }
        return out;
    }
};

// Builds a disc with two files, then opens and indexes it. Layout 0 keeps the plain ISO image, 1
// wraps it in raw Mode 1 sectors and 2 in raw Mode 2 sectors, so the same file can be read through
// each form.
struct CopyFixture {
    ScopedTempDir dir{"copy"};
    DiscSource source;
    DiscImage image;
    DiscIndex index;

    CopyFixture(const std::vector<uint8_t>& file, int layout) {
        std::vector<uint8_t> bytes = writeIsoImage({isoFile("F.BIN", file), isoFile("G.BIN", {1, 2, 3})});
        if (layout != 0) {
            bytes = rawDataSectors(bytes, layout == 1 ? CdDataMode::Mode1 : CdDataMode::Mode2);
        }
        EXPECT_TRUE(writeBinaryFile(dir.path / "disc.img", bytes));
        source.imagePath = dir.path / "disc.img";
        image = openDiscImage(source);
        index = indexDiscResources(image);
    }
};

TEST(ResourceCopyTest, CopiesEveryLayoutWithChunkReports) {
    // Each case pairs a file size with the expected done and total values: an opening report at 0,
    // one after each full 65536-byte chunk, and a closing one. So 100000 bytes give 0, 65536 and
    // 100000, while exactly 65536 bytes give the full size twice. The size 2049 spills one byte
    // into a second sector.
    const std::vector<std::pair<size_t, std::vector<std::pair<uint64_t, uint64_t>>>> cases = {
        {0, {{0, 0}, {0, 0}}},
        {100000, {{0, 100000}, {65536, 100000}, {100000, 100000}}},
        {65536, {{0, 65536}, {65536, 65536}, {65536, 65536}}},
        {2049, {{0, 2049}, {2049, 2049}}},
    };
    for (int layout = 0; layout < 3; ++layout) {
        for (const auto& [size, expected] : cases) {
            const std::vector<uint8_t> file = pattern(size);
            CopyFixture f(file, layout);
            Reports reports;
            // With an empty label the reports carry the target's file name.
            copyDiscResource(f.image, f.index.at("F.BIN"), f.dir.path / "out.bin", reports.callback(), "");
            EXPECT_EQ(readFileBytes(f.dir.path / "out.bin"), file) << layout << " " << size;
            EXPECT_EQ(reports.doneTotal(), expected) << layout << " " << size;
            EXPECT_EQ(reports.list.front().label, "out.bin");
            EXPECT_EQ(reports.list.front().phase, 1u);
        }
    }
}

TEST(ResourceCopyTest, CopyFailures) {
    CopyFixture f(pattern(5000), 0);
    const auto copy = [&](DiscEntry entry, const std::filesystem::path& to) {
        return thrownBy([&] { copyDiscResource(f.image, entry, to, {}, "Label"); });
    };
    const std::filesystem::path out = f.dir.path / "out.bin";
    EXPECT_EQ(copy({18, 2048, true}, out), "Invalid game resource extent");
    // The size is one byte over 256 MiB and is refused for that alone, since the last field is
    // false here.
    EXPECT_EQ(copy({18, 256u * 1024 * 1024 + 1, false}, out), "Invalid game resource extent");
    EXPECT_EQ(copy({18, 10, false}, f.dir.path / "missing" / "out.bin"),
              "Cannot create imported resource: " + (f.dir.path / "missing" / "out.bin").string());
    // G.BIN holds 3 bytes in the image's final sector. Asking for 2049 bytes needs one sector more
    // than there is, and extent + 1 starts past the end.
    const DiscEntry last = f.index.at("G.BIN");
    EXPECT_EQ(copy({last.extent, 2049, false}, out), "Truncated disc resource");
    EXPECT_EQ(copy({last.extent + 1, 1, false}, out), "Truncated disc resource");
    // A cancel after the first full chunk.
    CopyFixture big(pattern(200000), 1);
    // The opening report is call 1 and returns true; the report after 65536 bytes is call 2 and
    // returns false. A count that stays at 2 shows that nothing is reported after the refusal.
    int calls = 0;
    EXPECT_EQ(thrownBy([&] {
                  copyDiscResource(big.image, big.index.at("F.BIN"), big.dir.path / "o", [&](const ImportProgress&) {
                      return ++calls < 2;
                  }, "");
              }),
              "Import cancelled. Your original disc image was not changed.");
    EXPECT_EQ(calls, 2);
}

TEST(ResourceCopyTest, HashGoldensAndReports) {
    ScopedTempDir dir("hash");
    // Standard FNV-1a 64 values.
    const std::vector<std::pair<std::string, uint64_t>> goldens = {
        {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    for (const auto& [text, hash] : goldens) {
        writeTextFixture(dir.path / "f", text);
        EXPECT_EQ(hashFile(dir.path / "f", {}), hash) << text;
        EXPECT_EQ(fnv1a64(kFnv1a64Offset, text), hash);
    }
    Reports empty;
    writeTextFixture(dir.path / "empty", "");
    hashFile(dir.path / "empty", empty.callback());
    // Hashing makes no opening report, unlike copying, so an empty file gives just the one from
    // its empty read.
    ASSERT_EQ(empty.list.size(), 1u);
    EXPECT_EQ(empty.list[0].label, "Verifying empty");
    EXPECT_EQ(empty.list[0].phase, 3u);
    // An exact multiple of the block makes one more report from the final empty read.
    const std::vector<uint8_t> bytes = pattern(131072);
    ASSERT_TRUE(writeBinaryFile(dir.path / "two", bytes));
    Reports two;
    EXPECT_EQ(hashFile(dir.path / "two", two.callback()), fnv1a64(kFnv1a64Offset, bytes));
    EXPECT_EQ(two.doneTotal(), (std::vector<std::pair<uint64_t, uint64_t>>{
                                   {65536, 131072}, {131072, 131072}, {131072, 131072}}));
    EXPECT_EQ(thrownBy([&] { hashFile(dir.path / "absent", {}); }),
              "Cannot verify imported file: " + (dir.path / "absent").string());
}

TEST(ResourceCopyTest, HexFingerprintsAndTemporaryNames) {
    EXPECT_EQ(hexFnv1a64(""), "cbf29ce484222325");
    EXPECT_EQ(hexFnv1a64("a"), "af63dc4c8601ec8c");
    // Leading zeros are dropped: find a text whose digest is below 2^60.
    for (int i = 0;; ++i) {
        const uint64_t hash = fnv1a64(kFnv1a64Offset, std::to_string(i));
        // The shift leaves the top hex digit. About one digest in sixteen has a zero there, so the
        // unbounded loop soon ends.
        if (hash >> 60 == 0) {
            const std::string hex = hexFnv1a64(std::to_string(i));
            EXPECT_LT(hex.size(), 16u);
            EXPECT_EQ(std::stoull(hex, nullptr, 16), hash);
            EXPECT_NE(hex[0], '0');
            break;
        }
    }
    // A generated name is the prefix, 1 to 16 lowercase hex digits, a dash, and at least one
    // decimal digit up to the end. The last two hex cases sit on either side of the limit, with 16
    // and 17 digits.
    const std::vector<std::pair<std::string, bool>> names = {
        {".import-1a2b-42", true},           {".import-1A2B-42", false}, {".import-1a2b-", false},
        {".import--42", false},              {".import-", false},         {".import-1a2b", false},
        {".import-0123456789abcdef-1", true}, {".import-0123456789abcdef0-1", false},
        {".import-1a-4x", false},            {"import-1a-4", false},
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(isGeneratedTempName(name, ".import-"), expected) << name;
    }
}

TEST(ResourceCopyTest, FreeSpaceRule) {
    const std::filesystem::path folder = "/games/data";
    const uint64_t mib = 1024 * 1024;
    // The space needed is the file bytes plus 1 MiB, and the message rounds it up to whole MiB: 1
    // MiB and one byte need 2 MiB and one byte, shown as 3. In the last case the sum does not fit
    // 64 bits, yet it must still fail, with 2^44 + 1 MiB in the text.
    const std::vector<std::tuple<uint64_t, uint64_t, std::string>> cases = {
        {0, mib, ""},
        {0, mib - 1, "Need 1 MiB"},
        {mib, 2 * mib, ""},
        {mib, 2 * mib - 1, "Need 2 MiB"},
        {mib + 1, 2 * mib, "Need 3 MiB"},
        {5 * mib, 0, "Need 6 MiB"},
        {UINT64_MAX - 10, UINT64_MAX, "Need 17592186044417 MiB"},
    };
    for (const auto& [bytes, available, need] : cases) {
        const std::string error =
            thrownBy([&, bytes = bytes, available = available] { checkAvailableSpace(folder, bytes, available); });
        EXPECT_EQ(error, need.empty() ? "" : "Not enough free space for game files. " + need +
                                                 " in /games/data. Free space, then Retry.");
    }
    EXPECT_EQ(thrownBy([] { checkFreeSpace("/nonexistent/folder", 0); }),
              "Cannot check free space in /nonexistent/folder");
    EXPECT_EQ(thrownBy([] { checkFreeSpace("/", 0); }), "");
}

TEST(ResourceCopyTest, OverallProgressCountsEachTaskOnce) {
    OverallProgress state;
    state.overallTotal = 100;
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    state.callback = [&](const ImportProgress& p) {
        seen.emplace_back(p.overallDone, p.overallTotal);
        return true;
    };
    const auto report = [&](uint32_t phase, const std::string& label, uint64_t done, uint64_t total) {
        return accumulateOverallProgress(state, {phase, label, done, total, 0, 0});
    };
    report(0, "Looking for game resources", 0, 0);
    report(1, "kv-data.rsc", 0, 40);
    report(1, "kv-data.rsc", 30, 40);
    report(1, "kv-data.rsc", 20, 40); // backwards: unchanged
    // The step back to 20 left the overall value at 30 but became the new base, so this report
    // adds 40 - 20 and gives 50.
    report(1, "kv-data.rsc", 40, 40);
    report(3, "kv-data.rsc", 50, 40); // new phase, done capped at total
    report(3, "Saving intro movie", 0, 0);
    EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, uint64_t>>{
                        {0, 100}, {0, 100}, {30, 100}, {30, 100}, {50, 100}, {90, 100}, {90, 100}}));
    // Another 40 on top of 90 would make 130, past the overall total of 100.
    report(2, "CD track 2 (1 of 1)", 40, 40);
    EXPECT_EQ(seen.back().first, 100u); // capped at the total
    OverallProgress silent;
    // Without a callback the work still counts, and the result is true, meaning carry on.
    EXPECT_TRUE(accumulateOverallProgress(silent, {1, "x", 5, 10, 0, 0}));
    EXPECT_EQ(silent.overallDone, 5u);
    EXPECT_EQ(importRootDirectory("/opt/ostra"), "/opt/ostra/data");
}

TEST(ResourceCopyTest, FingerprintFollowsPathSizeTimeAndSheet) {
    ScopedTempDir dir("fingerprint");
    writeTextFixture(dir.path / "a.iso", "abc");
    // UTIME_OMIT leaves the access time alone; only the modification time is set, so the expected
    // value is known exactly.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path / "a.iso").c_str(), times, 0), 0);
    // The time is in 100 ns units since 1601, and 11644473600 is the number of seconds from then
    // to 1970. The 123456789 ns become 1234567 units, dropping the last 89 ns.
    EXPECT_EQ(imageWriteTime(dir.path / "a.iso"), (1000000000ll + 11644473600ll) * 10000000 + 1234567);
    DiscSource source;
    source.imagePath = dir.path / "a.iso";
    // The hashed text is a version prefix, the path, the size (3 for "abc"), the write time and
    // the cue text. The final colon stays even when there is no cue text.
    const std::string text = "import-v1:" + source.imagePath.string() + ":3:" +
                             std::to_string((1000000000ll + 11644473600ll) * 10000000 + 1234567) + ":";
    EXPECT_EQ(sourceFingerprint(source), hexFnv1a64(text));
    source.cueText = "FILE";
    EXPECT_EQ(sourceFingerprint(source), hexFnv1a64(text + "FILE"));
    source.imagePath = dir.path / "absent.iso";
    EXPECT_THROW(sourceFingerprint(source), std::filesystem::filesystem_error);
}

TEST(ResourceCopyTest, IntroMovieAddedOnlyWhenMissing) {
    ScopedTempDir dir("intro");
    GameDiscFiles files = makeGameDiscFiles(70000, 0);
    DiscSource source;
    source.imagePath = writeGameDiscIso(dir.path, files);
    std::filesystem::create_directories(dir.path / "data");
    Reports reports;
    EXPECT_TRUE(copyIntroMovie(source, dir.path / "data", reports.callback()));
    EXPECT_EQ(readFileBytes(dir.path / "data" / "Intro.avi"), files.intro);
    EXPECT_EQ(reports.list.front().label, "Intro.avi");
    EXPECT_EQ(reports.list.back().label, "Saving intro movie");
    // A single entry in the folder shows that the temporary file became the movie and left nothing
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path / "data"), {}), 1);

    // A movie under another spelling counts as present, so the next call copies nothing. It is
    // then removed, or the cancel test below would return before any report.
    std::filesystem::rename(dir.path / "data" / "Intro.avi", dir.path / "data" / "intro.avi");
    EXPECT_FALSE(copyIntroMovie(source, dir.path / "data", {}));
    std::filesystem::remove(dir.path / "data" / "intro.avi");
    // A cancel removes the temporary file.
    EXPECT_EQ(thrownBy([&] {
                  // This refuses only the saving report, which comes last, when the copy has
                  // already been written to its temporary file.
                  copyIntroMovie(source, dir.path / "data", [](const ImportProgress& p) {
                      return p.label != "Saving intro movie";
                  });
              }),
              "Import cancelled. Your original disc image was not changed.");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "data"));
    // A disc without a movie adds nothing.
    files.intro.clear();
    // The data folder is empty at this point, so the false result comes from the disc and not from
    // a movie already in place.
    source.imagePath = writeGameDiscIso(dir.path, files, "nointro");
    EXPECT_FALSE(copyIntroMovie(source, dir.path / "data", {}));
}

} // namespace
} // namespace kavel
