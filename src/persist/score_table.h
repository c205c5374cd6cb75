#pragma once

// The table of the 20 best finished games, stored in kv.sco in the original game's layout:
// 20 records of 72 bytes, best first, no header.

#include "persist/refused_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

struct ResourceStore;

inline constexpr size_t kScoreTableRows = 20;
inline constexpr size_t kScoreFileRecordSize = 72; // 13 little-endian 32-bit numbers, then the name
inline constexpr size_t kScoreFileNameSize = 20;
inline constexpr size_t kScoreFileSize = kScoreTableRows * kScoreFileRecordSize; // 1,440
inline constexpr size_t kScoreNameMaxLength = 19; // names this program makes or writes
inline constexpr uint32_t kDefaultScoreSeed = 0xABCDEFDA;
inline constexpr int kScoreLockWaitMs = 3000; // the longest a store waits for another copy's store
inline constexpr int kScoreStoreAttempts = 8;  // reads of the file by one store that another copy keeps changing

struct ScoreEntry {
    uint32_t spare0 = 0; // kept from the file, never shown
    uint32_t spare1 = 0;
    uint32_t tower = 0;
    uint32_t level = 0;
    uint32_t killed = 0;
    uint32_t money = 0;
    uint32_t hitPercent = 0;
    uint32_t shots = 0;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t spare2 = 0;
    uint32_t spare3 = 0;
    std::string name;

    friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};

// Row 0 is rank 1.
using ScoreTable = std::array<ScoreEntry, kScoreTableRows>;

// What the score takes from the player's carry at the end of a game.
struct ScoreCarry {
    int64_t moneyEarned = 0;
    uint64_t kills = 0;
    double clockMs = 0.0; // world play clock
    uint64_t shotsWithHit = 0;
    uint64_t shotsWithoutHit = 0;
};

// The generated table: the same for a seed on every run. It is not in ranking order.
ScoreTable makeDefaultScoreTable(uint32_t seed);

// Exactly 1,440 bytes; out is replaced only on success.
bool parseOriginalScoreFile(std::span<const uint8_t> bytes, ScoreTable& out, std::string& error);

// What lies at a score file's path: a table read whole, nothing (no such file or folder), a file
// whose bytes are refused (not 1,440 of them), or one that cannot be read at all (no permission,
// an I/O error, a folder, a FIFO, a device), of which nothing is known.
enum class ScoreFileRead { read, missing, refused, unreadable };
// out is replaced only when read; error is the reason otherwise (the system's words when it has
// some); identity, when given, becomes that of what was opened at path (unknown when nothing was).
ScoreFileRead readScoreFileNow(const std::string& path, ScoreTable& out, std::string& error,
                               FileIdentity* identity = nullptr);
// readScoreFileNow as true or false: "Cannot open score file" for nothing that opens as a regular
// file, "Cannot read score file" for a read that fails.
bool readScoreFile(const std::string& path, ScoreTable& out, std::string& error, FileIdentity* identity = nullptr);
// The 1,440-byte file image: numbers little-endian, names cut to 19 bytes and padded with NUL.
std::vector<uint8_t> formatScoreFile(const ScoreTable& table);
// Stores formatScoreFile's image through writeFileAtomically.
bool writeScoreFile(const std::string& path, const ScoreTable& table, std::string& error);

ScoreEntry makeScoreEntry(const std::string& name, uint32_t tower, uint32_t level, uint32_t killed, uint32_t money,
                          uint64_t playMs, uint32_t hits, uint32_t misses);

// The 1-based rank the entry took, or 0 when it ranks below the whole table. An entry that ties
// a row is placed above it.
int insertScore(ScoreTable& table, const ScoreEntry& entry);

// What a store puts beside the score file while it moves its table in, as file + marker +
// <pid>.<counter>. A swap file is a store's written table waiting for its exchange with the file,
// and after it what came out, until that has its aside name; other stores read it once no store
// holds it any more. An aside file is a table taken out of the path, in whole: every load shows
// its rows and every store enters them, and a store removes it only once a table holding its rows
// is durably in place. No sweep of temporary files touches either.
inline constexpr std::string_view kScoreSwapMarker = ".swap.";
inline constexpr std::string_view kScoreAsideMarker = ".aside.";

