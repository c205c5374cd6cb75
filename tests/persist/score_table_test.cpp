#include "persist/score_table.h"

#include "content/resource_store.h"
#include "persist/atomic_file.h"
#include "sample_world/sample_world_dir.h"
#include "writers/rsc_writer.h"
#include "writers/score_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldDir;
using Bytes = std::vector<uint8_t>;

// What one copy of the game holds of the scores between its reads and stores.
struct ScoreCopy {
    ScoreTable scores;
    std::string path;
    RefusedFile refused;
    std::string notice;
    int rank = -1;
    std::string printed;
};

// Reads the score file into stored and holds its first names against top.
void readWithTop(const fs::path& file, const std::vector<std::string>& top, ScoreTable& stored) {
    std::string error;
    ASSERT_TRUE(readScoreFile(file.string(), stored, error)) << error;
    ASSERT_GE(stored.size(), top.size());
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(stored[i].name, top[i]) << i;
    }
}

Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows for the reference writer and the same rows as a table: distinct numbers everywhere.
std::array<ScoreRowSpec, kScoreRows> specRows() {
    std::array<ScoreRowSpec, kScoreRows> rows{};
    for (size_t i = 0; i < kScoreRows; ++i) {
        for (size_t f = 0; f < 13; ++f) {
            rows[i].numbers[f] = static_cast<uint32_t>(1000 * (20 - i) + f);
        }
        rows[i].name = "row " + std::to_string(i);
    }
    rows[3].numbers[0] = 0xFFFFFFFF; // spare fields are kept, numbers taken unchecked
    rows[4].numbers[12] = 0x80000001;
    rows[5].name = "";
    return rows;
}

ScoreTable tableOf(const std::array<ScoreRowSpec, kScoreRows>& rows) {
    ScoreTable table;
    for (size_t i = 0; i < kScoreRows; ++i) {
        const auto& n = rows[i].numbers;
        table[i] = {n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], rows[i].name};
    }
    return table;
}

ScoreEntry ranked(uint32_t tower, uint32_t level, uint32_t killed, uint32_t money, uint32_t hit, uint32_t shots,
                  std::string name = "x") {
    ScoreEntry e;
    e.tower = tower;
    e.level = level;
    e.killed = killed;
    e.money = money;
    e.hitPercent = hit;
    e.shots = shots;
    e.name = std::move(name);
    return e;
}

// A table in strict ranking order: row i has killed 2000 - 100 * i.
ScoreTable orderedTable() {
    ScoreTable table;
    for (uint32_t i = 0; i < kScoreTableRows; ++i) {
        table[i] = ranked(2, 3, 2000 - 100 * i, 5000, 50, 100, "r" + std::to_string(i + 1));
    }
    return table;
}

TEST(ScoreTableTest, GeneratedTableIsFixed) {
    const ScoreTable table = makeDefaultScoreTable(kDefaultScoreSeed);
    EXPECT_EQ(table, makeDefaultScoreTable(0xABCDEFDA));
    EXPECT_NE(table, makeDefaultScoreTable(1));

    const ScoreEntry& top = table[0];
    EXPECT_EQ((std::array{top.tower, top.level, top.hitPercent}), (std::array{3u, 11u, 60u}));
    EXPECT_EQ((std::array{top.killed, top.money, top.shots}), (std::array{432u, 180000u, 4923u}));
    EXPECT_EQ((std::array{top.hours, top.minutes, top.seconds}), (std::array{9u, 18u, 46u}));
    const ScoreEntry& last = table[19];
    EXPECT_EQ((std::array{last.tower, last.level, last.hitPercent}), (std::array{1u, 1u, 3u}));
    EXPECT_EQ((std::array{last.killed, last.money, last.shots}), (std::array{580u, 10000u, 9180u}));
    EXPECT_EQ((std::array{last.hours, last.minutes, last.seconds}), (std::array{10u, 29u, 28u}));

    for (const ScoreEntry& e : table) {
        EXPECT_EQ(e.spare0 | e.spare1 | e.spare2 | e.spare3, 0u);
        EXPECT_FALSE(e.name.empty());
        EXPECT_LE(e.name.size(), kScoreNameMaxLength);
        EXPECT_LE(e.hours, 15u);
        EXPECT_LE(e.minutes, 59u);
        EXPECT_LE(e.seconds, 59u);
    }
}

TEST(ScoreTableTest, FileBytesMatchTheReferenceWriterAndReadBack) {
    const auto rows = specRows();
    const ScoreTable table = tableOf(rows);
    ScopedTempDir dir("scores");
    const std::string path = dir / "kv.sco";
    std::string error = "stale";
    ASSERT_TRUE(writeScoreFile(path, table, error)) << error;
    EXPECT_EQ(error, "");
    const Bytes written = readAll(path);
    EXPECT_EQ(written, writeScoreFile(rows));
    ASSERT_EQ(written.size(), kScoreFileSize);

    ScoreTable read;
    ASSERT_TRUE(readScoreFile(path, read, error)) << error;
    EXPECT_EQ(read, table);

    // A name field without NUL reads as 20 bytes and is written back as 19.
    Bytes noNul = written;
    std::fill_n(noNul.begin() + 7 * kScoreFileRecordSize + 52, kScoreFileNameSize, 'Z');
    ASSERT_TRUE(parseOriginalScoreFile(noNul, read, error)) << error;
    EXPECT_EQ(read[7].name, std::string(20, 'Z'));
    ASSERT_TRUE(writeScoreFile(path, read, error)) << error;
    ASSERT_TRUE(readScoreFile(path, read, error)) << error;
    EXPECT_EQ(read[7].name, std::string(19, 'Z'));

    // Bytes after the first NUL of a name are ignored.
    Bytes tail = written;
    tail[2 * kScoreFileRecordSize + 52 + 15] = 'q';
    ASSERT_TRUE(parseOriginalScoreFile(tail, read, error)) << error;
    EXPECT_EQ(read[2].name, "row 2");
}

TEST(ScoreTableTest, SizeAndOpenFailuresLeaveTheTable) {
    const Bytes good = writeScoreFile(specRows());
    const ScoreTable before = makeDefaultScoreTable(7);
    for (size_t size : {size_t{0}, size_t{72}, kScoreFileSize - 1, kScoreFileSize + 1}) {
        Bytes bytes = good;
        bytes.resize(size, 1);
        ScoreTable table = before;
        std::string error;
        EXPECT_FALSE(parseOriginalScoreFile(bytes, table, error)) << size;
        EXPECT_EQ(error, "Invalid original score file size") << size;
        EXPECT_EQ(table, before) << size;

        ScopedTempDir dir("scores");
        ASSERT_TRUE(writeBinaryFile(dir / "kv.sco", bytes));
        EXPECT_FALSE(readScoreFile(dir / "kv.sco", table, error)) << size;
        EXPECT_EQ(error, "Invalid original score file size") << size;
        EXPECT_EQ(table, before) << size;
    }

    ScopedTempDir dir("scores");
    fs::create_directory(dir.path / "folder.sco");
    for (const char* name : {"folder.sco", "missing.sco"}) {
        ScoreTable table = before;
        std::string error;
        EXPECT_FALSE(readScoreFile(dir / name, table, error)) << name;
        EXPECT_EQ(error, "Cannot open score file") << name;
        EXPECT_EQ(table, before) << name;
    }
}

TEST(ScoreTableTest, SampleWorldTableReads) {
    ScoreTable table;
    std::string error;
    ASSERT_TRUE(readScoreFile((sampleWorldDir() / "tree" / "kv.sco").string(), table, error)) << error;
    EXPECT_EQ(table[0].name, "NOVA");
    EXPECT_EQ(table[19].name, "ROOKIE");
    EXPECT_EQ(table[0].tower, 3u);
}

