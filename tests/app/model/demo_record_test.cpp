// The demo recording's reader and the playback cursor, on recordings the demo writer builds.

#include "app/model/demo_record.h"
#include "writers/byte_writer.h"
#include "writers/demo_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Checks the reader first and then the cursor that plays its records. Specs are turned into bytes
// by the demo writer and parsed by `readDemoFile`, which either replaces the caller's records or
// refuses with a message and leaves them alone. The cursor tests take their records through the
// same reader, then call `advance` with milliseconds and look at the returned step together with
// `nextIndex` and `elapsedMs`, which carry over from call to call.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The division is done in float, which rounds up slightly: a tick is about 16.6666675 ms, a hair
// over a sixtieth of a second.
constexpr double kTick = static_cast<double>(1.0f / 60.0f) * 1000.0;

// Writes a header claiming `count` records over a body of `recordBytes` zero bytes, so the claim
// and the real size can be made to disagree.
std::vector<uint8_t> countOnly(uint32_t count, size_t recordBytes) {
    ByteWriter out;
    out.u32(count);
    out.bytes.resize(out.bytes.size() + recordBytes, 0);
    // A member is not moved implicitly on return; without the move the bytes would be copied.
    return std::move(out.bytes);
}

TEST(DemoFile, ReadsEveryFieldOfEveryRecord) {
    const std::vector<DemoRecordSpec> specs = {{100, kDemoForward | demoWeaponFlag(3), 12.5f, -4.0f, 23},
                                               {100, kDemoFire, 13.0f, -4.5f, 0},
                                               {250, kDemoEnd, 1e30f, 0.0f, 7}};
    // The old record and the stale error show that success replaces both and doesn't append.
    std::vector<DemoRecord> records{DemoRecord{1, 2, 3, 4, 5}};
    std::string error = "stale";
    ASSERT_TRUE(readDemoFile(writeDemoFile(specs), records, error));
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(records[i], (DemoRecord{specs[i].time, specs[i].flags, specs[i].x, specs[i].y, specs[i].direction}));
    }
}