// Sets scores to the generated table, then to the user's score file at scoreFilePath (kv.sco
// beside defaultSlotPath when empty) when that exists, else to the game data's kv.sco when
// present. Failures are printed ("scores: ", "original scores: ") and keep what was there. The
// rows of tables a store left beside the file (swap and aside files that no running store
// holds) are entered too; where the file is missing or refused, those tables are the table.
// Never creates the user's file. refused, when given, tells whether the user's file was there but
// refused, and what lay there; notice, when given, becomes the player's line about it
// (refusedScoreFileNotice) or empty.
void loadScoreTable(ScoreTable& scores, std::string& scoreFilePath, const std::string& defaultSlotPath,
                    const ResourceStore& store, RefusedFile* refused = nullptr, std::string* notice = nullptr);

// Enters a finished game into the score file as it lies now and stores it. The file is read again
// while the store holds a flock on its folder (another copy's store is waited for, at most
// kScoreLockWaitMs; where the file system has no flock the store goes on without it), together
// with the tables left beside it (as loadScoreTable enters them); the entry goes into that table
// and the table is written through the atomic write before the lock goes.
// Just before its move onto the path the store checks that the file there is still the one it read
// (device, inode, size and modification time, or none), and reads again when not. The move never
// replaces a file: the written table is exchanged with the file (renameat2 RENAME_EXCHANGE) from
// a swap name, or, where the file system has no exchange, the file is moved to an aside name and
// the table goes in only where no file is (a no-replace rename, else a hard link). What comes out
// is deleted when it is the file read; another copy's table keeps an aside name, flushed with the
// folder, its rows go into the next table written, and it is removed once that table is durably in
// place. So every entry another copy of the game stored stays, also when that copy held the lock
// past the limit, there is no lock, this store is killed at any step, or its later writes fail.
// At most kScoreStoreAttempts reads. A missing file takes the entry into scores, the table held
// (the generated one, the game data's, or the last one read or written), or the tables beside it. A
// file that cannot be read (ScoreFileRead::unreadable) is never written over. A refused file,
// refused when it was loaded (refused->refused) or found refused now, is kept beside it first
// ("scores: refused score file kept as ..." printed), and nothing is written when it cannot be
// kept; a file another copy wrote there meanwhile is no refused file: the entry goes into its
// table. A store clears refused.
// Returns the rank taken, and scores becomes the table written with the rows beside it: once a
// table of this store holding the entry was in place, also when a later write fails or the file
// keeps changing (a line on standard error then says so). Otherwise 0, when nothing was stored: a
// level id not of the form "%u.%u", an entry below the table (scores becomes the table the file
// and the tables beside it hold), or a failed save ("score save failed: " printed; scores becomes
// that table when the file was read), a file another copy changed at every attempt included ("the
// score file ... kept changing"). notice, when given, tells the player what happened to the file:
// keptScoreFileNotice, unsavedScoreNotice, refusedScoreFileNotice for a file found refused now, or
// empty after a plain store or read; it is left alone when nothing was read.
int recordGameScore(ScoreTable& scores, const std::string& scoreFilePath, const std::string& playerName,
                    const std::string& levelId, const ScoreCarry& carry, RefusedFile* refused = nullptr,
                    std::string* notice = nullptr);

// The player's lines about the score file.
std::string refusedScoreFileNotice(const std::string& reason);
std::string keptScoreFileNotice(const std::filesystem::path& keptAt);
std::string unsavedScoreNotice(const std::string& reason);

// Test seam: called before each score file is opened for reading. A non-zero result is taken as
// the errno of that open failing. Null in production; set it only while no store runs.
using ScoreFileReadHook = int (*)(const std::string& path);
extern ScoreFileReadHook scoreFileReadTestHook;

// Test seam: called with the score file's path after a store's check of the file and before its
// move onto it. Null in production; set it only while no store runs.
using ScoreMoveHook = void (*)(const std::string& path);
extern ScoreMoveHook scoreMoveTestHook;

// The steps of a store's move, for the test seam: the exchange with the file; the move of the
// written table to the file's name where no file is; the instant a table is out of the path (a
// return value is ignored); the move of what came out to its aside name; the folder flush after
// it; the folder flush before tables beside the file whose rows are now in place are removed.
enum class ScoreStoreStep { exchange, noReplace, takenOut, aside, asideFlush, merged };

// Test seam: called with the score file's path before each of those steps. A non-zero result is
// taken as the errno of that step: EINVAL at exchange or noReplace is a file system without that
// rename flag. Null in production; set it only while no store runs.
using ScoreStoreHook = int (*)(ScoreStoreStep step, const std::string& path);
extern ScoreStoreHook scoreStoreTestHook;

// Test seam: how long a store waits for the folder's lock; kScoreLockWaitMs in production. The lock
// goes through fileLockTestHook.
extern int scoreLockWaitTestMs;

} // namespace kavel