TEST(ScoreTableTest, MakeScoreEntry) {
    const struct {
        uint64_t ms;
        uint32_t hits, misses;
        std::array<uint32_t, 5> expected; // hours, minutes, seconds, hitPercent, shots
    } cases[] = {
        {3723000, 7, 3, {1, 2, 3, 70, 10}},
        {61ull * 3600000, 0, 0, {1, 0, 0, 0, 0}},
        {3599999, 1, 2, {0, 59, 59, 33, 3}},
        {999, 5, 0, {0, 0, 0, 100, 5}},
        {std::numeric_limits<uint64_t>::max(), 0, 1, {(18446744073709551615ull / 3600000) % 60,
                                                      (18446744073709551615ull / 60000) % 60,
                                                      (18446744073709551615ull / 1000) % 60, 0, 1}},
        // Shots clamp; hits * 100 does not overflow.
        {0, 0xFFFFFFFF, 1, {0, 0, 0, 99, 0xFFFFFFFF}},
        {0, 0xFFFFFFFF, 0xFFFFFFFF, {0, 0, 0, 50, 0xFFFFFFFF}},
        {0, 0xFFFFFFFF, 0, {0, 0, 0, 100, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        const ScoreEntry e = makeScoreEntry("Ann", 2, 3, 40, 5000, c.ms, c.hits, c.misses);
        EXPECT_EQ((std::array{e.hours, e.minutes, e.seconds, e.hitPercent, e.shots}), c.expected) << c.ms;
        EXPECT_EQ((std::array{e.tower, e.level, e.killed, e.money}), (std::array{2u, 3u, 40u, 5000u}));
        EXPECT_EQ(e.spare0 | e.spare1 | e.spare2 | e.spare3, 0u);
        EXPECT_EQ(e.name, "Ann");
    }
    EXPECT_EQ(makeScoreEntry(std::string(25, 'n'), 1, 1, 1, 1, 0, 0, 0).name, std::string(19, 'n'));
}

TEST(ScoreTableTest, InsertScore) {
    const ScoreTable start = orderedTable();
    const struct {
        const char* what;
        ScoreEntry entry;
        int rank;
    } cases[] = {
        {"equal to rank 5 takes rank 5", ranked(2, 3, 1600, 5000, 50, 100, "new"), 5},
        {"just below rank 5", ranked(2, 3, 1600, 5000, 50, 99, "new"), 6},
        {"below rank 20", ranked(2, 3, 99, 5000, 50, 100, "new"), 0},
        {"equal to rank 20", ranked(2, 3, 100, 5000, 50, 100, "new"), 20},
        {"best", ranked(3, 1, 0, 0, 0, 0, "new"), 1},
        {"level decides before kills", ranked(2, 4, 0, 0, 0, 0, "new"), 1},
        {"shots decide last", ranked(2, 3, 1000, 5000, 50, 101, "new"), 11},
        {"money compared unsigned", ranked(2, 3, 1000, 0x80000000, 50, 100, "new"), 11},
        {"long name", ranked(3, 1, 0, 0, 0, 0, std::string(25, 'L')), 1},
    };
    for (const auto& c : cases) {
        ScoreTable table = start;
        EXPECT_EQ(insertScore(table, c.entry), c.rank) << c.what;
        if (c.rank == 0) {
            EXPECT_EQ(table, start) << c.what;
            continue;
        }
        const auto at = static_cast<size_t>(c.rank - 1);
        ScoreEntry stored = c.entry;
        stored.name.resize(std::min<size_t>(stored.name.size(), 19));
        EXPECT_EQ(table[at], stored) << c.what;
        for (size_t i = 0; i < kScoreTableRows; ++i) {
            if (i != at) {
                EXPECT_EQ(table[i], start[i < at ? i : i - 1]) << c.what << " row " << i; // the old rank 20 drops out
            }
        }
    }

    // The generated table is not in ranking order: the walk stops at the first stronger row from
    // the bottom, so an entry may land below a weaker row.
    ScoreTable generated = makeDefaultScoreTable(kDefaultScoreSeed);
    const ScoreEntry entry = ranked(1, 1, 0, 0, 0, 0);
    const int rank = insertScore(generated, entry);
    EXPECT_EQ(rank, 0);
}

// Builds a game-data folder holding kv.sco (or nothing) and opens a store on it.
struct GameData {
    ScopedTempDir dir{"score-data"};
    ResourceStore store;
    explicit GameData(const Bytes* original) {
        if (original != nullptr) {
            EXPECT_TRUE(writeBinaryFile(dir.path / "kv.sco", *original));
        }
        // The file that marks an extracted resource tree.
        EXPECT_TRUE(writeBinaryFile(dir.path / "UNDERGROUND" / "T1U1.3DG", Bytes{'x'}));
        EXPECT_TRUE(store.open(dir.path.string())) << store.error;
    }
};

TEST(ScoreTableTest, LoadScoreTable) {
    const Bytes userBytes = writeScoreFile(specRows());
    auto originalRows = specRows();
    originalRows[0].name = "original";
    const Bytes originalBytes = writeScoreFile(originalRows);
    const Bytes shortBytes(kScoreFileSize - 1, 0);
    const ScoreTable generated = makeDefaultScoreTable(kDefaultScoreSeed);

    enum class User { valid, wrongSize, folder, absent };
    const struct {
        const char* what;
        User user;
        const Bytes* original;
        const ScoreTable expected;
        const char* printed;
    } cases[] = {
        {"user file", User::valid, &originalBytes, tableOf(specRows()), ""},
        {"user file wrong size", User::wrongSize, &originalBytes, generated, "scores: Invalid original score file size\n"},
        {"user file is a folder", User::folder, &originalBytes, generated, "scores: Cannot open score file\n"},
        {"original table", User::absent, &originalBytes, tableOf(originalRows), ""},
        {"original table of 1439 bytes", User::absent, &shortBytes, generated,
         "original scores: Invalid original score file size\n"},
        {"nothing", User::absent, nullptr, generated, ""},
    };
    for (const auto& c : cases) {
        GameData data(c.original);
        ScopedTempDir home("score-home");
        const std::string slot = home / "slot1.kvs";
        const fs::path userPath = home.path / "kv.sco";
        if (c.user == User::valid) {
            ASSERT_TRUE(writeBinaryFile(userPath, userBytes));
        } else if (c.user == User::wrongSize) {
            ASSERT_TRUE(writeBinaryFile(userPath, Bytes(kScoreFileSize + 1, 0)));
        } else if (c.user == User::folder) {
            fs::create_directory(userPath);
        }
        ScoreTable scores = makeDefaultScoreTable(3);
        std::string scorePath;
        testing::internal::CaptureStderr();
        loadScoreTable(scores, scorePath, slot, data.store);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.what;
        EXPECT_EQ(scorePath, userPath.string()) << c.what;
        EXPECT_EQ(scores, c.expected) << c.what;
        EXPECT_EQ(fs::exists(userPath), c.user != User::absent) << c.what; // never created here
    }

    // A path already chosen is kept; a slot without a folder puts kv.sco in the working folder.
    GameData none(nullptr);
    ScoreTable scores;
    std::string scorePath = none.dir / "elsewhere.sco";
    loadScoreTable(scores, scorePath, "/nowhere/slot1.kvs", none.store);
    EXPECT_EQ(scorePath, none.dir / "elsewhere.sco");
    scorePath.clear();
    loadScoreTable(scores, scorePath, "slot1.kvs", none.store);
    EXPECT_EQ(scorePath, "kv.sco");
}

TEST(ScoreTableTest, LoadScoreTableFromTheSampleWorldArchives) {
    ResourceStore store;
    ASSERT_TRUE(store.open((sampleWorldDir() / "archives").string())) << store.error;
    ScopedTempDir home("score-home");
    ScoreTable scores;
    std::string scorePath;
    loadScoreTable(scores, scorePath, home / "slot1.kvs", store);
    ScoreTable expected;
    std::string error;
    ASSERT_TRUE(readScoreFile((sampleWorldDir() / "tree" / "kv.sco").string(), expected, error)) << error;
    EXPECT_EQ(scores, expected);
}

int failingWrite(AtomicWriteStep step, const std::string&, size_t) {
    return step == AtomicWriteStep::write ? ENOSPC : 0;
}

TEST(ScoreTableTest, RecordGameScore) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::string levelId;
        ScoreCarry carry;
        bool recorded;
        std::array<uint32_t, 8> expected; // tower, level, killed, money, hitPercent, shots, hours, seconds
    } cases[] = {
        {"level 3.7", "3.7", {5000, 40, 3723000.0, 7, 3}, true, {3, 7, 40, 5000, 70, 10, 1, 3}},
        {"empty id", "", {5000, 40, 0, 0, 0}, false, {}},
        {"one number", "3", {5000, 40, 0, 0, 0}, false, {}},
        {"not numbers", "a.b", {5000, 40, 0, 0, 0}, false, {}},
        {"negative money", "2.1", {-5, 0, 0, 0, 0}, true, {2, 1, 0, 0, 0, 0, 0, 0}},
        {"values above 32 bits clamp", "1.2", {1ll << 40, 1ull << 33, 1000.9, 1ull << 35, 1ull << 34}, true,
         {1, 2, 0xFFFFFFFF, 0xFFFFFFFF, 50, 0xFFFFFFFF, 0, 1}},
        {"NaN clock", "2.1", {0, 0, std::nan(""), 0, 0}, true, {2, 1, 0, 0, 0, 0, 0, 0}},
        {"negative clock", "2.1", {0, 0, -5000.0, 0, 0}, true, {2, 1, 0, 0, 0, 0, 0, 0}},
        // 2^64 - 1 ms: 5,124,095,576,030 h (50 mod 60), 51 s.
        {"infinite clock", "2.1", {0, 0, inf, 0, 0}, true, {2, 1, 0, 0, 0, 0, 50, 51}},
        {"clock of 2^64", "2.1", {0, 0, 18446744073709551616.0, 0, 0}, true, {2, 1, 0, 0, 0, 0, 50, 51}},
    };
    for (const auto& c : cases) {
        ScopedTempDir home("score-record");
        const std::string path = home / "saves/deep/kv.sco";
        ScoreTable scores; // all rows zero: any recorded entry takes rank 1
        const ScoreTable before = scores;
        const int rank = recordGameScore(scores, path, "A player with a long name", c.levelId, c.carry);
        if (!c.recorded) {
            EXPECT_EQ(rank, 0) << c.what;
            EXPECT_EQ(scores, before) << c.what;
            EXPECT_FALSE(fs::exists(home.path / "saves")) << c.what;
            continue;
        }
        ASSERT_EQ(rank, 1) << c.what;
        const ScoreEntry& e = scores[0];
        EXPECT_EQ((std::array{e.tower, e.level, e.killed, e.money, e.hitPercent, e.shots, e.hours, e.seconds}),
                  c.expected)
            << c.what;
        EXPECT_EQ(e.name, "A player with a lon");
        EXPECT_EQ(scores[1], before[0]);
        ScoreTable stored;
        std::string error;
        ASSERT_TRUE(readScoreFile(path, stored, error)) << c.what << error;
        EXPECT_EQ(stored, scores) << c.what;
    }

    // Into the generated table, which is not in ranking order: tower 3 level 7 passes the tower-2
    // rows and stops below row 0.
    ScopedTempDir home("score-record");
    ScoreTable generated = makeDefaultScoreTable(kDefaultScoreSeed);
    EXPECT_EQ(recordGameScore(generated, home / "kv.sco", "Ann", "3.7", {}), 2);
    EXPECT_EQ(generated[1].name, "Ann");
}