TEST(DemoFile, RejectsBadFilesAndLeavesTheRecordsAlone) {
    // The first record is valid, at time 500, so a refusal can come only from the second.
    const auto recording = [](DemoRecordSpec second) {
        return writeDemoFile(std::vector<DemoRecordSpec>{{500, 0, 1.0f, 1.0f, 3}, second});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"3 bytes", {1, 0, 0}, kDemoTruncatedHeader},
        {"empty", {}, kDemoTruncatedHeader},
        {"count 0", countOnly(0, 0), kDemoInvalidCount},
        {"count 0 with a record", countOnly(0, 20), kDemoInvalidCount},
        {"count 2, 44 bytes", countOnly(2, 44), kDemoInvalidCount},
        {"count 2, 20 bytes", countOnly(2, 20), kDemoInvalidCount},
        // 0x0CCCCCCD x 20 wraps to 4 in 32 bits.
        {"count wrapping to 4 bytes", countOnly(0x0CCCCCCDu, 4), kDemoInvalidCount},
        {"count 0xFFFFFFFF", countOnly(0xFFFFFFFFu, 20), kDemoInvalidCount},
        {"direction 24", recording({500, 0, 1.0f, 1.0f, 24}), kDemoInvalidRecord},
        {"direction 0xFFFFFFFF", recording({500, 0, 1.0f, 1.0f, 0xFFFFFFFFu}), kDemoInvalidRecord},
        {"x NaN", recording({500, 0, kNaN, 1.0f, 0}), kDemoInvalidRecord},
        {"y infinite", recording({500, 0, 1.0f, -kInf, 0}), kDemoInvalidRecord},
        {"time going back", recording({499, 0, 1.0f, 1.0f, 0}), kDemoInvalidRecord},
        {"first record bad", writeDemoFile(std::vector<DemoRecordSpec>{{0, 0, kInf, 0.0f, 0}}), kDemoInvalidRecord},
    };
    // Each case starts from this same record, which must survive the failed read.
    const std::vector<DemoRecord> before{DemoRecord{7, 8, 9.0f, 10.0f, 11}};
    for (const Case& c : cases) {
        std::vector<DemoRecord> records = before;
        std::string error;
        EXPECT_FALSE(readDemoFile(c.bytes, records, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(records, before) << c.what;
    }
    // A time equal to its predecessor's, and one far above (unsigned), are fine.
    std::vector<DemoRecord> records;
    std::string error;
    EXPECT_TRUE(readDemoFile(recording({500, 0, 1.0f, 1.0f, 0}), records, error)) << error;
    // As a signed number 0x80000000 would be negative and seem to go back from 500; the unsigned
    // comparison accepts it.
    EXPECT_TRUE(readDemoFile(recording({0x80000000u, 0, 1.0f, 1.0f, 0}), records, error)) << error;
}

// The specs must satisfy the reader: times that never fall, directions up to 23, finite
// coordinates. `EXPECT` is used because `ASSERT` can't return from a function with a result.
DemoCursor cursorOver(const std::vector<DemoRecordSpec>& specs) {
    DemoCursor cursor;
    std::string error;
    EXPECT_TRUE(readDemoFile(writeDemoFile(specs), cursor.records, error)) << error;
    return cursor;
}

TEST(DemoCursor, RecordsOfOneTimeAreConsumedTogetherAndTheLastFlagsWin) {
    DemoCursor cursor = cursorOver({{1000, kDemoForward, 1, 1, 0}, {1000, kDemoFire, 2, 2, 1}, {1050, 0, 3, 3, 2}});
    // Both records at 1000 lie 0 ms from the start, so a step of zero consumes them and leaves the
    // index at 2.
    const DemoStep first = cursor.advance(0.0);
    EXPECT_TRUE(first.started);
    EXPECT_EQ(first.flags, kDemoFire);
    EXPECT_EQ(first.record.direction, 1u);
    EXPECT_EQ(cursor.nextIndex, 2u);
    EXPECT_FALSE(first.ended);

    // Times count from the first record: 1050 falls due 50 ms into playback.
    const DemoStep idle = cursor.advance(49.0);
    // Flags belong to one step: with 49 of the 50 ms gone nothing is consumed, and they read zero.
    EXPECT_EQ(idle.flags, 0u);
    EXPECT_EQ(idle.record.direction, 1u); // the placement repeats the last record
    EXPECT_FALSE(idle.ended);
}

TEST(DemoCursor, WeaponBitsEndFlagAndExhaustion) {
    // The lowest weapon bit of a record wins; of two records, the later one's slot.
    DemoCursor weapons = cursorOver({{0, demoWeaponFlag(5) | demoWeaponFlag(2), 0, 0, 0},
                                     {10, demoWeaponFlag(8), 0, 0, 0},
                                     {20, kDemoFire, 0, 0, 0},
                                     {30, 0, 0, 0, 0}});
    const DemoStep first = weapons.advance(0.0);
    EXPECT_TRUE(first.hasWeapon);
    EXPECT_EQ(first.weapon, 2);
    // Elapsed time reaches 20, so the records at 10 and 20 are both consumed. The second has no
    // weapon bit and leaves slot 8 standing, while its flags replace the first one's.
    const DemoStep both = weapons.advance(20.0);
    EXPECT_TRUE(both.hasWeapon);
    EXPECT_EQ(both.weapon, 8);
    EXPECT_EQ(both.flags, kDemoFire);
    EXPECT_FALSE(both.ended);
    EXPECT_FALSE(weapons.advance(0.0).hasWeapon);
    // The last record has no end flag: consuming it ends the recording.
    const DemoStep last = weapons.advance(10.0);
    EXPECT_TRUE(last.ended);
    EXPECT_EQ(weapons.nextIndex, 4u);

    // The end flag stops at its record, even with later ones due.
    DemoCursor flagged = cursorOver({{0, 0, 0, 0, 0}, {10, kDemoEnd | kDemoFire, 5, 5, 4}, {10, 0, 6, 6, 6}});
    const DemoStep end = flagged.advance(100.0);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.flags, kDemoEnd | kDemoFire);
    EXPECT_EQ(end.record.direction, 4u);
    EXPECT_EQ(flagged.nextIndex, 2u);
    // Once ended nothing moves; the step still copies the last record.
    const DemoStep after = flagged.advance(100.0);
    EXPECT_TRUE(after.ended);
    EXPECT_EQ(after.flags, 0u);
    EXPECT_EQ(after.record.direction, 4u);
    EXPECT_EQ(flagged.nextIndex, 2u);
    // The second 100 ms is not added once the recording has ended; otherwise this would read 200.
    EXPECT_EQ(flagged.elapsedMs, 100.0);

    DemoCursor empty;
    // With no records the first step is already the end, and the tick is not counted.
    const DemoStep none = empty.advance(kTick);
    EXPECT_TRUE(none.ended);
    EXPECT_FALSE(none.started);
    EXPECT_EQ(empty.elapsedMs, 0.0);
}

TEST(DemoCursor, BadStepsCountAsZero) {
    for (const double step : {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), -5.0}) {
        DemoCursor cursor = cursorOver({{0, 0, 0, 0, 0}, {1, kDemoFire, 0, 0, 0}});
        // The bad step still consumes the record due at 0. Elapsed time stays at zero, so the
        // following 1 ms reaches the second record exactly; a NaN added to the total would have
        // stayed there.
        const DemoStep first = cursor.advance(step);
        EXPECT_EQ(cursor.elapsedMs, 0.0) << step;
        EXPECT_EQ(cursor.nextIndex, 1u) << step;
        EXPECT_FALSE(first.ended) << step;
        EXPECT_EQ(cursor.advance(1.0).flags, kDemoFire) << step;
    }
}

TEST(DemoCursor, PlaysARecordingOf50MsRecordsAtTheTickRate) {
    std::vector<DemoRecordSpec> specs;
    // Times run 0, 50, ... 450, and the last record carries the end flag in place of the forward
    // flag.
    for (uint32_t i = 0; i < 10; ++i) {
        specs.push_back({i * 50, kDemoForward, static_cast<float>(i), 0, 0});
    }
    specs.back().flags = kDemoEnd;
    DemoCursor cursor = cursorOver(specs);
    // Takes the record at 0 before counting begins, which leaves nine for the loop.
    cursor.advance(0.0);
    int ticks = 0;
    int withFlags = 0;
    for (DemoStep step; !step.ended; ++ticks) {
        step = cursor.advance(kTick);
        withFlags += step.flags != 0 ? 1 : 0;
    }
    // 450 ms of records at 16.67 ms a tick: the end flag falls due on the 27th tick.
    EXPECT_EQ(ticks, 27);
    // Records 50 ms apart never share a tick of under 17 ms, so each one shows up as its own step
    // with flags.
    EXPECT_EQ(withFlags, 9); // eight records and the end
}

} // namespace
} // namespace kavel
