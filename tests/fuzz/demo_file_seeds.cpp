/*
 * Builds the starting recordings of the demo target. Most derive from one drive of six records,
 * written whole, cut by its last byte, or with a single field of one record spoiled. A recording
 * of one record and two byte lists written by hand, which never pass through writeDemoFile,
 * complete the set.
 */
#include "fuzz/seeds.h"
#include "writers/demo_writer.h"

#include <limits>
#include <vector>

namespace {

kavel::fuzzseeds::Registration reg("demo_file", [](kavel::fuzzseeds::Sink& s) {
    using kavel::DemoRecordSpec;
    const std::vector<DemoRecordSpec> drive = {
        {0, kavel::kDemoForward, 640.0f, 480.0f, 6},
        {0, kavel::kDemoForward | kavel::kDemoFire, 641.0f, 480.0f, 6},
        {50, kavel::kDemoTurnRight | kavel::demoWeaponFlag(1) | kavel::demoWeaponFlag(4), 650.0f, 481.0f, 7},
        {100, kavel::kDemoReverse | kavel::kDemoTurnLeft | 0x10, 645.0f, 482.0f, 23},
        {150, kavel::kDemoEnd, 645.0f, 482.0f, 23},
        {200, kavel::kDemoForward, 700.0f, 500.0f, 0},
    };
    s.add("drive.3dr", kavel::writeDemoFile(drive));
    s.add("one.3dr", kavel::writeDemoFile(std::vector<DemoRecordSpec>{{7, 0, 0.0f, 0.0f, 0}}));

    std::vector<uint8_t> bytes = kavel::writeDemoFile(drive);
    bytes.pop_back();
    s.add("short_record.3dr", bytes);
    s.add("header_only.3dr", {1, 0, 0});
    // A count whose 20-byte records wrap to 4 bytes in 32 bits.
    s.add("wrapping_count.3dr", {0xCD, 0xCC, 0xCC, 0x0C, 0, 0, 0, 0});
    std::vector<DemoRecordSpec> bad = drive;
    bad[2].x = std::numeric_limits<float>::quiet_NaN();
    s.add("nan_position.3dr", kavel::writeDemoFile(bad));
    bad = drive;
    // The record before has time 100, so 10 makes time run backwards. Resetting bad to drive first
    // keeps this the only changed field.
    bad[3].time = 10;
    s.add("time_back.3dr", kavel::writeDemoFile(bad));
    bad = drive;
    bad[1].direction = 24;
    s.add("direction_24.3dr", kavel::writeDemoFile(bad));
});

} // namespace