TEST(ScoreTableTest, RecordGameScoreFailuresKeepTheTable) {
    ScopedTempDir home("score-record");
    const ScoreTable before = makeDefaultScoreTable(kDefaultScoreSeed);
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};

    // Below the whole table: nothing is written.
    ScoreTable full = orderedTable();
    const ScoreTable fullBefore = full;
    EXPECT_EQ(recordGameScore(full, home / "low/kv.sco", "Ann", "1.1", carry), 0);
    EXPECT_EQ(full, fullBefore);
    EXPECT_FALSE(fs::exists(home.path / "low"));

    // The folder cannot be made: a file stands in its way.
    ASSERT_TRUE(writeBinaryFile(home.path / "file", Bytes{1}));
    ScoreTable scores = before;
    testing::internal::CaptureStderr();
    EXPECT_EQ(recordGameScore(scores, home / "file/sub/kv.sco", "Ann", "3.7", carry), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "score save failed: Not a directory\n");
    EXPECT_EQ(scores, before);

    // The write fails; the old file stays and the table keeps no new entry.
    const std::string path = home / "kv.sco";
    std::string error;
    ASSERT_TRUE(writeScoreFile(path, before, error)) << error;
    atomicWriteTestHook = failingWrite;
    testing::internal::CaptureStderr();
    const int rank = recordGameScore(scores, path, "Ann", "3.7", carry);
    const std::string printed = testing::internal::GetCapturedStderr();
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(printed, "score save failed: No space left on device\n");
    EXPECT_EQ(scores, before);
    ScoreTable stored;
    ASSERT_TRUE(readScoreFile(path, stored, error)) << error;
    EXPECT_EQ(stored, before);
}

// A user score file that fails to read is kept beside it before the first score is stored over
// it; a file read fine, or none, gets no copy, and a file that cannot be kept is not written over.
TEST(ScoreTableTest, RefusedUserFileIsKeptBeforeTheFirstStore) {
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    const Bytes valid = writeScoreFile(specRows());
    const Bytes refused = {'n', 'o', 't', ' ', 's', 'c', 'o', 'r', 'e', 's'};
    const struct {
        const char* what;
        const Bytes* user; // null: no user file
        bool refused;
    } cases[] = {
        {"refused", &refused, true},
        {"read fine", &valid, false},
        {"absent", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir home("score-refused");
        const std::string slot = home / "slot1.kvs";
        const fs::path userPath = home.path / "kv.sco";
        const fs::path copy = home.path / "kv.sco.rejected";
        if (c.user != nullptr) {
            ASSERT_TRUE(writeBinaryFile(userPath, *c.user));
        }
        GameData data(nullptr);
        ScoreTable scores;
        std::string scorePath;
        RefusedFile fileRefused{!c.refused, {}};
        std::string notice = "stale";
        testing::internal::CaptureStderr();
        loadScoreTable(scores, scorePath, slot, data.store, &fileRefused, &notice);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fileRefused.refused, c.refused);
        EXPECT_EQ(notice, c.refused ? "Score file not used: Invalid original score file size. A new table is shown."
                                    : "");

        testing::internal::CaptureStderr();
        EXPECT_EQ(recordGameScore(scores, scorePath, "Ann", "40000.1", carry, &fileRefused, &notice), 1);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fileRefused.refused);
        EXPECT_EQ(fs::exists(copy), c.refused);
        if (c.refused) {
            EXPECT_EQ(printed, "scores: refused score file kept as " + copy.string() + "\n");
            EXPECT_EQ(readAll(copy), refused);
            EXPECT_EQ(notice, "Old score file kept as kv.sco.rejected; a new table was started.");
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(notice, "");
        }
        // Later stores write over the game's own file: no further copy, nothing to tell.
        fs::remove(copy);
        EXPECT_EQ(recordGameScore(scores, scorePath, "Bob", "40000.2", carry, &fileRefused, &notice), 1);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(notice, "");
        ScoreTable stored;
        std::string error;
        ASSERT_TRUE(readScoreFile(scorePath, stored, error)) << error;
        EXPECT_EQ(stored, scores);
    }
}

