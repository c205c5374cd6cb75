#pragma once

// The original recorded demonstration (CAVE/DEMO.3DR): a u32 count, then that many 20-byte records
// of time, input flags, the player's exact position and heading. The cursor replays them against a
// playback clock. No SDL, no GL, no App.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavel {

inline constexpr const char* kDemoRecordingPath = "CAVE/DEMO.3DR";
inline constexpr const char* kDemoLevelPath = "CAVE/DEMO.3DG";

inline constexpr size_t kDemoHeaderBytes = 4;
inline constexpr size_t kDemoRecordBytes = 20;
inline constexpr uint32_t kDemoDirectionCount = 24;

// Record flags.
inline constexpr uint32_t kDemoFlagFire = 0x2;
inline constexpr uint32_t kDemoFlagForward = 0x4;
inline constexpr uint32_t kDemoFlagReverse = 0x8;
inline constexpr uint32_t kDemoFlagTurnLeft = 0x40;
inline constexpr uint32_t kDemoFlagTurnRight = 0x80;
inline constexpr uint32_t kDemoFlagEnd = 0x8000;
// Bit 16 + n selects weapon slot n.
inline constexpr uint32_t kDemoWeaponShift = 16;
inline constexpr uint32_t kDemoWeaponSlots = 9;
inline constexpr uint32_t kDemoWeaponMask = ((1u << kDemoWeaponSlots) - 1u) << kDemoWeaponShift;

inline constexpr const char* kDemoTruncatedHeader = "Truncated demo header";
inline constexpr const char* kDemoInvalidCount = "Invalid demo record count";
inline constexpr const char* kDemoInvalidRecord = "Invalid demo record";

struct DemoRecord {
    uint32_t time = 0; // milliseconds, never below the previous record's
    uint32_t flags = 0;
    float x = 0.0f; // level pixels, finite
    float y = 0.0f;
    uint32_t direction = 0; // 0..23

    bool operator==(const DemoRecord&) const = default;
};

// What one advance of the cursor hands to the tick.
struct DemoStep {
    DemoRecord record;      // the cursor's current record
    bool started = false;   // at least one record was ever consumed
    uint32_t flags = 0;     // flags of the last record consumed in this advance; 0 when none was
    int weapon = 0;         // the slot to select, when hasWeapon
    bool hasWeapon = false; // a record consumed in this advance carried a weapon bit
    bool ended = false;     // the recording is exhausted or reached its end flag
};

struct DemoCursor {
    std::vector<DemoRecord> records;
    uint64_t nextIndex = 0;
    double elapsedMs = 0.0;
    bool ended = false;
    DemoRecord current;
    bool started = false;

    // Moves the playback clock on by ms (a step that is negative, infinite or not a number counts
    // as 0) and consumes every record due by then, times taken relative to the first record. An
    // end flag stops at its record; with no records, or once ended, nothing changes.
    DemoStep advance(double ms);
};

// Parses a whole recording. On success `out` is replaced and `error` emptied; on failure `out` is
// left untouched and `error` holds one of the three messages above.
bool readDemoFile(std::span<const uint8_t> bytes, std::vector<DemoRecord>& out, std::string& error);

// The slot of the lowest weapon bit of `flags`, or -1 when none is set.
int demoWeaponSlot(uint32_t flags);

} // namespace kavel
