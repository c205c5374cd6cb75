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
#include <vector>

namespace kavel {

struct ResourceStore;

inline constexpr size_t kScoreTableRows = 20;
inline constexpr size_t kScoreFileRecordSize = 72; // 13 little-endian 32-bit numbers, then the name
inline constexpr size_t kScoreFileNameSize = 20;
inline constexpr size_t kScoreFileSize = kScoreTableRows * kScoreFileRecordSize; // 1,440
inline constexpr size_t kScoreNameMaxLength = 19; // names this program makes or writes
inline constexpr uint32_t kDefaultScoreSeed = 0xABCDEFDA;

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
// identity, when given, becomes that of what was opened at path (unknown when nothing was).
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

// Sets scores to the generated table, then to the user's score file at scoreFilePath (kv.sco
// beside defaultSlotPath when empty) when that exists, else to the game data's kv.sco when
// present. Failures are printed ("scores: ", "original scores: ") and keep what was there.
// Never creates the user's file. refused, when given, tells whether the user's file was there but
// refused, and what lay there; notice, when given, becomes the player's line about it
// (refusedScoreFileNotice) or empty.
void loadScoreTable(ScoreTable& scores, std::string& scoreFilePath, const std::string& defaultSlotPath,
                    const ResourceStore& store, RefusedFile* refused = nullptr, std::string* notice = nullptr);

// Enters a finished game into scores and stores the table at scoreFilePath, creating its folder.
// Returns the rank taken, or 0 when nothing was recorded: a level id not of the form "%u.%u", an
// entry below the table, or a failed save ("score save failed: " printed, scores unchanged).
// While refused->refused is set the refused user file is kept beside it first ("scores: refused
// score file kept as ..." printed); nothing is written when it cannot be kept. A file written
// there meanwhile by another instance is no refused file: its table is read and the entry goes
// into it. The first store clears refused. notice, when given, tells the player what happened
// to the file: keptScoreFileNotice, unsavedScoreNotice, or empty after a plain store; it is left
// alone when nothing was to be stored.
int recordGameScore(ScoreTable& scores, const std::string& scoreFilePath, const std::string& playerName,
                    const std::string& levelId, const ScoreCarry& carry, RefusedFile* refused = nullptr,
                    std::string* notice = nullptr);

// The player's lines about the score file.
std::string refusedScoreFileNotice(const std::string& reason);
std::string keptScoreFileNotice(const std::filesystem::path& keptAt);
std::string unsavedScoreNotice(const std::string& reason);

} // namespace kavel