TEST(ScoreTableTest, RefusedUserFileThatCannotBeKeptIsNotWrittenOver) {
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    ScopedTempDir home("score-refused");
    const fs::path userPath = home.path / "kv.sco";
    const fs::path copy = home.path / "kv.sco.rejected";
    const ScoreTable before = makeDefaultScoreTable(kDefaultScoreSeed);

    // A FIFO in the score file's place: refused at once, and never replaced.
    ASSERT_EQ(::mkfifo(userPath.c_str(), 0600), 0);
    ScoreTable scores;
    std::string scorePath = userPath.string();
    RefusedFile fileRefused;
    std::string notice;
    GameData data(nullptr);
    testing::internal::CaptureStderr();
    loadScoreTable(scores, scorePath, home / "slot1.kvs", data.store, &fileRefused, &notice);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "scores: Cannot open score file\n");
    ASSERT_TRUE(fileRefused.refused);
    EXPECT_EQ(notice, "Score file not used: Cannot open score file. A new table is shown.");
    testing::internal::CaptureStderr();
    EXPECT_EQ(recordGameScore(scores, scorePath, "Ann", "3.7", carry, &fileRefused, &notice), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "score save failed: the refused score file " + scorePath +
                                                          " could not be kept (Not a regular file)\n");
    EXPECT_EQ(notice, "Score not saved: the refused score file could not be kept (Not a regular file)");
    EXPECT_TRUE(fileRefused.refused);
    EXPECT_EQ(scores, before);
    EXPECT_TRUE(fs::is_fifo(userPath));
    EXPECT_FALSE(fs::exists(copy));
    fs::remove(userPath);

    // The copy is made, then the table's write fails: the user's file and its copy stay whole, and
    // the next store keeps the copy again.
    const Bytes user(100, 7);
    ASSERT_TRUE(writeBinaryFile(userPath, user));
    atomicWriteTestHook = [](AtomicWriteStep step, const std::string& temporary, size_t) {
        return step == AtomicWriteStep::write && temporary.find(".rejected.") == std::string::npos ? ENOSPC : 0;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(recordGameScore(scores, scorePath, "Ann", "3.7", carry, &fileRefused, &notice), 0);
    atomicWriteTestHook = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "score save failed: No space left on device\n");
    EXPECT_EQ(notice, "Score not saved: No space left on device");
    EXPECT_TRUE(fileRefused.refused);
    EXPECT_EQ(readAll(userPath), user);
    EXPECT_EQ(readAll(copy), user);
    testing::internal::CaptureStderr();
    EXPECT_EQ(recordGameScore(scores, scorePath, "Ann", "3.7", carry, &fileRefused, &notice), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fileRefused.refused);
    EXPECT_EQ(readAll(copy), user);
    EXPECT_EQ(notice, "Old score file kept as kv.sco.rejected; a new table was started.");
}

// Two instances of the game start beside one refused kv.sco. The first to store keeps the refused
// bytes and writes its table; the second finds that table, no refused file: the copy stays the
// refused bytes, and its entry joins the first one's table.
TEST(ScoreTableTest, TwoInstancesKeepTheRefusedFileOnce) {
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    ScopedTempDir home("score-refused");
    const fs::path userPath = home.path / "kv.sco";
    const fs::path copy = home.path / "kv.sco.rejected";
    const Bytes refused(100, 7);
    ASSERT_TRUE(writeBinaryFile(userPath, refused));
    GameData data(nullptr);
    struct Instance {
        ScoreTable scores;
        std::string path;
        RefusedFile refused;
        std::string notice;
    } first, second;
    testing::internal::CaptureStderr();
    for (Instance* instance : {&first, &second}) {
        instance->path = userPath.string();
        loadScoreTable(instance->scores, instance->path, home / "slot1.kvs", data.store, &instance->refused,
                       &instance->notice);
        ASSERT_TRUE(instance->refused.refused);
    }
    EXPECT_EQ(recordGameScore(first.scores, first.path, "Ann", "40000.1", carry, &first.refused, &first.notice), 1);
    EXPECT_EQ(recordGameScore(second.scores, second.path, "Bob", "40000.2", carry, &second.refused, &second.notice),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "scores: Invalid original score file size\n"
                                                      "scores: Invalid original score file size\n"
                                                      "scores: refused score file kept as " + copy.string() + "\n");
    EXPECT_EQ(readAll(copy), refused);
    EXPECT_EQ(first.notice, "Old score file kept as kv.sco.rejected; a new table was started.");
    EXPECT_EQ(second.notice, "");
    EXPECT_FALSE(second.refused.refused);
    ScoreTable stored;
    std::string error;
    ASSERT_TRUE(readScoreFile(userPath, stored, error)) << error;
    EXPECT_EQ(stored, second.scores);
    EXPECT_EQ(stored[0].name, "Bob");
    EXPECT_EQ(stored[1].name, "Ann");
}

// Two copies of the game on one score file, in the orders their game overs and score screens
// come in: each store reads the file as it lies then, so no entry another copy stored is lost; a
// file refused now is kept first, and one that cannot be read is never written over.
TEST(ScoreTableTest, TwoCopiesOnOneFileKeepEachOthersEntries) {
    enum class Step { readA, readB, storeA, storeB, junk, unreadable, remove };
    const struct {
        const char* what;
        bool startsRefused; // kv.sco starts as refused bytes instead of orderedTable()
        std::vector<Step> steps;
        std::vector<std::string> top; // the file's first names after the steps
        int rankA;                    // A's last store
        const char* noticeA;
        const char* printedA; // standard error of A's store
        bool kept;            // kv.sco.rejected holds the refused bytes
    } cases[] = {
        {"A reads, B stores, A stores", false, {Step::readA, Step::readB, Step::storeB, Step::storeA},
         {"Bob", "Ann", "r1"}, 2, "", "", false},
        {"A stores, B stores", false, {Step::readA, Step::readB, Step::storeA, Step::storeB}, {"Bob", "Ann", "r1"}, 1,
         "", "", false},
        {"B stores before A ever reads", false, {Step::readB, Step::storeB, Step::storeA}, {"Bob", "Ann", "r1"}, 2, "",
         "", false},
        {"A reads, B stores, A reads again and stores", false,
         {Step::readA, Step::readB, Step::storeB, Step::readA, Step::storeA}, {"Bob", "Ann", "r1"}, 2, "", "", false},
        // One refused and one good: B keeps the refused bytes and stores a good table, into which
        // A's entry goes; then the other way round, a good table A read turns refused.
        {"both read a refused file, B stores, A stores", true,
         {Step::readA, Step::readB, Step::storeB, Step::storeA}, {"Bob", "Ann", "VANGUARD"}, 2, "", "", true},
        {"A reads, the file turns refused, A stores", false, {Step::readA, Step::junk, Step::storeA},
         {"Ann", "r1", "r2"}, 1, "Old score file kept as kv.sco.rejected; a new table was started.",
         "scores: Invalid original score file size\nscores: refused score file kept as @.rejected\n", true},
        {"A reads, the file turns unreadable, A stores", false, {Step::readA, Step::unreadable, Step::storeA},
         {"r1", "r2", "r3"}, 0, "Score not saved: the score file cannot be read (Permission denied)",
         "score save failed: the score file @ cannot be read (Permission denied)\n", false},
        {"A reads, the file is removed, A stores", false, {Step::readA, Step::remove, Step::storeA},
         {"Ann", "r1", "r2"}, 1, "", "", false},
    };
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    const Bytes refusedBytes(100, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir home("score-copies");
        const std::string slot = home / "slot1.kvs";
        const fs::path file = home.path / "kv.sco";
        if (c.startsRefused) {
            ASSERT_TRUE(writeBinaryFile(file, refusedBytes));
        } else {
            std::string error;
            ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
        }
        GameData data(nullptr);
        ScoreCopy a, b;
        for (const Step step : c.steps) {
            ScoreCopy& copy = step == Step::readB || step == Step::storeB ? b : a;
            testing::internal::CaptureStderr();
            switch (step) {
            case Step::readA:
            case Step::readB:
                loadScoreTable(copy.scores, copy.path, slot, data.store, &copy.refused, &copy.notice);
                break;
            case Step::storeA:
            case Step::storeB:
                if (copy.path.empty()) {
                    // Its first game over reads the table first, as the game's recordScore does.
                    loadScoreTable(copy.scores, copy.path, slot, data.store, &copy.refused, &copy.notice);
                }
                testing::internal::GetCapturedStderr();
                testing::internal::CaptureStderr();
                copy.rank = recordGameScore(copy.scores, copy.path, step == Step::storeA ? "Ann" : "Bob",
                                            step == Step::storeA ? "9.1" : "9.2", carry, &copy.refused, &copy.notice);
                break;
            case Step::junk:
                ASSERT_TRUE(writeBinaryFile(file, refusedBytes));
                break;
            case Step::unreadable:
                scoreFileReadTestHook = [](const std::string&) { return EACCES; };
                break;
            case Step::remove:
                fs::remove(file);
                break;
            }
            copy.printed = testing::internal::GetCapturedStderr();
        }
        scoreFileReadTestHook = nullptr;

        ScoreTable stored;
        ASSERT_NO_FATAL_FAILURE(readWithTop(file, c.top, stored));
        EXPECT_EQ(a.rank, c.rankA);
        EXPECT_EQ(a.notice, c.noticeA);
        std::string printed = c.printedA;
        for (size_t at = printed.find('@'); at != std::string::npos; at = printed.find('@')) {
            printed.replace(at, 1, file.string());
        }
        EXPECT_EQ(a.printed, printed);
        // What a copy shows after its store is the table it wrote; a file not written over is
        // not shown as if it held the entry.
        const auto lastStore = std::find_if(c.steps.rbegin(), c.steps.rend(),
                                            [](Step step) { return step == Step::storeA || step == Step::storeB; });
        if (c.rankA > 0) {
            EXPECT_TRUE(*lastStore == Step::storeB || a.scores == stored);
        } else {
            EXPECT_TRUE(std::none_of(a.scores.begin(), a.scores.end(),
                                     [](const ScoreEntry& e) { return e.name == "Ann"; }));
        }
        EXPECT_EQ(fs::exists(home.path / "kv.sco.rejected"), c.kept);
        if (c.kept) {
            EXPECT_EQ(readAll(home.path / "kv.sco.rejected"), refusedBytes);
        }
    }
}

// A store holds the folder's lock from its read to its write: while another copy holds it (here
// the test, as a copy's store would), the store waits, and then reads what that copy wrote.
TEST(ScoreTableTest, AStoreWaitsForAnotherCopysStore) {
    ScopedTempDir home("score-lock");
    const fs::path file = home.path / "kv.sco";
    std::string error;
    ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
    ScoreTable held = orderedTable();

    const int folder = ::open(home.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    std::atomic<int> rank{-1};
    std::thread store([&] { rank = recordGameScore(held, file.string(), "Ann", "9.1", carry); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rank, -1); // still waiting
    ScoreTable other = orderedTable();
    insertScore(other, ranked(9, 2, 0, 0, 0, 0, "Bob"));
    ASSERT_TRUE(writeScoreFile(file.string(), other, error)) << error;
    ::flock(folder, LOCK_UN);
    store.join();
    ::close(folder);
    EXPECT_EQ(rank, 2);
    ScoreTable stored;
    ASSERT_TRUE(readScoreFile(file.string(), stored, error)) << error;
    EXPECT_EQ(stored[0].name, "Bob");
    EXPECT_EQ(stored[1].name, "Ann");
    EXPECT_EQ(held, stored);
}

// Where the store under test stalls, the other copy of the game takes its turn: once, or at every
// stall with everyTime.
std::function<void()> otherCopy;
bool otherEveryTime = false;
bool otherRunning = false;

void runOtherCopy() {
    if (!otherCopy || otherRunning) {
        return;
    }
    otherRunning = true;
    const std::function<void()> turn = otherCopy;
    if (!otherEveryTime) {
        otherCopy = nullptr;
    }
    turn();
    otherRunning = false;
}

int stallAtFlush(AtomicWriteStep step, const std::string&, size_t) {
    if (step == AtomicWriteStep::flush) {
        runOtherCopy();
    }
    return 0;
}

void stallAtMove(const std::string&) { runOtherCopy(); }

int withoutFlock(int) { return ENOLCK; }

// A file system without the exchange and the no-replace rename (NFS, SMB, many FUSE mounts).
int withoutRenameFlags(ScoreStoreStep step, const std::string&) {
    return step == ScoreStoreStep::exchange || step == ScoreStoreStep::noReplace ? EINVAL : 0;
}

// The names of a folder's entries, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool holds(const ScoreTable& table, const std::string& name) {
    return std::any_of(table.begin(), table.end(), [&name](const ScoreEntry& e) { return e.name == name; });
}

// A copy of the game stalls in its store (at its flush, before it checks the file, or between that
// check and its move) while the other copy stores: past the lock's limit while the stalled copy
// holds it, or at once where the file system has no flock; with the exchange, and where the file
// system answers EINVAL to it. Each keeps the other's entry.
TEST(ScoreTableTest, ACopyStalledInItsStoreKeepsTheOtherCopysEntry) {
    enum class Stall { flush, move };
    enum class Other { stores, writesJunk };
    const struct {
        const char* what;
        bool flock;
        bool fileAtStart; // orderedTable(), else no file
        Stall stall;
        Other other;
        bool same; // the other copy's entry equals the stalled one's: both rows stay
        std::vector<std::string> top; // the file's first names after both
        int rankA;
        const char* printed; // standard error of both
        bool kept;           // kv.sco.rejected holds the junk
    } cases[] = {
        {"lock held past the limit, stalled at the flush", true, true, Stall::flush, Other::stores, false,
         {"Bob", "Ann", "r1"}, 2, "scores: the score folder # stayed locked; storing without the lock\n", false},
        {"lock held past the limit, stalled at the move", true, true, Stall::move, Other::stores, false,
         {"Bob", "Ann", "r1"}, 2, "scores: the score folder # stayed locked; storing without the lock\n", false},
        {"no flock, stalled at the flush", false, true, Stall::flush, Other::stores, false, {"Bob", "Ann", "r1"}, 2, "",
         false},
        {"no flock, stalled at the move", false, true, Stall::move, Other::stores, false, {"Bob", "Ann", "r1"}, 2, "",
         false},
        {"no flock, no file yet, stalled at the flush", false, false, Stall::flush, Other::stores, false,
         {"Bob", "Ann", "VANGUARD"}, 2, "", false},
        {"no flock, no file yet, stalled at the move", false, false, Stall::move, Other::stores, false,
         {"Bob", "Ann", "VANGUARD"}, 2, "", false},
        {"lock held past the limit, stalled at the flush, equal entries", true, true, Stall::flush, Other::stores,
         true, {"Ann", "Ann", "r1"}, 1, "scores: the score folder # stayed locked; storing without the lock\n",
         false},
        {"no flock, stalled at the move, equal entries", false, true, Stall::move, Other::stores, true,
         {"Ann", "Ann", "r1"}, 1, "", false},
        // What the move takes out is no table: it goes back, and is kept as any refused file.
        {"no flock, junk written at the move", false, true, Stall::move, Other::writesJunk, false,
         {"Ann", "r1", "r2"}, 1,
         "scores: Invalid original score file size\nscores: refused score file kept as @.rejected\n", true},
    };
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    const Bytes junk(100, 7);
    scoreLockWaitTestMs = 20;
    for (const bool exchange : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exchange ? "" : ", no exchange"));
            ScopedTempDir home("score-stall");
            const fs::path file = home.path / "kv.sco";
            if (c.fileAtStart) {
                std::string error;
                ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
            }
            GameData data(nullptr);
            ScoreCopy a, b;
            a.notice = b.notice = "stale";
            for (ScoreCopy* copy : {&a, &b}) {
                loadScoreTable(copy->scores, copy->path, home / "slot1.kvs", data.store, &copy->refused, &copy->notice);
            }
            otherCopy = [&] {
                if (c.other == Other::writesJunk) {
                    ASSERT_TRUE(writeBinaryFile(file, junk));
                    return;
                }
                b.rank = recordGameScore(b.scores, b.path, c.same ? "Ann" : "Bob", c.same ? "9.1" : "9.2", carry,
                                         &b.refused, &b.notice);
            };
            fileLockTestHook = c.flock ? nullptr : withoutFlock;
            atomicWriteTestHook = c.stall == Stall::flush ? stallAtFlush : nullptr;
            scoreMoveTestHook = c.stall == Stall::move ? stallAtMove : nullptr;
            scoreStoreTestHook = exchange ? nullptr : withoutRenameFlags;
            testing::internal::CaptureStderr();
            a.rank = recordGameScore(a.scores, a.path, "Ann", "9.1", carry, &a.refused, &a.notice);
            std::string printed = testing::internal::GetCapturedStderr();
            fileLockTestHook = nullptr;
            atomicWriteTestHook = nullptr;
            scoreMoveTestHook = nullptr;
            scoreStoreTestHook = nullptr;
            EXPECT_FALSE(otherCopy) << "the other copy never took its turn";
            otherCopy = nullptr;

            std::string expected = c.printed; // # the folder, @ the file
            if (const size_t at = expected.find('#'); at != std::string::npos) {
                expected.replace(at, 1, home.path.string());
            }
            if (const size_t at = expected.find('@'); at != std::string::npos) {
                expected.replace(at, 1, file.string());
            }
            EXPECT_EQ(printed, expected);
            ScoreTable stored;
            ASSERT_NO_FATAL_FAILURE(readWithTop(file, c.top, stored));
            EXPECT_EQ(a.rank, c.rankA);
            EXPECT_EQ(a.scores, stored); // the table written is the one shown
            EXPECT_EQ(a.notice, c.kept ? "Old score file kept as kv.sco.rejected; a new table was started." : "");
            if (c.other == Other::stores) {
                EXPECT_EQ(b.rank, 1);
                EXPECT_EQ(b.notice, "");
            }
            // Nothing but the file, and the kept junk: no table taken out by a move is left behind.
            const std::vector<std::string> left =
                c.kept ? std::vector<std::string>{"kv.sco", "kv.sco.rejected"} : std::vector<std::string>{"kv.sco"};
            EXPECT_EQ(namesIn(home.path), left);
            if (c.kept) {
                EXPECT_EQ(readAll(home.path / "kv.sco.rejected"), junk);
            }
        }
    }
    scoreLockWaitTestMs = kScoreLockWaitMs;
}

// Another copy changes the file before every check: after the last attempt the store gives up in
// words, and the other copy's table stays as it wrote it.
TEST(ScoreTableTest, AStoreGivesUpOnAFileThatKeepsChanging) {
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        ScopedTempDir home("score-stall");
        const fs::path file = home.path / "kv.sco";
        std::string error;
        ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
        ScoreTable scores = orderedTable();
        ScoreTable other = orderedTable();
        int turns = 0;
        otherCopy = [&] {
            insertScore(other, ranked(9, static_cast<uint32_t>(++turns), 0, 0, 0, 0, "Bob"));
            ASSERT_TRUE(writeScoreFile(file.string(), other, error)) << error;
        };
        otherEveryTime = true;
        atomicWriteTestHook = stallAtFlush;
        scoreStoreTestHook = exchange ? nullptr : withoutRenameFlags;
        std::string notice;
        testing::internal::CaptureStderr();
        const int rank =
            recordGameScore(scores, file.string(), "Ann", "9.1", {100000, 900, 60000.0, 90, 10}, nullptr, &notice);
        const std::string printed = testing::internal::GetCapturedStderr();
        atomicWriteTestHook = nullptr;
        scoreStoreTestHook = nullptr;
        otherEveryTime = false;
        otherCopy = nullptr;
        EXPECT_EQ(rank, 0);
        EXPECT_EQ(turns, kScoreStoreAttempts);
        EXPECT_EQ(printed, "score save failed: the score file " + file.string() + " kept changing\n");
        EXPECT_EQ(notice, "Score not saved: the score file kept changing");
        ScoreTable stored;
        ASSERT_TRUE(readScoreFile(file.string(), stored, error)) << error;
        EXPECT_EQ(stored, other);
        EXPECT_EQ(namesIn(home.path), std::vector<std::string>{"kv.sco"});
    }
}

// Another program rewrites the file in place after the store read it, to the same size: only its
// modification time tells the store that it is no longer the file it read, and it reads it again.
TEST(ScoreTableTest, AFileRewrittenInPlaceIsReadAgain) {
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        ScopedTempDir home("score-in-place");
        const fs::path file = home.path / "kv.sco";
        std::string error;
        ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
        ScoreTable other = orderedTable();
        insertScore(other, ranked(9, 2, 0, 0, 0, 0, "Bob"));
        struct stat before {};
        struct stat after {};
        otherCopy = [&] {
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const Bytes bytes = formatScoreFile(other);
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            // Its own clock, so that the change shows however coarse the file system's times are.
            const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
            ASSERT_EQ(::futimens(fd, times), 0);
            ::close(fd);
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
        };
        atomicWriteTestHook = stallAtFlush;
        scoreStoreTestHook = exchange ? nullptr : withoutRenameFlags;
        ScoreTable scores = orderedTable();
        const int rank = recordGameScore(scores, file.string(), "Ann", "9.1", {100000, 900, 60000.0, 90, 10});
        atomicWriteTestHook = nullptr;
        scoreStoreTestHook = nullptr;
        otherCopy = nullptr;
        EXPECT_EQ((std::array{after.st_dev, after.st_ino}), (std::array{before.st_dev, before.st_ino}));
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(rank, 2);
        ScoreTable stored;
        ASSERT_NO_FATAL_FAILURE(readWithTop(file, {"Bob", "Ann", "r1"}, stored));
        EXPECT_EQ(scores, stored);
    }
}

// What the step tests do once the store under test has taken another copy's table out of the path:
// at the step numbered at, counted from then, a kill, or a failure of that step; or the other copy
// storing anew there and at every later step of that name, so that the file keeps changing and
// the store may run out of attempts.
enum class AtStep { record, kill, fail, giveUp };

struct StepPlan {
    AtStep action = AtStep::record;
    bool exchange = true; // false: the file system answers EINVAL to the exchange and the no-replace rename
    size_t at = 0;
    bool takenOut = false;            // the store under test took a table out
    std::vector<std::string> steps;   // the steps since, by name
    std::function<void()> otherStore; // one more store of the other copy
};

StepPlan plan;
constexpr int kKilledAtStep = 42;

// Counts a step of the store under test, and acts on it: a non-zero result fails it.
int reachStep(const std::string& name, int failure) {
    if (otherRunning || !plan.takenOut) {
        return 0;
    }
    const size_t index = plan.steps.size();
    plan.steps.push_back(name);
    if (plan.action == AtStep::giveUp && index >= plan.at && name == plan.steps[plan.at]) {
        plan.otherStore();
        return 0;
    }
    if (index != plan.at) {
        return 0;
    }
    switch (plan.action) {
    case AtStep::kill:
        ::_exit(kKilledAtStep);
    case AtStep::fail:
        return failure;
    case AtStep::giveUp:
    case AtStep::record:
        break;
    }
    return 0;
}

int storeStepHook(ScoreStoreStep step, const std::string&) {
    static constexpr const char* kNames[] = {"exchange",   "no-replace move", "taken out",
                                             "aside move", "aside flush",     "flush before removal"};
    const bool flagless = !plan.exchange && (step == ScoreStoreStep::exchange || step == ScoreStoreStep::noReplace);
    if (step == ScoreStoreStep::takenOut && !otherRunning) {
        plan.takenOut = true;
    }
    if (!(flagless && step == ScoreStoreStep::exchange)) { // with no exchange there is no such step
        const bool flush = step == ScoreStoreStep::asideFlush || step == ScoreStoreStep::merged;
        if (const int code = reachStep(kNames[static_cast<int>(step)], flush ? EIO : EROFS); code != 0) {
            return code;
        }
    }
    return flagless ? EINVAL : 0;
}

int writeStepHook(AtomicWriteStep step, const std::string&, size_t) {
    static constexpr const char* kNames[] = {"create", "write", "flush", "close", "move", "folder flush", "read"};
    const int failure = step == AtomicWriteStep::write                                     ? ENOSPC
                        : step == AtomicWriteStep::create || step == AtomicWriteStep::move ? EROFS
                                                                                           : EIO;
    return reachStep(std::string("write: ") + kNames[static_cast<int>(step)], failure);
}

// Between the store's check and its move: the other copy's first store, which the move then takes
// out, and in giveUp its stores from the step on.
void checkStepHook(const std::string&) {
    if (otherRunning) {
        return;
    }
    if (!plan.takenOut) {
        plan.otherStore();
        return;
    }
    reachStep("after check", 0);
}

// What one run of the step scenario told each copy.
struct StepRun {
    ScoreCopy a;
    std::vector<std::pair<std::string, int>> others; // the other copy's entries and the ranks it was told
};

// Copy A stores Ann into home's kv.sco while the other copy, without flock, stores Bob between A's
// check and its move, so that A's move takes Bob's table out; plan acts on A's steps from there.
void runStepScenario(const fs::path& home, const GameData& data, StepRun& run) {
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    ScoreCopy& a = run.a;
    ScoreCopy b;
    for (ScoreCopy* copy : {&a, &b}) {
        loadScoreTable(copy->scores, copy->path, (home / "slot1.kvs").string(), data.store, &copy->refused,
                       &copy->notice);
    }
    plan.otherStore = [&] {
        otherRunning = true;
        const size_t turn = run.others.size();
        const std::string name = turn == 0 ? "Bob" : "B" + std::to_string(turn);
        // Each above the last one's level, all above Ann's.
        const int rank =
            recordGameScore(b.scores, b.path, name, "9." + std::to_string(20 - turn), carry, &b.refused, &b.notice);
        run.others.emplace_back(name, rank);
        otherRunning = false;
    };
    fileLockTestHook = withoutFlock;
    atomicWriteTestHook = writeStepHook;
    scoreMoveTestHook = checkStepHook;
    scoreStoreTestHook = storeStepHook;
    a.rank = recordGameScore(a.scores, a.path, "Ann", "9.1", carry, &a.refused, &a.notice);
    fileLockTestHook = nullptr;
    atomicWriteTestHook = nullptr;
    scoreMoveTestHook = nullptr;
    scoreStoreTestHook = nullptr;
    plan.otherStore = nullptr;
}

// At every step after a store's move took another copy's table out (with the exchange, and on a
// file system without it), a kill, a failed step (full disk, read-only folder, I/O error) and a
// give-up after the last attempt keep every entry a copy was told is stored: the next start shows
// it and the next store writes it into the file, leaving nothing beside it.
TEST(ScoreTableTest, ATableTakenOutSurvivesEveryStepAfter) {
    const auto fixture = [](const fs::path& home) {
        std::string error;
        ASSERT_TRUE(writeScoreFile((home / "kv.sco").string(), orderedTable(), error)) << error;
    };
    GameData data(nullptr);
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        std::vector<std::string> steps; // of a store that runs to its end
        {
            ScopedTempDir home("score-steps");
            ASSERT_NO_FATAL_FAILURE(fixture(home.path));
            plan = StepPlan{};
            plan.exchange = exchange;
            plan.at = SIZE_MAX;
            StepRun run;
            runStepScenario(home.path, data, run);
            steps = plan.steps;
            EXPECT_EQ(run.a.rank, 2);
            EXPECT_EQ(run.others, (std::vector<std::pair<std::string, int>>{{"Bob", 1}}));
            ScoreTable stored;
            ASSERT_NO_FATAL_FAILURE(readWithTop(home.path / "kv.sco", {"Bob", "Ann", "r1"}, stored));
            EXPECT_EQ(namesIn(home.path), std::vector<std::string>{"kv.sco"});
            ASSERT_GE(steps.size(), 10u);
            EXPECT_EQ(steps.front(), "taken out");
        }
        struct Row {
            AtStep action;
            size_t at;
            std::unique_ptr<ScopedTempDir> home;
            pid_t child = 0;
        };
        std::vector<Row> rows;
        for (const AtStep action : {AtStep::kill, AtStep::fail, AtStep::giveUp}) {
            for (size_t at = 0; at < steps.size(); ++at) {
                if (action != AtStep::fail || (steps[at] != "taken out" && steps[at] != "after check")) {
                    rows.push_back({action, at, std::make_unique<ScopedTempDir>("score-steps"), 0});
                }
            }
        }
        // Each row runs in a process of its own, all at once, so that their folder flushes overlap;
        // a row that ends writes what its copies were told beside its folder.
        for (Row& row : rows) {
            const fs::path& home = row.home->path;
            ASSERT_NO_FATAL_FAILURE(fixture(home));
            row.child = ::fork();
            if (row.child != 0) {
                continue;
            }
            const int printed =
                ::open((home.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(printed, 2);
            plan = StepPlan{};
            plan.exchange = exchange;
            plan.action = row.action;
            plan.at = row.at;
            StepRun run;
            runStepScenario(home, data, run);
            {
                std::ofstream told(home.string() + ".told");
                told << run.a.rank << '\n' << run.a.notice << '\n' << plan.steps.size() << '\n';
                for (const auto& [name, rank] : run.others) {
                    told << name << ' ' << rank << '\n';
                }
            }
            ::_exit(writeBinaryFile(home.string() + ".shown", formatScoreFile(run.a.scores)) ? 0 : 1);
        }
        // Give-ups after a table was taken out, with the entry stored and without.
        int gaveUpStored = 0;
        int gaveUpUnstored = 0;
        for (Row& row : rows) {
            const fs::path& home = row.home->path;
            const AtStep action = row.action;
            const size_t at = row.at;
            const char* actionName = action == AtStep::kill ? "kill" : action == AtStep::fail ? "fail" : "give up";
            SCOPED_TRACE(std::string(actionName) + " at step " + std::to_string(at) + ": " + steps[at]);
            int status = 0;
            ::waitpid(row.child, &status, 0);
            const Bytes printedBytes = readAll(home.string() + ".err");
            const std::string printed(printedBytes.begin(), printedBytes.end());
            StepRun run;
            if (action == AtStep::kill) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kKilledAtStep) << status;
                // The next start sweeps what its writers left; the tables beside the file stay.
                removeStaleTemporaryFiles(home);
            } else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << printed;
                std::ifstream told(home.string() + ".told");
                size_t reached = 0;
                told >> run.a.rank;
                told.ignore();
                std::getline(told, run.a.notice);
                told >> reached;
                for (std::pair<std::string, int> other; told >> other.first >> other.second;) {
                    run.others.push_back(other);
                }
                std::string error;
                ASSERT_TRUE(parseOriginalScoreFile(readAll(home.string() + ".shown"), run.a.scores, error)) << error;
                ASSERT_GT(reached, at) << "the step was never reached";
                const bool gaveUp = printed.find("kept changing") != std::string::npos;
                if (action == AtStep::fail) {
                    // Once its table was in place the entry is stored, whatever fails after; without
                    // the exchange it goes in only after the file was moved aside.
                    const auto placing = std::find(steps.begin(), steps.end(), "no-replace move");
                    const bool placed = exchange || at > static_cast<size_t>(placing - steps.begin());
                    EXPECT_EQ(run.a.rank > 0, placed);
                    EXPECT_EQ(run.a.notice, placed ? "" : "Score not saved: Read-only file system");
                    EXPECT_FALSE(gaveUp);
                } else {
                    ASSERT_GE(run.others.size(), 2u) << "the other copy never stored at the step";
                    EXPECT_EQ(run.a.notice, run.a.rank > 0 ? "" : "Score not saved: the score file kept changing");
                    gaveUpStored += gaveUp && run.a.rank > 0 ? 1 : 0;
                    gaveUpUnstored += gaveUp && run.a.rank == 0 ? 1 : 0;
                }
            }
            // What a copy was told is what the file and the tables beside it hold.
            ScoreCopy next;
            loadScoreTable(next.scores, next.path, (home / "slot1.kvs").string(), data.store);
            EXPECT_TRUE(holds(next.scores, "Bob"));
            for (const auto& [name, rank] : run.others) {
                EXPECT_EQ(holds(next.scores, name), rank > 0) << name;
            }
            if (action != AtStep::kill) {
                EXPECT_EQ(holds(next.scores, "Ann"), run.a.rank > 0);
            }
            if (action == AtStep::fail && run.a.rank > 0) {
                EXPECT_EQ(next.scores, run.a.scores);
            }
            // The next store writes them all into the file and leaves nothing beside it.
            testing::internal::CaptureStderr();
            EXPECT_GT(recordGameScore(next.scores, next.path, "Cyd", "9.0", {100000, 900, 60000.0, 90, 10}), 0);
            testing::internal::GetCapturedStderr();
            ScoreTable stored;
            std::string error;
            ASSERT_TRUE(readScoreFile(home / "kv.sco", stored, error)) << error;
            EXPECT_EQ(stored, next.scores);
            for (const char* name : {"Bob", "Cyd"}) {
                EXPECT_TRUE(holds(stored, name)) << name;
            }
            EXPECT_EQ(namesIn(home), std::vector<std::string>{"kv.sco"});
            for (const char* suffix : {".err", ".told", ".shown"}) {
                fs::remove(home.string() + suffix);
            }
        }
        EXPECT_GT(gaveUpStored, 0);
        // Without the exchange a copy that stores each time the file is moved aside takes the
        // emptied name first, every time.
        EXPECT_EQ(gaveUpUnstored > 0, !exchange);
    }
}

// Another copy of the game starts while a store sits just after its move took a table out: its
// start's sweep leaves that table, its table shows it (where it can tell that no store holds it
// any more), and its store keeps it, as does the store that took it out.
TEST(ScoreTableTest, ACopyStartingJustAfterATableWasTakenOutKeepsIt) {
    const ScoreCarry carry{100000, 900, 60000.0, 90, 10};
    scoreLockWaitTestMs = 20;
    for (const bool flock : {true, false}) {
        for (const bool exchange : {true, false}) {
            SCOPED_TRACE(std::string(flock ? "flock" : "no flock") + (exchange ? ", exchange" : ", no exchange"));
            ScopedTempDir home("score-start");
            const fs::path file = home.path / "kv.sco";
            std::string error;
            ASSERT_TRUE(writeScoreFile(file.string(), orderedTable(), error)) << error;
            GameData data(nullptr);
            ScoreCopy a, b;
            for (ScoreCopy* copy : {&a, &b}) {
                loadScoreTable(copy->scores, copy->path, home / "slot1.kvs", data.store);
            }
            otherCopy = [&] { b.rank = recordGameScore(b.scores, b.path, "Bob", "9.2", carry); };
            static int started = -1; // what the starting copy saw: 1 Bob shown, 2 its own entry stored
            static const fs::path* startHome = nullptr;
            static const ResourceStore* startStore = nullptr;
            started = -1;
            startHome = &home.path;
            startStore = &data.store;
            scoreStoreTestHook = [](ScoreStoreStep step, const std::string&) {
                const bool flagless =
                    !plan.exchange && (step == ScoreStoreStep::exchange || step == ScoreStoreStep::noReplace);
                if (step == ScoreStoreStep::takenOut && !otherRunning && started < 0) {
                    const pid_t child = ::fork();
                    if (child == 0) {
                        atomicWriteTestHook = nullptr;
                        scoreMoveTestHook = nullptr;
                        scoreStoreTestHook = plan.exchange ? nullptr : withoutRenameFlags;
                        removeStaleTemporaryFiles(*startHome);
                        ScoreCopy c;
                        loadScoreTable(c.scores, c.path, (*startHome / "slot1.kvs").string(), *startStore);
                        const int shown = holds(c.scores, "Bob") ? 1 : 0;
                        const int rank = recordGameScore(c.scores, c.path, "Cyd", "9.0", {1, 1, 1.0, 1, 1});
                        ::_exit(shown | (rank > 0 ? 2 : 0));
                    }
                    int status = 0;
                    ::waitpid(child, &status, 0);
                    started = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
                }
                return flagless ? EINVAL : 0;
            };
            plan = StepPlan{};
            plan.exchange = exchange;
            fileLockTestHook = flock ? nullptr : withoutFlock;
            scoreMoveTestHook = stallAtMove;
            testing::internal::CaptureStderr();
            a.rank = recordGameScore(a.scores, a.path, "Ann", "9.1", carry);
            testing::internal::GetCapturedStderr();
            fileLockTestHook = nullptr;
            scoreMoveTestHook = nullptr;
            scoreStoreTestHook = nullptr;
            otherCopy = nullptr;
            ASSERT_GE(started, 0) << "no copy started";
            // A swap file holds what came out until it has its aside name: another store can tell
            // that none holds it any more by its lock, and where there is no flock only once the
            // store is gone.
            EXPECT_EQ(started & 1, flock || !exchange ? 1 : 0);
            EXPECT_EQ(started & 2, 2);
            EXPECT_EQ(b.rank, 1);
            EXPECT_GT(a.rank, 0);
            ScoreTable stored;
            ASSERT_TRUE(readScoreFile(file, stored, error)) << error;
            EXPECT_EQ(stored, a.scores);
            for (const char* name : {"Bob", "Ann", "Cyd"}) {
                EXPECT_TRUE(holds(stored, name)) << name;
            }
            EXPECT_EQ(namesIn(home.path), std::vector<std::string>{"kv.sco"});
        }
    }
    scoreLockWaitTestMs = kScoreLockWaitMs;
}

} // namespace
} // namespace kavel
